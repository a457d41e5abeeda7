/*
 * Cuts a range of the loaded file into overlapping blocks and makes a spectrum of each, for the
 * picture and the table. walk_begin lays down the plan and points the transport at the first
 * frame; each walk_next then takes one block from the held frames, transforms it and passes it
 * through the views. spectrum_row formats the spectrum standing at that moment, so a row has to be
 * taken before the next walk_next. refuse_walk weighs the same plan and comes before walk_begin,
 * which checks nothing itself.
 */
#include "app/sonogram.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "audio/card_io.h"
#include "audio/read_wav.h"
#include "audio/sb_lib.h"
#include "audio/transport.h"
#include "display/db_scale.h"
#include "display/sonogram_picture.h"
#include "fft/real_transform.h"
#include "fft/view_steps.h"
#include "fft/window.h"
#include "platform/sound_import.h"
#include "state/state.h"
#include "state/views.h"

namespace fftscope {
namespace {

// dLen has to stay within this, as it sizes both held and row_text.
constexpr uint32_t longest_block = spectrum_elements - 1;

// The blocks: the first starts at from_frame, each of the others a hop after the one
// before, while they start before to_frame.
struct walk_plan {
    uint64_t from_frame = 0, to_frame = 0, hop = 1, blocks = 0;
};
walk_plan plan;
uint64_t next; // the block walk_next makes next
bool picture_wanted;
double block_start_s;

// The file's frames from held_from on, read ahead of the blocks that need them; two blocks
// hold every block that starts in the first.
uint8_t held[2 * longest_block];
// The file's frame number of held[0].
uint64_t held_from;
uint32_t held_count;
// Set by a short or failed read; from then on walk_next fills up with silence instead of reading.
bool sound_ended;

std::string header_text;
// Room for the time and for bins 0 to longest_block / 2. A double in its shortest form takes at
// most 24 characters and its comma or newline one more, so 26 apiece is enough.
char row_text[(longest_block / 2 + 2) * 26];

uint64_t file_frames() {
    return numdata / frame_bytes();
}

// The bin at half the rate: 512 for a block of 1024, which makes 513 bins counting bin 0.
uint32_t top_bin() {
    return std::min(dLen, longest_block) / 2;
}

walk_plan plan_of(const batch_request& batch) {
    walk_plan p;
    const double rate = nSamplesPerSec;
    p.from_frame = static_cast<uint64_t>(std::llround(batch.from_s * rate));
    p.to_frame = file_frames();
    // A negative to_s leaves the range open to the file's end.
    if (batch.to_s >= 0)
        p.to_frame = std::min(p.to_frame, static_cast<uint64_t>(std::llround(batch.to_s * rate)));
    // A block of 2048 at 75% overlap hops 512 frames. The floor of 1 keeps the division below from
    // dividing by zero.
    p.hop = std::max<uint64_t>(1, std::lround(dLen * (100.0 - batch.overlap_percent) / 100.0));
    const uint64_t span = p.to_frame > p.from_frame ? p.to_frame - p.from_frame : 0;
    // Rounded up, so that a last partial hop still gets its block: 10000 frames at hop 512 make 20
    // blocks, the last starting at frame 9728.
    p.blocks = std::max<uint64_t>(1, (span + p.hop - 1) / p.hop);
    return p;
}

std::string seconds_text(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", s);
    return text;
}

// The file as the strip's line under the waveform names it, and the analysis: "take.flac
// 48000 Hz 24bit stereo, 2nd channel  block 2048  hann window  overlap 75%".
std::string header_of(const batch_request& batch) {
    const SoundFormat* s = sound_format();
    const int channels = s ? s->source_channels : Stereo + 1;
    std::string text = std::string(base_name(fname)) + "  " + std::to_string(nSamplesPerSec) +
                       " Hz " +
                       (s       ? s->source
                        : bit16 ? "16bit"
                                : "8bit") +
                       " ";
    if (channels > 2)
        text += "channel 2 of " + std::to_string(channels);
    else
        text += Stereo ? "stereo, 2nd channel" : "mono";
    text += "  block " + std::to_string(dLen) + "  " + window_names[window_kind] + " window";
    if (average != no_average)
        text += std::string("  ") + (average == linear_average ? "average" : "exp. average") +
                " of " + std::to_string(avgblocks);
    return text + "  overlap " + std::to_string(batch.overlap_percent) + "%";
}

// Keeps the frames from start on and reads on until those up to end are held, or the file
// has ended; the transport reads a block's length at a time.
void hold_frames(uint64_t start, uint64_t end) {
    // Starts only move forward, so the difference cannot wrap. With 1024 frames held and a hop of
    // 256, the first 256 go and 768 move to the front.
    const auto drop = static_cast<uint32_t>(std::min<uint64_t>(start - held_from, held_count));
    std::memmove(held, held + drop, held_count - drop);
    held_count -= drop;
    held_from = start;
    while (!sound_ended && held_from + held_count < end) {
        // Set before each read, because a play found at 0 afterwards is taken as the end of the
        // sound.
        play = 1;
        if (!read_samples() || Len == 0) {
            sound_ended = true;
            break;
        }
        // Fewer than dLen frames are held here and a read adds at most a block, so two blocks'
        // room suffices.
        std::memcpy(held + held_count, aligned, Len);
        held_count += Len;
        sound_ended = Len < dLen || play == 0;
    }
}

template <typename Number> char* put(char* at, Number value) {
    return std::to_chars(at, row_text + sizeof row_text, value).ptr;
}

} // namespace

walk_refusal refuse_walk(const batch_request& batch) {
    const walk_plan p = plan_of(batch);
    // Asked first: in an empty file even a start of 0 would count as past the end.
    if (file_frames() == 0) return {1, std::string(base_name(fname)) + " holds no samples"};
    if (p.from_frame >= file_frames())
        return {2, "--from " + seconds_text(batch.from_s) + " lies past the file's end at " +
                       seconds_text(static_cast<double>(file_frames()) / nSamplesPerSec)};
    // Times are compared as whole frames: at 8000 Hz, 1.00001 s and 1.00002 s both round to frame
    // 8000 and hold nothing.
    if (p.to_frame <= p.from_frame)
        return {2, "--from and --to hold no sample between them at the file's " +
                       std::to_string(nSamplesPerSec) + " Hz"};
    const uint64_t values = p.blocks * (top_bin() + 2u);
    if (!batch.spectrum.empty() && !batch.any_size && values > spectrum_values_at_most)
        return {2, "--spectrum would hold " + std::to_string(p.blocks) + " rows of " +
                       std::to_string(top_bin() + 2u) + " values, more than the " +
                       std::to_string(spectrum_values_at_most) +
                       " a table holds without --any-size (a shorter range, a longer "
                       "--block or less --overlap make fewer)"};
    return {};
}

void walk_begin(const batch_request& batch, bool picture) {
    plan = plan_of(batch);
    next = 0;
    offset = static_cast<uint32_t>(plan.from_frame * frame_bytes());
    rangedef = 0;
    // Matches offset, so the first hold_frames drops nothing and reads from the range's start.
    held_from = plan.from_frame;
    held_count = 0;
    sound_ended = false;
    restart_average();
    picture_wanted = picture;
    if (picture) {
        picture_plan p;
        p.width = batch.width;
        p.height = batch.height;
        p.from_s = static_cast<double>(plan.from_frame) / nSamplesPerSec;
        p.to_s = static_cast<double>(plan.to_frame) / nSamplesPerSec;
        p.header = header_of(batch);
        picture_begin(p);
    }
    header_text = "time_s";
    char number[32];
    for (uint32_t k = 0; k <= top_bin(); ++k) {
        // At 48000 Hz and a block of 2048, bin 1 stands at 23.4375 Hz.
        const double hz = static_cast<double>(k) * nSamplesPerSec / dLen;
        header_text += ",";
        header_text.append(number, std::to_chars(number, number + sizeof number, hz).ptr);
    }
    header_text += "\n";
}

bool walk_next() {
    if (next >= plan.blocks) return false;
    const uint64_t start = plan.from_frame + next * plan.hop;
    hold_frames(start, start + dLen);
    const uint32_t have = std::min<uint32_t>(held_count, dLen);
    // Each read overwrites aligned, so the block is copied back from held, where the overlap
    // survives.
    std::memcpy(aligned, held, have);
    // 128 is the zero level of unsigned 8-bit samples; zeros would add a full-scale step.
    std::fill(aligned + have, aligned + dLen, uint8_t{128});
    // makeFFT's bins up to half the rate, all the walk shows, from half its transform.
    spectrum_of_samples(aligned, dLen, window_weights(window_kind, dLen));
    view_spectrum();
    block_start_s = static_cast<double>(start) / nSamplesPerSec;
    // The picture places a block by its middle, the table by its start.
    if (picture_wanted) picture_add_block((start + dLen / 2.0) / nSamplesPerSec);
    ++next;
    return true;
}

void walk_end() {
    if (picture_wanted) picture_end();
}

std::string_view spectrum_header() {
    return header_text;
}

// The view points into row_text and holds only until the next call.
std::string_view spectrum_row() {
    char* at = put(row_text, block_start_s);
    for (uint32_t k = 0; k <= top_bin(); ++k) {
        *at++ = ',';
        const double a = spectrum_amplitude(k);
        at = put(at, dbscale ? level_db(a) : a);
    }
    *at++ = '\n';
    return {row_text, static_cast<size_t>(at - row_text)};
}

void reset_walk() {
    plan = {};
    next = 0;
    picture_wanted = false;
    block_start_s = 0.0;
    held_from = held_count = 0;
    sound_ended = false;
    header_text.clear();
}

} // namespace fftscope
