// The machine's importer service on an importer of the test's own: an image replaces the
// one held only when it is made, and its memory goes when it is released.
#include "platform/sound_import.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Makes an image as long as the path's name, or refuses a name that begins with "bad".
bool fake_convert(const char* path, std::vector<uint8_t>& wav, std::string& source,
                  std::string& why) {
    if (std::strncmp(path, "bad", 3) == 0) {
        why = "a reason";
        return false;
    }
    wav.assign(std::strlen(path), 7);
    source = "word";
    return true;
}

const SoundImporter fake_importer = {"fake", fake_convert};

class SoundImport : public ::testing::Test {
  protected:
    void SetUp() override { sound_import_install(&fake_importer); }
    void TearDown() override {
        sound_release();
        sound_import_install(nullptr);
    }
};

TEST_F(SoundImport, AnImageIsHeldUntilItIsReleased) {
    std::string why = "left over";
    ASSERT_TRUE(sound_import("four", why));
    EXPECT_EQ(why, "");
    EXPECT_EQ(sound_image().size(), 4u);
    EXPECT_STREQ(sound_image_source(), "word");
    sound_release();
    EXPECT_TRUE(sound_image().empty());
    EXPECT_EQ(sound_image().capacity(), 0u) << "the memory is still held";
    EXPECT_STREQ(sound_image_source(), "");
}

TEST_F(SoundImport, ANewImageReplacesTheOldAndARefusalKeepsIt) {
    std::string why;
    ASSERT_TRUE(sound_import("four", why));
    ASSERT_TRUE(sound_import("seven!!", why));
    EXPECT_EQ(sound_image().size(), 7u);
    EXPECT_FALSE(sound_import("bad.flac", why));
    EXPECT_EQ(why, "a reason");
    EXPECT_EQ(sound_image().size(), 7u);
    EXPECT_STREQ(sound_image_source(), "word");
}

TEST_F(SoundImport, WithoutAnImporterEveryImportFailsWithNoReason) {
    sound_import_install(nullptr);
    std::string why = "left over";
    EXPECT_FALSE(sound_import("four", why));
    EXPECT_EQ(why, "");
    EXPECT_TRUE(sound_image().empty());
}

} // namespace
