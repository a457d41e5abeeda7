// What the program writes, through the running program: no output over an input or over
// another output, no output half written after a signal or a full disk, a run that ends
// honestly when its file is cut, and the batch's table the same with its picture or without.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"
#include "support/sparse_wav.h"
#include "support/wav_files.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The result is one shell word whatever it holds: inside single quotes only the quote itself is
// special, so each one closes the string, adds an escaped quote and opens it again. For example
// a'b becomes 'a'\''b'.
std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The program started in the directory by a shell that then becomes it, so that the pid is
// the program's; its stdout is a pipe the test reads (or /dev/null), stderr a file.
struct child {
    pid_t pid = -1;
    int out = -1;
    std::string err_path;
};

// Forks a shell that changes into the directory, runs shell_prefix and then execs the program, so
// relative names in args resolve there and signals sent to the pid reach the program itself. The
// prefix has to end in something that lets the exec follow, such as "&& ". Each start truncates
// stderr.txt, so read the messages of one run before starting the next.
child start(const scratch_dir& dir, const std::vector<std::string>& args, bool piped,
            const std::string& shell_prefix = "") {
    child c;
    c.err_path = dir.path("stderr.txt");
    std::string command = "cd " + quoted(dir.path("")) + " && " + shell_prefix + "exec " +
                          program_command(FFTSCOPE_BINARY);
    for (const std::string& a : args) command += " " + quoted(a);
    int fds[2] = {-1, -1};
    if (piped && pipe(fds) != 0) return c;
    c.pid = fork();
    if (c.pid == 0) {
        const int out = piped ? fds[1] : open("/dev/null", O_WRONLY);
        dup2(out, STDOUT_FILENO);
        dup2(open(c.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
        dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit, unlike exit, does not run the exit handlers or
        // flush the buffers that the fork copied from the test process.
        _exit(127);
    }
    if (piped) {
        // The parent gives up its copy of the write end; while it held one, a read to the end of
        // the output would never see end of file.
        close(fds[1]);
        c.out = fds[0];
    }
    return c;
}

// Returns once at_least bytes have come, possibly up to a buffer more, or earlier at end of file
// or on a read error. A caller that stops early leaves the program blocked as soon as the pipe is
// full, which the tests use to hold a run in the middle of its output.
std::string read_some(const child& c, size_t at_least) {
    std::string text;
    char buffer[65536];
    while (text.size() < at_least) {
        const ssize_t n = read(c.out, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

// The exit status, or -1 when it did not exit.
int finish(child& c, std::string* rest = nullptr) {
    if (c.out >= 0) {
        // The pipe is drained before waitpid: a program blocked on a full pipe cannot exit, so
        // waiting first would hang both. The tail is appended to rest, so a caller that passes
        // what it has already read ends with the complete output.
        const std::string tail = read_some(c, SIZE_MAX);
        if (rest) *rest += tail;
        close(c.out);
    }
    int status = 0;
    waitpid(c.pid, &status, 0);
    // Death by an unhandled signal gives -1, which keeps it apart from a program that catches the
    // signal and exits with 128 plus its number.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string text_of(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The hidden temporary of an output, once it holds something.
bool temporary_written(const scratch_dir& dir, const std::string& target) {
    // The temporary may be renamed or removed between the listing and the size query, so the query
    // uses an error code instead of throwing. On failure file_size returns the largest value,
    // which would pass the test for more than 0; hence the check of error after it.
    for (const auto& entry : fs::directory_iterator(dir.path("")))
        if (std::error_code error;
            entry.path().filename().string().rfind("." + target + ".", 0) == 0 &&
            fs::file_size(entry.path(), error) > 0 && !error)
            return true;
    return false;
}

std::vector<std::string> names_in(const scratch_dir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path("")))
        names.push_back(entry.path().filename());
    // Directory order is unspecified; sorting lets callers compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// Whole rows: the header's column count on every line, the last ended.
void expect_whole_rows(const std::string& csv, size_t columns) {
    ASSERT_FALSE(csv.empty());
    EXPECT_EQ(csv.back(), '\n');
    size_t lines = 0;
    for (size_t at = 0; at < csv.size(); ++lines) {
        const size_t end = csv.find('\n', at);
        const std::string line = csv.substr(at, end - at);
        ASSERT_EQ(static_cast<size_t>(std::count(line.begin(), line.end(), ',')) + 1, columns)
            << "line " << lines << ": " << line;
        // Without a final newline find gives npos; the rest is still checked as a line and the
        // loop ends there.
        at = end == std::string::npos ? csv.size() : end + 1;
    }
    // More than one line means the header and at least one row, so a header alone does not pass.
    EXPECT_GT(lines, 1u);
}

constexpr size_t csv_columns = 29;

// Three tones, as 8-bit mono at 22050 Hz.
Bytes tones(uint32_t samples) {
    Bytes out(samples);
    // The sines swing at most 40 + 20 around 128, the midpoint of unsigned 8-bit samples, so the
    // values stay between 68 and 188 and the cast never wraps. At 22050 Hz, 0.09 radians per
    // sample is about 316 Hz and 0.3 about 1053 Hz.
    for (uint32_t m = 0; m < samples; ++m)
        out[m] = static_cast<uint8_t>(128 + 40 * std::sin(m * 0.09) + 20 * std::sin(m * 0.3));
    return out;
}

bool have_sox() {
    return std::system("sox --version >/dev/null 2>&1") == 0;
}

TEST(BatchOutput, AnOutputThatIsAnInputOrAnotherOutputIsRefused) {
    scratch_dir dir;
    const std::string wav = dir.path("v.wav"), other = dir.path("in.wav");
    ASSERT_TRUE(write_wav8(wav, 22050, tones(5000)));
    ASSERT_TRUE(write_wav8(other, 22050, tones(3000)));
    // The hard link has a different name but the same inode, and the symbolic link resolves to the
    // same file, so comparing path strings would miss both.
    ASSERT_EQ(link(wav.c_str(), dir.path("hard.wav").c_str()), 0);
    fs::create_symlink("v.wav", dir.path("soft.wav"));
    const std::string flac = dir.path("v.flac");
    if (have_sox()) {
        ASSERT_EQ(std::system(("sox " + wav + " " + flac).c_str()), 0);
    }
    const std::string script = dir.path("script.txt"), fresh = dir.path("new.out");
    const std::vector<std::string> inputs = {wav, other, flac};
    std::vector<Bytes> before;
    for (const std::string& f : inputs) before.push_back(read_file(f));
    // Each case names one file twice, by option, environment variable or script line. The inputs
    // are compared with the bytes read beforehand, because an error message alone would not show
    // that nothing was overwritten.
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        std::string script;
    } cases[] = {
        {"--csv on the file", {"--batch", wav, "--csv", wav}, {}, ""},
        {"--csv through a hard link", {"--batch", wav, "--csv", dir.path("hard.wav")}, {}, ""},
        {"--png through a symbolic link", {"--batch", wav, "--png", dir.path("soft.wav")}, {}, ""},
        {"--csv and --png on one new file",
         {"--batch", wav, "--csv", fresh, "--png", fresh},
         {},
         ""},
        {"--csv on an imported file", {"--batch", flac, "--csv", flac}, {}, ""},
        {"--spectrogram on the file", {"--batch", wav, "--spectrogram", wav}, {}, ""},
        {"--spectrum and --spectrogram on one new file",
         {"--batch", wav, "--spectrum", fresh, "--spectrogram", fresh},
         {},
         ""},
        {"FFTSCOPE_AUDIO_OUT on the file played",
         {wav},
         {{"FFTSCOPE_AUDIO", "file"}, {"FFTSCOPE_AUDIO_OUT", dir.path("soft.wav")}},
         ""},
        {"FFTSCOPE_SHOT on the file played", {wav}, {{"FFTSCOPE_SHOT", wav}}, ""},
        {"FFTSCOPE_SHOT on FFTSCOPE_AUDIO_IN",
         {},
         {{"FFTSCOPE_AUDIO_IN", other}, {"FFTSCOPE_SHOT", other}},
         ""},
        {"FFTSCOPE_SHOT on the script", {}, {{"FFTSCOPE_SHOT", script}}, ""},
        {"a script's shot on the file played", {wav}, {}, "shot " + dir.path("hard.wav") + "\n"},
        {"a script's shot on FFTSCOPE_SHOT",
         {},
         {{"FFTSCOPE_SHOT", fresh}},
         "shot " + fresh + "\n"},
    };
    for (const auto& c : cases) {
        // The FLAC case needs the file sox makes. Some cases have one argument or none, so the
        // size is tested before args[1] is read.
        if (!have_sox() && c.args.size() > 1 && c.args[1] == flac) continue;
        const program_run run = run_fftscope(dir, c.script, c.args, c.env);
        EXPECT_EQ(run.exit_status, 2) << c.name << ": " << run.output;
        EXPECT_NE(run.output.find("is the same file as"), std::string::npos)
            << c.name << ": " << run.output;
        for (size_t i = 0; i < inputs.size(); ++i)
            EXPECT_EQ(read_file(inputs[i]), before[i]) << c.name << ": " << inputs[i];
        // Two outputs on one new path must be refused without leaving that path behind.
        EXPECT_FALSE(fs::exists(fresh)) << c.name;
    }
}

// Stopped after the row it is writing: the files it was writing are not there, standard
// output ends with a whole row, and the status says which signal.
TEST(BatchOutput, ASignalStopsTheRunWithoutPartialOutputs) {
    scratch_dir dir;
    const std::string wav = dir.path("long.wav"), csv = dir.path("out.csv");
    ASSERT_TRUE(write_sparse_wav(wav, 256u << 20)); // 50 minutes
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        // Each round puts the old content back, so that an output replaced in one round cannot
        // hide a failure in the next.
        ASSERT_TRUE(write_file(csv, {'o', 'l', 'd'}));
        child to_files =
            start(dir, {"--batch", "long.wav", "--csv", "out.csv", "--png", "p.png"}, false);
        // One deadline serves both waiting loops of a round. When it passes, the signal is sent
        // anyway and the checks below decide.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        // Waiting until the temporary holds bytes makes the signal land while the table is being
        // written, not before the output is opened.
        while (!temporary_written(dir, "out.csv") && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        kill(to_files.pid, signal);
        // The program has to exit by itself: SIGTERM is 15, so 143 is expected, while a plain
        // death by the signal would come back as -1.
        EXPECT_EQ(finish(to_files), 128 + signal) << text_of(to_files.err_path);
        EXPECT_EQ(text_of(csv), "old");
        // The exact listing also catches a leftover hidden temporary and a p.png; stderr.txt is
        // there because start() made it.
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"long.wav", "out.csv", "stderr.txt"}));

        child to_pipe = start(dir, {"--batch", "long.wav", "--csv", "-", "--png", "p.png"}, true);
        std::string rows = read_some(to_pipe, 100000); // it waits for the reader
        kill(to_pipe.pid, signal);
        // finish() appends what was still in the pipe, so the row check sees everything from the
        // header to the last byte written after the signal.
        EXPECT_EQ(finish(to_pipe, &rows), 128 + signal) << text_of(to_pipe.err_path);
        expect_whole_rows(rows, csv_columns);
        EXPECT_FALSE(fs::exists(dir.path("p.png")));

        child to_spectrogram = start(
            dir,
            {"--batch", "long.wav", "--spectrum", "s.csv", "--spectrogram", "s.png", "--to", "600"},
            false);
        while (!temporary_written(dir, "s.csv") && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        kill(to_spectrogram.pid, signal);
        EXPECT_EQ(finish(to_spectrogram), 128 + signal) << text_of(to_spectrogram.err_path);
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"long.wav", "out.csv", "stderr.txt"}));
    }
}

