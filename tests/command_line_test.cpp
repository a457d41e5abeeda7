// The command line through the real binary: the usual options, and the batch analysis of a
// whole file, against the statistics the program computes and shows for the same blocks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "audio/card_io.h"
#include "audio/sb_lib.h"
#include "fft/real_transform.h"
#include "platform/arena.h"
#include "state/state.h"
#include "stats/band_stats.h"
#include "stats/stats_table.h"
#include "support/machine_fixture.h"
#include "support/run_program.h"
#include "support/wav_files.h"

namespace {

// One run of the program: its arguments, the exit status it must give and a text its output must
// contain.
struct cli_case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string says; // a piece of what it prints
};

TEST(CommandLine, TheUsualOptions) {
    scratch_dir dir;
    // Requests that are answered end with status 0, arguments that are refused with 2. An argument
    // that begins with '-' isn't accepted as a file name after --batch or --csv, so a forgotten
    // value is reported instead of a file named "--csv" being looked for. The escape byte must
    // come out as the four characters \x1b, so that a terminal doesn't act on it.
    const cli_case cases[] = {
        {"help", {"--help"}, 0, "usage: fftscope [FILE]"},
        {"help names the keys", {"--help"}, 0, "Home and End block size"},
        {"help names the environment", {"--help"}, 0, "FFTSCOPE_AUDIO_OUT"},
        {"version", {"--version"}, 0, "fftscope 1.0.0\n"},
        {"devices", {"--list-devices"}, 0, "Capture devices (FFTSCOPE_AUDIO_INPUT):\n"},
        {"devices, both sides",
         {"--list-devices"},
         0,
         "Playback devices (FFTSCOPE_AUDIO_OUTPUT):\n"},
        {"unknown option", {"--loud"}, 2, "fftscope: unknown option --loud"},
        {"batch setting alone", {"--csv", "x.csv"}, 2, "go with --batch"},
        {"batch flag alone", {"--file-columns"}, 2, "go with --batch"},
        {"option without its value", {"--batch"}, 2, "--batch needs a value"},
        {"an option for the file",
         {"--batch", "--csv"},
         2,
         "--batch takes a file name, not '--csv'"},
        {"an option for the table",
         {"--batch", "x.wav", "--csv", "--png", "p.png"},
         2,
         "--csv takes a file name, not '--png'"},
        {"nothing after --", {"--batch", "--"}, 2, "--batch needs a value"},
        {"an escape in an option", {"--lo\x1b[2Jud"}, 2, "unknown option --lo\\x1b[2Jud"},
    };
    for (const cli_case& c : cases) {
        const program_run run = run_fftscope(dir, "", c.args);
        EXPECT_EQ(run.exit_status, c.status) << c.name << ": " << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.name << ": " << run.output;
    }
}

// Spaces and line breaks as single spaces, so that a list reads the same however it wraps.
std::string one_line(const std::string& text) {
    // A blank is dropped at the start and after another blank, so "a \n  b\n" becomes "a b ": a
    // single space may remain at the end.
    std::string out;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\n';
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    return out;
}

// The words of a list: "a, b and c".
std::vector<std::string> list_words(std::string list) {
    // Turning " and " into ", " first leaves one separator to split at: "a, b and c" becomes "a,
    // b, c".
    for (size_t at; (at = list.find(" and ")) != std::string::npos;) list.replace(at, 5, ", ");
    std::vector<std::string> words;
    for (size_t start = 0; start <= list.size();) {
        // With no separator left, find gives npos and min cuts it to the list's size. The start
        // then moves past the size and ends the loop, after the last word has been stored. An
        // empty list gives one empty word.
        const size_t end = std::min(list.find(", ", start), list.size());
        words.push_back(list.substr(start, end - start));
        start = end + 2;
    }
    return words;
}

// What follows intro in text, up to end.
std::string between(const std::string& text, const std::string& intro, const std::string& end) {
    // The end is looked for only after the intro, so an earlier match doesn't count. If either
    // text is missing the result is empty, which the caller must check, because an empty string is
    // found in any text.
    const size_t from = text.find(intro);
    if (from == std::string::npos) return "";
    const size_t to = text.find(end, from + intro.size());
    return to == std::string::npos ? ""
                                   : text.substr(from + intro.size(), to - from - intro.size());
}

