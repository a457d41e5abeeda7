// A file named while the program runs, as a drop names it: refused, the program is exactly
// as it was, file, position, range, screen and decoder; loaded, it starts at its beginning.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/dispatch.h"
#include "app/screen.h"
#include "app/startup.h"
#include "audio/card_io.h"
#include "audio/read_wav.h"
#include "audio/sb_lib.h"
#include "audio/transport.h"
#include "display/buttons.h"
#include "host/audio/ffmpeg_import.h"
#include "host/audio/sndfile_import.h"
#include "platform/framebuffer.h"
#include "platform/machine.h"
#include "platform/sound_import.h"
#include "state/state.h"
#include "support/machine_fixture.h"
#include "support/run_program.h"
#include "support/sound_files.h"
#include "support/wav_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

const SoundDecoder* const decoders[] = {&sndfile_decoder, &ffmpeg_decoder, nullptr};

// Everything of the program's that a load may change.
struct State {
    std::string fname;
    uint32_t numdata, offset, strtoff, endoff;
    uint8_t wave, rangedef, play, bit16;
    int16_t stereo;
    uint16_t rate, wmax0;
    const SoundFormat* decoder;
    bool operator==(const State&) const = default;
};

State state() {
    using namespace fftscope;
    return {fname, numdata, offset, strtoff,        endoff,  wave,          rangedef,
            play,  bit16,   Stereo, nSamplesPerSec, wmax[0], sound_format()};
}

class LoadNamed : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_machine();
        sound_import_install(decoders);
        fftscope::sbmalloc();
        fftscope::fill_butn();
        fftscope::redraw_screen();
    }
    void TearDown() override { sound_import_install(nullptr); }

    // The block the program reads at its position, as the card would play it.
    static Bytes block_read() {
        fftscope::play = 1;
        fftscope::read_sample();
        fftscope::play = 0;
        return Bytes(fftscope::aligned, fftscope::aligned + fftscope::Len);
    }
    static void drop(const std::string& path) {
        machine_drop_file(path.c_str());
        fftscope::chk_drop();
    }
    const scratch_dir dir;
};

// Each refusal comes at another stage: the name, the kind of file, the header, the decoders,
// a decoder that breaks off in the middle.
TEST_F(LoadNamed, ARefusedDropLeavesTheProgramAsItWas) {
    std::vector<float> tone;
    for (int i = 0; i < 2 * 44100; ++i) tone.push_back(0.25f * static_cast<float>(i % 100) / 100);
    const std::string wav = dir.path("open.wav"), flac = dir.path("open.flac");
    ASSERT_TRUE(write_wav8(wav, 11025, pattern(40000)));
    ASSERT_TRUE(write_sound(flac, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 44100, tone));
    Bytes damaged = read_file(flac);
    for (size_t k = damaged.size() / 2; k < damaged.size() / 2 + 200; ++k) damaged[k] ^= 0x5A;
    ASSERT_TRUE(write_file(dir.path("damaged.flac"), damaged));
    const std::string fifo = dir.path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string refused[] = {
        dir.path("missing.wav"),
        fifo,
        dir.path(""),
        dir.write("text.txt", "no sound"),
        dir.write("bad.wav", "RIFF....WAVEjunk"),
        dir.path("damaged.flac"),
        std::string(5000, 'x'), // longer than a name can be
    };
    for (const std::string& open : {wav, flac}) {
        SCOPED_TRACE(open);
        fftscope::load_named(open.c_str());
        ASSERT_EQ(fftscope::wave, 1);
        using namespace fftscope;
        offset = 3000;
        rangedef = 1;
        strtoff = 2000;
        endoff = 9000;
        const Bytes block = block_read();
        offset = 3000;
        redraw_screen();
        const State before = state();
        static uint8_t screen[screen_height][screen_width];
        std::memcpy(screen, framebuffer, sizeof screen);
        for (const std::string& file : refused) {
            SCOPED_TRACE(file.substr(0, 80));
            drop(file);
            EXPECT_TRUE(state() == before);
            EXPECT_EQ(std::memcmp(screen, framebuffer, sizeof screen), 0) << "the screen changed";
            EXPECT_EQ(block_read(), block) << "the file open reads otherwise";
            offset = before.offset;
            draw_wav(); // the cursor back where the read moved it from
        }
    }
}

TEST_F(LoadNamed, ADroppedFileLoadsFromItsStartInPlaceOfTheOneOpen) {
    const std::string first = dir.path("first.wav"), second = dir.path("second.wav");
    ASSERT_TRUE(write_wav8(first, 11025, Bytes(30000, 100)));
    const Bytes data = pattern(20000);
    ASSERT_TRUE(write_wav8(second, 22050, data));
    fftscope::load_named(first.c_str());
    using namespace fftscope;
    offset = 3000;
    rangedef = 1;
    strtoff = 2000;
    endoff = 9000;
    drop(second);
    EXPECT_STREQ(fname, second.c_str());
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(rangedef, 0);
    EXPECT_EQ(nSamplesPerSec, 22050);
    const Bytes block = block_read();
    EXPECT_EQ(block, Bytes(data.begin(), data.begin() + block.size()));
}

} // namespace