// A file size limit stands for a full disk: the write fails part of the way.
TEST(BatchOutput, AnOutputThatCannotBeWrittenLeavesTheTargetAsItWas) {
    scratch_dir dir;
    ASSERT_TRUE(write_wav8(dir.path("t.wav"), 22050, tones(22050 * 30)));
    for (const char* option : {"--csv", "--png", "--spectrogram", "--spectrum"}) {
        SCOPED_TRACE(option);
        ASSERT_TRUE(write_file(dir.path("out"), {'o', 'l', 'd'}));
        // With XFSZ ignored, which survives exec, a write past the limit fails with an error
        // instead of killing the program. The limit of 2 is in blocks, 1024 bytes at the 512 that
        // POSIX sets for sh, so the output outgrows it.
        child run = start(dir, {"--batch", "t.wav", "--block", "128", option, "out"}, false,
                          "trap '' XFSZ; ulimit -f 2 && ");
        EXPECT_EQ(finish(run), 1);
        EXPECT_NE(text_of(run.err_path).find("fftscope: cannot write out: file too large\n"),
                  std::string::npos)
            << text_of(run.err_path);
        EXPECT_EQ(text_of(dir.path("out")), "old");
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"out", "stderr.txt", "t.wav"}));
    }
}

TEST(BatchOutput, AFileCutWhileItIsReadEndsTheRunWithStatus1) {
    scratch_dir dir;
    const std::string wav = dir.path("long.wav");
    ASSERT_TRUE(write_sparse_wav(wav, 256u << 20));
    child run = start(dir, {"--batch", "long.wav", "--csv", "-"}, true);
    std::string rows = read_some(run, 200000); // well before the cut, which it waits for
    // Keeps the 44 header bytes and 32 MiB of samples. At 88200 bytes a second, 33554432 bytes
    // last about 380.4 s, which is where the message below gets its 380.
    ASSERT_EQ(truncate(wav.c_str(), 44 + (32 << 20)), 0);
    EXPECT_EQ(finish(run, &rows), 1);
    EXPECT_NE(text_of(run.err_path).find("fftscope: long.wav was cut while it was read at 380."),
              std::string::npos)
        << text_of(run.err_path);
    // The message is matched in two pieces, leaving the decimals after "380." open.
    EXPECT_NE(text_of(run.err_path).find(" s: it is shorter than it was\n"), std::string::npos);
    expect_whole_rows(rows, csv_columns);
}

