// Files from outside open only when regular, without waiting on a FIFO; names print safely.
#include "platform/open_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/run_program.h"

// Two table-driven tests check the guards on names from outside. The first puts a FIFO and a plain
// file at scratch paths, opens each case through open_regular_file and matches the reason left in
// why; the second compares printable's result with the expected text.
TEST(OpenFile, OnlyRegularFilesOpenAndEveryOtherKindIsNamed) {
    const std::string fifo = process_scratch_path("fifo"), plain = process_scratch_path("plain");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::FILE* made = std::fopen(plain.c_str(), "w");
    ASSERT_NE(made, nullptr);
    std::fclose(made);
    const struct {
        std::string path;
        const char* why;
    } cases[] = {
        {fifo, "a FIFO"},
        {"/", "a directory"},
        {"/dev/null", "a device"},
        {process_scratch_path("missing"), "no such file or directory"},
        {plain, ""},
    };
    for (const auto& c : cases) {
        std::string why;
        // Nothing writes to the FIFO, so an ordinary blocking open for reading would hang here.
        std::FILE* f = open_regular_file(c.path.c_str(), why);
        EXPECT_EQ(f != nullptr, *c.why == '\0') << c.path;
        if (f)
            std::fclose(f);
        else
            EXPECT_EQ(why, c.why) << c.path;
    }
    std::remove(fifo.c_str());
    std::remove(plain.c_str());
}

// The bytes c3 a9 form one valid character and pass unchanged; a lone ff, or c3 without its
// continuation byte, is escaped.
TEST(OpenFile, ControlCharactersAndBrokenUtf8AreEscaped) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"take5.flac", "take5.flac"},      {"\x1b[31mred", "\\x1b[31mred"},
        {"line\nbreak", "line\\x0abreak"}, {"caf\xc3\xa9.wav", "caf\xc3\xa9.wav"},
        {"bad\xff\xc3", "bad\\xff\\xc3"},
    };
    for (const auto& c : cases) EXPECT_EQ(printable(c.text), c.shown) << c.text;
}
