// The outputs' routine: which names are one file, and a file that appears only when whole.
#include "platform/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/run_program.h"
#include "support/wav_files.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// These tests follow an output from the check of its name to its commit or discard, in a scratch
// directory. Names noted as inputs or claimed as outputs outlast a single call, so the fixture
// forgets them around each test. File contents, directory listings and permissions then show what
// reached the target, with these old bytes standing for a file left untouched.
const Bytes old_bytes = {'o', 'l', 'd'};

// Every file in the directory, hidden ones too: a temporary left behind shows here.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    // A directory iterator gives no fixed order, so sorting makes the list comparable.
    std::sort(names.begin(), names.end());
    return names;
}

class OutputFile : public testing::Test {
  protected:
    void SetUp() override { forget_run_files(); }
    void TearDown() override { forget_run_files(); }

    // Runs one whole output. False means that the open or the commit failed; a discard returns
    // true, so callers must look at the target to see that nothing was written.
    bool write(const std::string& path, const std::string& text, bool keep) {
        output_file out;
        std::string why;
        if (!output_open(out, path, why)) return false;
        std::fputs(text.c_str(), out.stream);
        if (!keep) {
            output_discard(out);
            return true;
        }
        return output_commit(out, why);
    }

    const scratch_dir dir;
};

TEST_F(OutputFile, NamesOfOneFileAreRefused) {
    const std::string in = dir.path("in.wav");
    ASSERT_TRUE(write_file(in, old_bytes));
    // A hard link shares the file but not the name, so comparing path text alone would miss it.
    ASSERT_EQ(link(in.c_str(), dir.path("hard.wav").c_str()), 0);
    fs::create_symlink("in.wav", dir.path("soft.wav"));
    // The link's target does not exist yet, so there is no file to compare: the match has to come
    // from where the link leads.
    fs::create_symlink("new.csv", dir.path("dangling"));
    fs::create_directory(dir.path("sub"));
    ASSERT_TRUE(write_file(dir.path("other.csv"), old_bytes));
    using claims = std::vector<std::pair<const char*, std::string>>;
    const struct {
        const char* name;
        claims outputs; // the last one's claim is under test
        bool refused;
    } cases[] = {
        {"the input itself", {{"--csv", in}}, true},
        {"a hard link to it", {{"--csv", dir.path("hard.wav")}}, true},
        {"a symbolic link to it", {{"--png", dir.path("soft.wav")}}, true},
        {"another file", {{"--csv", dir.path("other.csv")}}, false},
        {"one new path, spelled twice",
         {{"--csv", dir.path("new.csv")}, {"--png", dir.path("sub/../new.csv")}},
         true},
        {"a new path and a link to it",
         {{"--csv", dir.path("new.csv")}, {"--png", dir.path("dangling")}},
         true},
        {"two new paths", {{"--csv", dir.path("a.csv")}, {"--png", dir.path("b.png")}}, false},
        {"one role twice",
         {{"the shot", dir.path("a.png")}, {"the shot", dir.path("./a.png")}},
         false},
        {"a device for both", {{"--csv", "/dev/null"}, {"--png", "/dev/null"}}, false},
    };
    for (const auto& c : cases) {
        // Each case starts with only the input noted, so claims such as new.csv do not carry over
        // into the next one.
        forget_run_files();
        note_input_file("--batch", in);
        std::string last;
        // Earlier claims only set the scene: each result overwrites the last, and an empty one
        // means the claim was accepted.
        for (const auto& [role, path] : c.outputs) last = claim_output_file(role, path);
        EXPECT_EQ(!last.empty(), c.refused) << c.name << ": " << last;
        if (c.refused) {
            EXPECT_NE(last.find("is the same file as"), std::string::npos) << last;
        }
    }
}

TEST_F(OutputFile, AnInputIsNeverOpenedForWriting) {
    const std::string in = dir.path("in.wav");
    ASSERT_TRUE(write_file(in, old_bytes));
    note_input_file("FFTSCOPE_AUDIO_IN", in);
    output_file out;
    std::string why;
    EXPECT_FALSE(output_open(out, dir.path("./in.wav"), why));
    // The message gives the path as it was noted, without the "./" used in the open.
    EXPECT_EQ(why, "it is the file read as FFTSCOPE_AUDIO_IN " + in);
    EXPECT_EQ(read_file(in), old_bytes);
}

// A file being written is a hidden temporary beside its target; the target changes only
// when the whole is committed, keeping its permissions, and a discard leaves it alone.
TEST_F(OutputFile, TheTargetChangesOnlyWhenTheWholeIsCommitted) {
    const std::string target = dir.path("out.csv");
    ASSERT_TRUE(write_file(target, old_bytes));
    // Mode 0640 differs from the common defaults 0600 and 0644, so finding it after the commit
    // shows that it was carried over.
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    output_file out;
    std::string why;
    ASSERT_TRUE(output_open(out, target, why)) << why;
    std::fputs("new", out.stream);
    // Without the flush, "new" could still sit in the stream's buffer, and the unchanged target
    // would prove little.
    std::fflush(out.stream);
    EXPECT_EQ(read_file(target), old_bytes);
    EXPECT_EQ(names_in(dir.path("")).size(), 2u) << "the target and a temporary";
    ASSERT_TRUE(output_commit(out, why)) << why;
    EXPECT_EQ(read_file(target), (Bytes{'n', 'e', 'w'}));
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));

    ASSERT_TRUE(write(target, "lost", false));
    EXPECT_EQ(read_file(target), (Bytes{'n', 'e', 'w'}));
    EXPECT_EQ(names_in(dir.path("")), std::vector<std::string>{"out.csv"});
}

TEST_F(OutputFile, ALinkIsWrittenThroughAndADeviceStraight) {
    fs::create_symlink("real.csv", dir.path("link.csv"));
    ASSERT_TRUE(write(dir.path("link.csv"), "through", true));
    // Renaming a temporary onto the link's own name would have replaced the link with a regular
    // file.
    EXPECT_TRUE(fs::is_symlink(dir.path("link.csv")));
    EXPECT_EQ(read_file(dir.path("real.csv")), (Bytes{'t', 'h', 'r', 'o', 'u', 'g', 'h'}));

    output_file out;
    std::string why;
    ASSERT_TRUE(output_open(out, "/dev/null", why)) << why;
    EXPECT_EQ(out.temporary, "") << "nothing is made beside a device";
    EXPECT_TRUE(output_commit(out, why)) << why;
    // Still a character device: the commit did not put a regular file in its place.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_FALSE(output_open(out, dir.path(""), why));
    EXPECT_EQ(why, "it is a directory");
}

} // namespace