// The key names and commands a refused script line offers are the ones --help and the
// manual page give.
TEST(CommandLine, TheHelpAndTheManualListTheScriptsWords) {
    scratch_dir dir;
    // Two scripts that must fail, one with an unknown key and one with an unknown command, make
    // the program print both lists. The lists come from its own messages, so a word added there
    // must also reach the help and the manual.
    const std::string refusals =
        run_fftscope(dir, "key nosuchkey\n").output + run_fftscope(dir, "nosuch\n").output;
    const std::string keys = between(refusals, "keys are ", ", in any case");
    const std::vector<std::string> commands =
        list_words(between(refusals, "the commands are ", "\n"));
    // Without this check an empty list of keys would be found in the help and in the manual, and
    // the test would pass without comparing anything. The count of commands guards the loop at the
    // end in the same way.
    ASSERT_NE(keys, "") << refusals;
    ASSERT_EQ(commands.size(), 9u) << refusals;

    const std::string help = one_line(run_fftscope(dir, "", {"--help"}).output);
    std::ifstream page(MAN_PAGE);
    const std::string manual((std::istreambuf_iterator<char>(page)), {});
    EXPECT_NE(help.find(keys), std::string::npos) << keys << "\nnot in:\n" << help;
    EXPECT_NE(one_line(manual).find(keys), std::string::npos) << keys << "\nnot in the manual";
    // The help's line of commands, each with its arguments.
    std::set<std::string> in_help;
    // Only the text up to the first space is kept, which drops the arguments; an item without a
    // space is kept whole, as substr accepts npos for the length.
    for (const std::string& item : list_words(between(help, "ms): ", " Key names")))
        in_help.insert(item.substr(0, item.find(' ')));
    // The manual's tagged paragraphs: the words of each tag (its line after ".TP").
    std::set<std::string> in_manual;
    for (size_t at = manual.find("\n.TP\n"); at != std::string::npos;
         at = manual.find("\n.TP\n", at + 1)) {
        // "\n.TP\n" is five characters long, so this is the start of the tag's line.
        const size_t line = at + 5;
        std::stringstream words(manual.substr(line, manual.find('\n', line) - line));
        std::string macro;
        // The first word of the line is the formatting macro and is read only to be skipped. The
        // set may also hold arguments and other tags, which does no harm, as it is only asked
        // whether it contains each command.
        words >> macro;
        for (std::string w; words >> w;) in_manual.insert(w);
    }
    for (const std::string& command : commands) {
        EXPECT_TRUE(in_help.contains(command)) << command << " is not in the help";
        EXPECT_TRUE(in_manual.contains(command)) << command << " has no entry in the manual";
    }
}

// A file whose name begins with '-' comes after "--"; a second file is ignored, with a line.
TEST(CommandLine, FilesAfterTheOptions) {
    scratch_dir dir;
    const std::string dashed = dir.path("-dashed.wav");
    // 800 samples at 8000 Hz are a tenth of a second, and 128 is silence in unsigned 8-bit sound.
    ASSERT_TRUE(write_file(dashed, wav_bytes(1, 8, 8000, std::vector<uint8_t>(800, 128))));
    const std::string shot = dir.path("shot.png");
    // other.wav isn't created here: the program has to name it as ignored and still end with
    // status 0.
    const program_run run =
        run_fftscope(dir, "wait 200\n", {"--", dashed, "other.wav"}, {{"FFTSCOPE_SHOT", shot}});
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(screen_text(shot, 5, 468, 21), "-dashed.wav 8bit Mono");
    EXPECT_NE(run.output.find("one file at a time: other.wav and what follows are ignored"),
              std::string::npos)
        << run.output;
}

// One block lasts 1024 / 22050 s, about 46 ms, and one bin of its spectrum is about 21.5 Hz wide.
constexpr uint32_t rate = 22050, block = 1024;

// Three tones, one in each of the first three start-up bands, and a quiet fourth.
std::vector<uint8_t> three_tones(uint32_t samples) {
    // The amplitudes add up to 60 at most, so samples stay between 68 and 188 and the cast to a
    // byte can't wrap.
    std::vector<uint8_t> out(samples);
    for (uint32_t m = 0; m < samples; ++m) {
        const double t = static_cast<double>(m) / rate;
        const double v = 30 * std::sin(2 * std::numbers::pi * 310 * t) +
                         20 * std::sin(2 * std::numbers::pi * 760 * t) +
                         10 * std::sin(2 * std::numbers::pi * 1500 * t);
        out[m] = static_cast<uint8_t>(std::lround(128 + v));
    }
    return out;
}

// The first line goes to header and the others become rows of numbers. A file that can't be opened
// gives an empty header and no rows, so callers check the number of rows before they index them.
// stod throws on a cell that isn't a number, which fails the test.
std::vector<std::vector<double>> read_csv(const std::string& path, std::string& header) {
    std::ifstream in(path);
    std::getline(in, header);
    std::vector<std::vector<double>> rows;
    for (std::string line; std::getline(in, line);) {
        std::vector<double> row;
        std::stringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) row.push_back(std::stod(cell));
        rows.push_back(row);
    }
    return rows;
}