// The batch computes without drawing, and draws the last seconds only for --png: the table
// is the same to the last digit either way, for a WAV and for a file the importer converts.
TEST(BatchOutput, TheTableIsTheSameWithThePictureAndWithout) {
    scratch_dir dir;
    std::vector<std::string> files = {"t.wav"};
    ASSERT_TRUE(write_wav8(dir.path("t.wav"), 22050, tones(22050 * 5 + 300)));
    if (have_sox()) {
        ASSERT_EQ(std::system(("sox -n -r 44100 -b 24 -c 2 " + dir.path("t.flac") +
                               " synth 5 sine 440 sine 3000 vol 0.5")
                                  .c_str()),
                  0);
        files.push_back("t.flac");
    }
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        const program_run plain =
            run_fftscope(dir, "", {"--batch", dir.path(f), "--csv", dir.path("plain.csv")});
        ASSERT_EQ(plain.exit_status, 0) << plain.output;
        const program_run pictured =
            run_fftscope(dir, "",
                         {"--batch", dir.path(f), "--csv", dir.path("pictured.csv"), "--png",
                          dir.path("p.png")});
        ASSERT_EQ(pictured.exit_status, 0) << pictured.output;
        EXPECT_EQ(read_file(dir.path("plain.csv")), read_file(dir.path("pictured.csv")));
        // Two empty tables would also be equal; the size makes sure there was something to
        // compare.
        EXPECT_GT(read_file(dir.path("plain.csv")).size(), 20000u);
        // Reads one character more than the name, so the name must be followed by a space and not
        // by further text.
        EXPECT_EQ(screen_text(dir.path("p.png"), 5, 468, static_cast<int>(f.size()) + 1), f + " ");
        EXPECT_EQ(screen_text(dir.path("p.png"), 20, 305, 5), "    0") << "the table is shown";
    }
}

