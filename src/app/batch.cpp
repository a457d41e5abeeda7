#include "app/batch.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/dispatch.h"
#include "app/fftscope.h"
#include "app/sonogram.h"
#include "app/startup.h"
#include "audio/card_io.h"
#include "audio/read_wav.h"
#include "audio/sb_lib.h"
#include "audio/transport.h"
#include "display/sonogram_picture.h"
#include "platform/keyboard.h"
#include "platform/open_file.h"
#include "platform/output_file.h"
#include "platform/pc_keys.h"
#include "platform/sound_import.h"
#include "state/band_values.h"
#include "state/state.h"
#include "state/views.h"
#include "stats/band_stats.h"
#include "stats/stats_table.h"

namespace fftscope {
namespace {

volatile std::sig_atomic_t stopped_by = 0;

void stop_after_the_row(int signal) {
    stopped_by = signal;
}

// A signal the caller ignores (nohup) stays ignored.
void catch_stop_signals() {
    for (const int signal : {SIGHUP, SIGINT, SIGTERM}) {
        struct sigaction now {};
        if (sigaction(signal, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
        struct sigaction stop {};
        stop.sa_handler = stop_after_the_row;
        sigemptyset(&stop.sa_mask);
        stop.sa_flags = SA_RESTART;
        sigaction(signal, &stop, nullptr);
    }
}

struct batch_output {
    std::string path;
    output_file file;
    char buffer[1 << 16];
};

batch_output csv_out, picture_out, spectrogram_out, spectrum_out;
batch_output* const outputs[] = {&csv_out, &picture_out, &spectrogram_out, &spectrum_out};
std::string row_head; // the leading columns that name the file, or nothing

[[noreturn]] void end_without_outputs(int status) {
    for (batch_output* out : outputs) output_discard(out->file);
    std::exit(status);
}

[[noreturn]] void cannot_write(const batch_output& out, const std::string& why) {
    std::fprintf(stderr, "fftscope: cannot write %s: %s\n", printable(out.path.c_str()).c_str(),
                 why.c_str());
    end_without_outputs(1);
}

void open_output(batch_output& out, const std::string& path) {
    out.path = path;
    if (path.empty()) return;
    std::string why;
    if (!output_open(out.file, path, why)) cannot_write(out, why);
    std::setvbuf(out.file.stream, out.buffer, _IOFBF, sizeof out.buffer);
}

void commit_output(batch_output& out) {
    std::string why;
    if (!output_commit(out.file, why)) cannot_write(out, why);
}

// A field as dataframe readers and spreadsheets take it: quoted, a quote doubled.
std::string quoted(const std::string& text) {
    std::string q = "\"";
    for (const char c : text) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

void write_text(batch_output& out, const char* text, size_t n) {
    if (std::fwrite(text, 1, n, out.file.stream) != n) cannot_write(out, system_reason(errno));
}

void write_csv(const char* text, size_t n) {
    write_text(csv_out, text, n);
}

// Nothing changes the edges during a batch: their text is made once.
std::string edges_text[band_count];

void format_edges() {
    for (int b = 0; b < band_count; ++b)
        edges_text[b] = "," + std::to_string(r[b][0]) + "," + std::to_string(r[b][1]);
}

// The columns every row leads with: the file's, when asked for, and the views chosen, when
// any is (their values are not the plain table's: with the dB scale, amplitudes of full
// scale).
void write_header(bool file_columns, const std::string& file) {
    if (!csv_out.file.stream) return;
    std::string header;
    if (file_columns) {
        header += "file,rate_hz,block,";
        row_head +=
            quoted(file) + "," + std::to_string(nSamplesPerSec) + "," + std::to_string(dLen) + ",";
    }
    char views[64];
    view_name(views, sizeof views);
    if (views[0] != '\0') {
        header += "view,";
        row_head += quoted(views) + ",";
    }
    header += "time_s";
    for (int b = 1; b <= band_count; ++b) {
        const std::string n = "band" + std::to_string(b);
        header += "," + n + "_low_hz," + n + "_high_hz," + n + "_mean," + n + "_mean_percent," + n +
                  "_max," + n + "_max_percent," + n + "_peak_hz";
    }
    header += "\n";
    write_csv(header.data(), header.size());
    format_edges();
}

// Each number in the shortest text that reads back as the same double.
template <typename Number> char* put(char* at, char* end, Number value) {
    return std::to_chars(at, end, value).ptr;
}

// The values the table shows, unrounded; 21 doubles of at most 24 characters each.
void write_row(double time_s) {
    if (!csv_out.file.stream) return;
    char row[1024];
    char* const end = row + sizeof row;
    char* at = put(row, end, time_s);
    for (int b = 0; b < band_count; ++b) {
        at = std::copy(edges_text[b].begin(), edges_text[b].end(), at);
        const double values[] = {mean[b], meanperc[b], max[b], maxperc[b], maxfreq[b]};
        for (const double v : values) {
            *at++ = ',';
            at = put(at, end, v);
        }
    }
    *at++ = '\n';
    if (!row_head.empty()) write_csv(row_head.data(), row_head.size());
    write_csv(row, static_cast<size_t>(at - row));
}

// With a picture asked for, the passes of the last seconds run as the window's do, so that
// the screen at the end (its update rate counted over the last whole second too) is the
// one drawing every pass would leave; with the waterfall, as many passes as its view holds
// columns, a column a block.
constexpr uint32_t drawn_seconds = 3;

bool drawn_from_here() {
    const uint64_t left = frames_left();
    uint64_t drawn = uint64_t{drawn_seconds} * nSamplesPerSec;
    if (waterfall) drawn = std::max<uint64_t>(drawn, uint64_t{wdend - wdstart + 1} * dLen);
    return left <= drawn + dLen;
}

// One pass of the play path: the block read, played, transformed and its bands computed,
// drawn only when the pass is. false when the file had no samples left for it.
bool next_block(bool drawn) {
    // Nothing comes from the mouse or the keyboard, but their polls pace the machine's clock
    // as in the window: the picture's update rate counts the same passes.
    chk_butns();
    chk_keys();
    if (drawn)
        read_sample();
    else
        read_samples();
    play_sample();
    if (sound_cut) end_without_outputs(1); // the transport said what happened
    if (Len == 0) return false;
    // The file's last block, when short, ends in silence, not in the block before it.
    if (Len < dLen) std::fill(aligned + Len, aligned + dLen, uint8_t{128});
    // The end of the file pauses the display, which would wait for a person.
    if (play == 0) pause = 0;
    if (drawn) {
        analyse_block();
    } else {
        makeFFT();
        calc_bands();
        calc_percents();
    }
    return true;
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

// Opening the file again for every block would cost more than the block's transform; the
// whole run reads one stream through a buffer of many blocks.
void hold_sound_open() {
    if (sound_format()) return; // an import is read from its decoder
    static char buffer[1 << 16];
    std::FILE* f = open_sound();
    if (f) std::setvbuf(f, buffer, _IOFBF, sizeof buffer);
    hold_sound(f);
}

// The band table's walk: a row per block as the play button plays the file, and the
// screen's last seconds drawn for its picture.
void walk_for_the_table(const command_line& line, const std::string& file) {
    write_header(line.batch.file_columns, file);
    const bool picture = picture_out.file.stream != nullptr;
    for (bool drawn = false, more = true; more && !stopped_by;) {
        drawn = drawn || (picture && drawn_from_here());
        if (!next_block(drawn)) break;
        more = play == 1;
        write_row(blocktime);
    }
}

// The spectrogram's walk: the blocks of the range at the overlap's hop, into the picture and
// the table of every bin.
void walk_for_the_spectrogram(const batch_request& batch) {
    walk_begin(batch, spectrogram_out.file.stream != nullptr);
    const std::string_view header = spectrum_header();
    if (spectrum_out.file.stream) write_text(spectrum_out, header.data(), header.size());
    while (!stopped_by && walk_next()) {
        if (sound_cut) end_without_outputs(1); // the transport said what happened
        if (!spectrum_out.file.stream) continue;
        const std::string_view row = spectrum_row();
        write_text(spectrum_out, row.data(), row.size());
    }
    walk_end();
}

void check_readable(const std::string& file) {
    std::string why;
    const int fd = open_regular_fd(file.c_str(), why);
    if (fd < 0) {
        std::fprintf(stderr, "fftscope: cannot open %s: %s\n", printable(file.c_str()).c_str(),
                     why.c_str());
        std::exit(1);
    }
    close(fd);
}

} // namespace

void run_batch(const command_line& line, picture_writer write_picture,
               rgb_picture_writer write_rgb) {
    catch_stop_signals();
    const std::string& file = line.files.front();
    check_readable(file);
    copy_file_name(file.c_str());
    // Without a picture nobody sees the strip: the load need not read the file for its peaks.
    envelope_wanted = line.batch.png.empty() ? 0 : 1;
    initalise();
    if (wave != 1) std::exit(1); // the refusal said why
    if (const std::string why = bands_refusal(line.batch, nSamplesPerSec); !why.empty()) {
        std::fprintf(stderr, "fftscope: %s\n", why.c_str());
        std::exit(2);
    }
    const batch_request& batch = line.batch;
    const bool spectrogram_walk = !batch.spectrogram.empty() || !batch.spectrum.empty();
    set_up(batch);
    if (spectrogram_walk) {
        const walk_refusal refusal = refuse_walk(batch);
        if (refusal.status != 0) {
            std::fprintf(stderr, "fftscope: %s\n", refusal.why.c_str());
            std::exit(refusal.status);
        }
    }
    open_output(csv_out, batch.csv);
    open_output(picture_out, batch.png);
    open_output(spectrogram_out, batch.spectrogram);
    open_output(spectrum_out, batch.spectrum);
    hold_sound_open();
    // A run that asks for the spectrogram alone walks only its own blocks.
    if (!spectrogram_walk || csv_out.file.stream || picture_out.file.stream)
        walk_for_the_table(line, file);
    if (spectrogram_walk && !stopped_by) walk_for_the_spectrogram(batch);
    if (stopped_by) end_without_outputs(128 + stopped_by);
    if (picture_out.file.stream &&
        !write_picture(picture_out.file.stream, picture_out.path.c_str()))
        end_without_outputs(1);
    const rgb_picture& spectrogram = picture();
    if (spectrogram_out.file.stream &&
        !write_rgb(spectrogram_out.file.stream, spectrogram_out.path.c_str(),
                   spectrogram.pixels.data(), spectrogram.width, spectrogram.height))
        end_without_outputs(1);
    for (batch_output* out : outputs) commit_output(*out);
    quit();
}

} // namespace fftscope