// The program's own statistics of one block, in this process: the block's samples in the
// sample buffer, the transform and the band computation.
std::vector<double> statistics_of(const std::vector<uint8_t>& samples, uint32_t first) {
    // Static, because real and imag still point into these vectors after the function returns. The
    // caller first runs reset_machine and sbmalloc and sets stats to 1.
    static std::vector<double> re(fftscope::spectrum_elements), im(fftscope::spectrum_elements);
    fftscope::real = re.data();
    fftscope::imag = im.data();
    // Samples past the end of the file are read as 128, the silence that completes a short last
    // block.
    for (uint32_t i = 0; i < block; ++i)
        fftscope::aligned[i] = first + i < samples.size() ? samples[first + i] : 128;
    // calc_stats works on the spectrum, so the transform comes first.
    fftscope::makeFFT();
    fftscope::calc_stats();
    // The row has the CSV's layout: the block's start in seconds, then seven values a band. Block
    // 1 starts at 1024 / 22050, about 0.046 s.
    std::vector<double> row = {static_cast<double>(first) / rate};
    for (int b = 0; b < fftscope::band_count; ++b)
        row.insert(row.end(), {double(fftscope::r[b][0]), double(fftscope::r[b][1]),
                               fftscope::mean[b], fftscope::meanperc[b], fftscope::max[b],
                               fftscope::maxperc[b], fftscope::maxfreq[b]});
    return row;
}

// A row for each block that holds samples of the file, no more: a short last block is
// completed with silence, and a file of whole blocks ends with its last block.
TEST(Batch, EveryRowIsTheStatisticsOfItsBlock) {
    scratch_dir dir;
    // 2048 samples fill two blocks exactly and must not give a third, empty row. 12388 samples
    // give twelve whole blocks and a thirteenth with 100 samples and 924 of silence.
    const struct { uint32_t samples, rows; } lengths[] = {{2 * block, 2}, {12 * block + 100, 13}};
    for (const auto& length : lengths) {
        SCOPED_TRACE(std::to_string(length.samples) + " samples");
        const std::vector<uint8_t> samples = three_tones(length.samples);
        const std::string wav = dir.path("tones.wav"), csv = dir.path("tones.csv");
        write_wav8(wav, rate, samples);
        const program_run run = run_fftscope(dir, "", {"--batch", wav, "--csv", csv});
        ASSERT_EQ(run.exit_status, 0) << run.output;

        std::string header;
        const auto rows = read_csv(csv, header);
        EXPECT_EQ(header.substr(0, 44), "time_s,band1_low_hz,band1_high_hz,band1_mean");
        ASSERT_EQ(rows.size(), length.rows);
        reset_machine();
        fftscope::sbmalloc();
        fftscope::stats = 1;
        for (uint32_t k = 0; k < length.rows; ++k) {
            SCOPED_TRACE("block " + std::to_string(k));
            // The doubles are compared exactly, so the CSV has to carry enough digits for each
            // value to read back unchanged. Rounding the columns in the program would break this
            // test.
            EXPECT_EQ(rows[k], statistics_of(samples, k * block));
        }
        const double tone_hz[] = {310, 760, 1500}, bin_hz = double(rate) / block;
        // Band b fills columns 1 + 7b to 7 + 7b, after the time in column 0, and its peak
        // frequency is the last of them: 7, 14 and 21. A peak can only fall on a bin, hence the
        // tolerance of one bin.
        for (int b = 0; b < 3; ++b)
            EXPECT_NEAR(rows[1][7 + 7 * b], tone_hz[b], bin_hz) << "the peak of band " << b;
    }
}