// A name that starts with '-' after "--", the file's columns quoted as CSV quotes them, and
// the picture on standard output.
TEST(BatchOutput, NamesAndStandardOutput) {
    scratch_dir dir;
    // The name holds a leading dash, a comma and quotes, so it tries option parsing, shell quoting
    // and CSV quoting at once. In the table the field is quoted and its inner quotes are doubled.
    const std::string name = "-a,\"b\".wav";
    ASSERT_TRUE(write_wav8(dir.path(name), 22050, tones(3000)));
    child columns = start(dir, {"--file-columns", "--csv", "-", "--batch", "--", name}, true);
    std::string csv;
    EXPECT_EQ(finish(columns, &csv), 0) << text_of(columns.err_path);
    EXPECT_EQ(csv.substr(0, 26), "file,rate_hz,block,time_s,");
    const std::string first_row = csv.substr(csv.find('\n') + 1);
    const std::string head = "\"-a,\"\"b\"\".wav\",22050,1024,0,0,500,";
    EXPECT_EQ(first_row.substr(0, head.size()), head);

    child picture = start(dir, {"--png", "-", "--batch", "--", name}, true);
    std::string png;
    EXPECT_EQ(finish(picture, &png), 0) << text_of(picture.err_path);
    // Byte 0 of a PNG signature is not a letter; the three after it spell the format's name.
    EXPECT_EQ(png.substr(1, 3), "PNG");
    ASSERT_TRUE(write_file(dir.path("p.png"), Bytes(png.begin(), png.end())));
    EXPECT_EQ(screen_text(dir.path("p.png"), 5, 468, 11), name + " ");

    // Standard output counts as one file, so asking for table and picture there is refused with
    // status 2, like any path named twice.
    const program_run both =
        run_fftscope(dir, "", {"--batch", dir.path(name), "--csv", "-", "--png", "-"});
    EXPECT_EQ(both.exit_status, 2) << both.output;
    EXPECT_NE(both.output.find("--png - is the same file as --csv -"), std::string::npos)
        << both.output;
}

} // namespace
