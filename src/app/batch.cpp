#include "app/batch.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/dispatch.h"
#include "app/fftscope.h"
#include "app/startup.h"
#include "audio/read_wav.h"
#include "audio/transport.h"
#include "platform/keyboard.h"
#include "platform/pc_keys.h"
#include "state/band_values.h"
#include "state/state.h"
#include "stats/stats_table.h"

namespace fftscope {
namespace {

struct csv_output {
    std::FILE* file = nullptr;
    std::string path;
};

[[noreturn]] void fail_writing(const csv_output& out, int error) {
    std::fprintf(stderr, "fftscope: cannot write %s: %s\n", out.path.c_str(), std::strerror(error));
    std::exit(1);
}

csv_output open_csv(const std::string& path) {
    csv_output out{nullptr, path};
    if (path.empty()) return out;
    out.file = path == "-" ? stdout : std::fopen(path.c_str(), "w");
    if (!out.file) fail_writing(out, errno);
    std::fprintf(out.file, "time_s");
    for (int b = 1; b <= band_count; ++b)
        std::fprintf(out.file,
                     ",band%d_low_hz,band%d_high_hz,band%d_mean,band%d_mean_percent,band%d_max,"
                     "band%d_max_percent,band%d_peak_hz",
                     b, b, b, b, b, b, b);
    std::fputc('\n', out.file);
    return out;
}

// The values the table shows, unrounded.
void write_row(const csv_output& out, double time_s) {
    if (!out.file) return;
    std::fprintf(out.file, "%.17g", time_s);
    for (int b = 0; b < band_count; ++b)
        std::fprintf(out.file, ",%u,%u,%.17g,%.17g,%.17g,%.17g,%.17g", unsigned(r[b][0]),
                     unsigned(r[b][1]), mean[b], meanperc[b], max[b], maxperc[b], maxfreq[b]);
    std::fputc('\n', out.file);
    if (std::ferror(out.file)) fail_writing(out, errno);
}

void close_csv(const csv_output& out) {
    if (!out.file) return;
    const bool flushed = std::fflush(out.file) == 0 && !std::ferror(out.file);
    const int error = errno;
    const bool closed = out.file == stdout || std::fclose(out.file) == 0;
    if (!flushed || !closed) fail_writing(out, flushed ? errno : error);
}

double position_s() {
    return static_cast<double>(offset) / nSamplesPerSec / (bit16 + 1) / (Stereo + 1);
}

// The settings of the command line, then the statistics panel through its key, as a user
// would turn it on.
void set_up(const batch_request& batch) {
    if (batch.block != 0) dLen = batch.block;
    if (batch.bands_given) std::memcpy(r, batch.bands, sizeof r);
    kbd_push(pc_keyword(pc_key::s, {}));
    chk_keys();
    play = 1;
}

} // namespace

void run_batch(const command_line& line) {
    copy_file_name(line.files.front().c_str());
    initalise();
    if (wave != 1) std::exit(1); // the refusal said why
    if (const std::string why = bands_refusal(line.batch, nSamplesPerSec); !why.empty()) {
        std::fprintf(stderr, "fftscope: %s\n", why.c_str());
        std::exit(2);
    }
    const csv_output csv = open_csv(line.batch.csv);
    set_up(line.batch);
    for (;;) {
        const double start_s = position_s();
        chk_butns();
        chk_keys();
        fetch_block();
        // The end of the file pauses the display, which would wait for a person.
        const bool ended = play == 0;
        if (ended) pause = 0;
        analyse_block();
        write_row(csv, start_s);
        if (ended) break;
    }
    close_csv(csv);
    quit();
}

} // namespace fftscope