// The interactive program, stepped to its third block, shows the table of the batch's
// third row.
TEST(Batch, TheTableTheProgramShowsHoldsTheRowsValues) {
    scratch_dir dir;
    const std::string wav = dir.path("tones.wav"), csv = dir.path("tones.csv");
    write_wav8(wav, rate, three_tones(12 * block));
    ASSERT_EQ(run_fftscope(dir, "", {"--batch", wav, "--csv", csv}).exit_status, 0);
    std::string header;
    const auto rows = read_csv(csv, header);
    ASSERT_GE(rows.size(), 3u);

    const std::string shot = dir.path("stepped.png");
    // Each click steps one block and the wait leaves time for it to be shown. Three steps end on
    // the third block, which is rows[2].
    const std::string step = "click 187 453\nwait 300\n";
    const program_run stepped =
        run_fftscope(dir, "wait 200\nkey s\nwait 200\n" + step + step + step, {wav},
                     {{"FFTSCOPE_SHOT", shot}, {"FFTSCOPE_AUDIO", "null"}});
    ASSERT_EQ(stepped.exit_status, 0) << stepped.output;
    for (int b = 0; b < 4; ++b) {
        const int y = 305 + 23 * b;
        // v[0] and v[1] are the band's edges, v[2] and v[3] the mean and its share, v[4] and v[5]
        // the maximum and its share, v[6] the peak frequency.
        const double* v = &rows[2][1 + 7 * b];
        char cell[32];
        // The table's rules at x 160 and 510 cross the first cells of the mean and the peak.
        std::snprintf(cell, sizeof cell, "%10.0f", v[2]);
        // The first of the ten characters is left out on both sides: the read begins one 8-pixel
        // cell further right and cell + 1 skips the same character.
        EXPECT_EQ(screen_text(shot, 168, y, 9), cell + 1) << "mean of band " << b;
        std::snprintf(cell, sizeof cell, "%5.2f", v[3]);
        EXPECT_EQ(screen_text(shot, 295, y, 5), cell) << "mean share of band " << b;
        std::snprintf(cell, sizeof cell, "%10.0f", v[4]);
        EXPECT_EQ(screen_text(shot, 350, y, 10), cell) << "maximum of band " << b;
        std::snprintf(cell, sizeof cell, "%10.0f", v[6]);
        // Here two characters are skipped, which leaves 8 of the 10. A peak frequency at this rate
        // has at most five digits, so they are padding.
        EXPECT_EQ(screen_text(shot, 516, y, 8), cell + 2) << "peak frequency of band " << b;
    }
}

// A 1 kHz tone at 22050 Hz in blocks of 2048 lies 0.88 of a bin above bin 92 (990.5 Hz,
// band 2) and nearest bin 93 (1001.3 Hz, band 3). It is counted once, in band 3; every
// band's peak lies within its edges, and the shares add up to 100 %.
TEST(Batch, BandsCountAToneOnceAndTheirSharesAddUp) {
    scratch_dir dir;
    // Eight whole blocks of 2048. The tone swings by 100 around 128, from 28 to 228, and so fits a
    // byte.
    std::vector<uint8_t> tone(8 * 2048);
    for (size_t m = 0; m < tone.size(); ++m)
        tone[m] = static_cast<uint8_t>(
            std::lround(128 + 100 * std::sin(2 * std::numbers::pi * 1000 * double(m) / rate)));
    const std::string wav = dir.path("tone.wav");
    write_wav8(wav, rate, tone);
    // With "-" the table goes to standard output. It is caught in run.output and saved to a file,
    // so that read_csv can read it like the others.
    const program_run run =
        run_fftscope(dir, "", {"--batch", wav, "--block", "2048", "--csv", "-"});
    ASSERT_EQ(run.exit_status, 0) << run.output;
    const std::string csv = dir.write("tone.csv", run.output);
    std::string header;
    const auto rows = read_csv(csv, header);
    ASSERT_GE(rows.size(), 8u) << run.output;
    // 93 * 22050 / 2048 is 1001.2939453125, which a double holds exactly because the divisor is a
    // power of two. That is why the peak can be compared with == below.
    const double tone_bin_hz = 93.0 * rate / 2048;
    for (size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        const std::vector<double>& row = rows[i];
        double mean_shares = 0, max_shares = 0;
        for (int b = 0; b < 4; ++b) {
            const double* v = &row[1 + 7 * b]; // low, high, mean, mean %, max, max %, peak
            mean_shares += v[3];
            max_shares += v[5];
            EXPECT_GE(v[6], v[0]) << "the peak of band " << b + 1;
            EXPECT_LE(v[6], v[1]) << "the peak of band " << b + 1;
            // This checks both directions: band 3, index 2, must peak at the tone's bin, and no
            // other band may report that frequency.
            EXPECT_EQ(v[6] == tone_bin_hz, b == 2) << "the peak of band " << b + 1;
        }
        EXPECT_NEAR(mean_shares, 100, 1e-9);
        EXPECT_NEAR(max_shares, 100, 1e-9);
        // Column 20, the share of the maximum in band 3.
        EXPECT_GT(row[1 + 7 * 2 + 5], 75) << "the tone's share of the maxima";
    }
}

struct batch_case {
    const char* name;
    std::vector<std::string> options;
    int status;
    std::string says; // a piece of stderr, or of the CSV's first row
    // False unless a case sets it, so refusals can leave it out and have their text looked for in
    // the output.
    bool check_first_row = false;
};

TEST(Batch, SettingsAndRefusals) {
    scratch_dir dir;
    const std::string wav = dir.path("tones.wav"), csv = dir.path("out.csv");
    write_wav8(wav, rate, three_tones(20000));
    // A first row starts with the time 0 and the first band's edges: "0,0,500," is the start-up
    // band and "0,0,100," the one given by --bands. 16384 is a power of two but too long, while
    // 8192 is accepted. An edge of 11030 passes although half the rate is 11025; 22060 is refused
    // because it exceeds the rate itself.
    const batch_case cases[] = {
        {"block", {"--block", "8192"}, 0, "0,0,500,", true},
        {"bands", {"--bands", "0-100,100-200,200-300,300-11030"}, 0, "0,0,100,", true},
        {"block not a power of two", {"--block", "1000"}, 2, "--block takes a power of two"},
        {"block too long", {"--block", "16384"}, 2, "--block takes a power of two"},
        {"bands not by tens", {"--bands", "0-105,100-200,200-300,300-400"}, 2, "--bands takes"},
        {"bands three", {"--bands", "0-100,100-200,200-300"}, 2, "--bands takes"},
        {"band upside down", {"--bands", "0-100,200-100,200-300,300-400"}, 2, "--bands takes"},
        {"edge past the rate",
         {"--bands", "0-100,100-200,200-300,300-22060"},
         2,
         "lies above the 22050 Hz"},
    };
    for (const batch_case& c : cases) {
        // The cases share one output file. Removing it first keeps a case from passing on the row
        // an earlier one wrote; the error when there is no file yet is ignored.
        std::remove(csv.c_str());
        std::vector<std::string> args = {"--batch", wav, "--csv", csv};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const program_run run = run_fftscope(dir, "", args);
        EXPECT_EQ(run.exit_status, c.status) << c.name << ": " << run.output;
        if (c.check_first_row) {
            std::ifstream in(csv);
            std::string header, first;
            std::getline(in, header);
            std::getline(in, first);
            EXPECT_EQ(first.substr(0, c.says.size()), c.says) << c.name;
        } else {
            EXPECT_NE(run.output.find(c.says), std::string::npos) << c.name << ": " << run.output;
        }
    }
}

TEST(Batch, FilesThatCannotBeReadOrWritten) {
    scratch_dir dir;
    const std::string wav = dir.path("tones.wav");
    write_wav8(wav, rate, three_tones(20000));
    const std::string fifo = dir.path("fifo.wav");
    // Opening a FIFO for reading normally waits until something opens it for writing, and nothing
    // here does. The program has to recognise it and refuse, or the run would hang.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A file that can't be used ends with status 1, unlike the 2 for wrong arguments. /dev/full
    // can be opened but fails on writing, so these cases reach errors that show up only when data
    // is written out. The name with an escape byte must be printed with \x1b spelled out.
    const batch_case cases[] = {
        {"missing file",
         {"--batch", dir.path("none.wav")},
         1,
         "fftscope: cannot open " + dir.path("none.wav") + ": no such file or directory\n"},
        {"a name to escape",
         {"--batch", dir.path("\x1b[31mred.wav")},
         1,
         "fftscope: cannot open " + dir.path("\\x1b[31mred.wav") + ": no such file"},
        {"a FIFO", {"--batch", fifo}, 1, "fftscope: cannot open " + fifo + ": a FIFO\n"},
        {"a directory", {"--batch", dir.path(".")}, 1, ": a directory\n"},
        {"not a WAV", {"--batch", dir.write("junk.wav", "junk")}, 1, "Cannot play"},
        {"CSV on a full disk",
         {"--batch", wav, "--csv", "/dev/full"},
         1,
         "fftscope: cannot write /dev/full: no space left on device\n"},
        {"PNG on a full disk",
         {"--batch", wav, "--png", "/dev/full"},
         1,
         "fftscope: cannot write /dev/full: no space left on device\n"},
        {"CSV in a directory that is not there",
         {"--batch", wav, "--csv", dir.path("none/out.csv")},
         1,
         "fftscope: cannot write " + dir.path("none/out.csv") + ": no such file or directory\n"},
    };
    for (const batch_case& c : cases) {
        // The options are the whole argument list here, --batch included, whereas
        // SettingsAndRefusals adds them to a fixed start.
        const program_run run = run_fftscope(dir, "", c.options);
        EXPECT_EQ(run.exit_status, c.status) << c.name << ": " << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.name << ": " << run.output;
    }
}

} // namespace
