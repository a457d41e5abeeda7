/*
 * Reads and writes integer PCM WAV data through stdio streams. WavReader::open walks the RIFF
 * chunks and leaves the stream at the first sample, from where read counts frames_left_ down.
 * WavWriter::open writes a header for zero data bytes; each write then appends its block and
 * rewrites that header in place, so the stream rests at the end of the file between successful
 * calls. close commits the output, discard drops it.
 */
#include "host/audio/wav_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/little_endian.h"
#include "platform/open_file.h"

namespace {

constexpr uint16_t tag_pcm = 0x0001;
constexpr uint16_t tag_extensible = 0xFFFE;
constexpr uint32_t plain_fmt_bytes = 16;
constexpr uint32_t extensible_fmt_bytes = 40;
constexpr uint32_t subformat_at = 24; // the sub-format GUID begins with its format tag

// What the "fmt " chunk said, once there was one.
struct Format {
    WavFormat wav;
    uint16_t tag = 0;
    bool seen = false;
};

bool is_tag(const uint8_t* p, const char* tag) {
    return std::memcmp(p, tag, 4) == 0;
}

bool skip(std::FILE* f, uint64_t bytes) {
    return std::fseek(f, long(bytes), SEEK_CUR) == 0;
}

// Takes the first bytes of the chunk's body; *taken says how many.
const char* read_format(std::FILE* f, uint32_t size, Format& format, uint32_t* taken) {
    uint8_t body[extensible_fmt_bytes] = {};
    *taken = std::min(size, extensible_fmt_bytes);
    // A chunk of 18 bytes is taken whole; one of 50 gives its first 40, and find_data skips the
    // other 10.
    if (size < plain_fmt_bytes || std::fread(body, 1, *taken, f) != *taken)
        return "has a short fmt chunk";
    format.tag = le16(body);
    // An extensible chunk too short to hold the sub-format keeps its own tag, which refusal then
    // turns away as not integer PCM.
    if (format.tag == tag_extensible && size >= subformat_at + 2)
        format.tag = le16(body + subformat_at);
    format.wav.channels = le16(body + 2);
    format.wav.rate_hz = le32(body + 4);
    format.wav.bits = le16(body + 14);
    format.seen = true;
    return nullptr;
}

// Tests seen first, since the other fields mean nothing before a fmt chunk. Passing the channel
// and bit checks also guarantees a frame size above 0, by which frames_in divides.
const char* refusal(const Format& format) {
    if (!format.seen) return "has its data before its fmt chunk";
    if (format.tag != tag_pcm) return "is not integer PCM";
    const WavFormat& w = format.wav;
    if (w.channels == 0) return "has no channels";
    if (w.rate_hz == 0) return "has a rate of 0 Hz";
    if (w.bits % 8 || w.bits < 8 || w.bits > 32) return "is not of 8, 16, 24 or 32 bits";
    return nullptr;
}

// Walks the chunks, each padded to an even length, to the first byte of "data".
const char* find_data(std::FILE* f, Format& format, uint32_t* data_bytes) {
    uint8_t head[12];
    if (std::fread(head, 1, sizeof head, f) != sizeof head || !is_tag(head, "RIFF") ||
        !is_tag(head + 8, "WAVE"))
        return "is not a RIFF WAVE file";
    for (;;) {
        uint8_t chunk[8];
        if (std::fread(chunk, 1, sizeof chunk, f) != sizeof chunk)
            return format.seen ? "has no data chunk" : "has no fmt chunk";
        const uint32_t size = le32(chunk + 4);
        if (is_tag(chunk, "data")) {
            *data_bytes = size;
            return refusal(format);
        }
        uint32_t taken = 0;
        if (is_tag(chunk, "fmt ")) {
            if (const char* fault = read_format(f, size, format, &taken)) return fault;
        }
        // The pad byte is not counted in size: an unread chunk of 25 bytes is skipped as 26.
        if (!skip(f, uint64_t(size) - taken + (size & 1))) return "cannot be read past a chunk";
    }
}

// The data chunk's whole frames, as far as the file holds them; where the file cannot
// tell its length, as far as the chunk says.
uint32_t frames_in(std::FILE* f, uint32_t data_bytes, uint32_t frame_bytes) {
    const long here = std::ftell(f);
    // A stream that cannot seek to its end is still where it was, so the chunk's size is all there
    // is to go by.
    if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return data_bytes / frame_bytes;
    const long end = std::ftell(f);
    // Without the way back to the first sample nothing can be read correctly, so the file counts
    // as empty.
    if (std::fseek(f, here, SEEK_SET) != 0) return 0;
    const uint64_t held = end > here ? uint64_t(end - here) : 0;
    // If the chunk claims 1000 bytes but 601 follow, 4-byte frames give 150, and the odd byte is
    // left out.
    return uint32_t(std::min<uint64_t>(data_bytes, held) / frame_bytes);
}

} // namespace

std::array<uint8_t, wav_header_bytes> wav_header(const WavFormat& format, uint32_t data_bytes) {
    std::array<uint8_t, wav_header_bytes> h{};
    uint8_t* p = h.data();
    std::memcpy(p, "RIFF", 4);
    // The RIFF size leaves out its own tag and size field, 8 of the 44 header bytes: 1000 data
    // bytes give 1036.
    put_le32(p + 4, 36 + data_bytes);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    put_le32(p + 16, plain_fmt_bytes);
    put_le16(p + 20, tag_pcm);
    put_le16(p + 22, format.channels);
    put_le32(p + 24, format.rate_hz);
    put_le32(p + 28, format.rate_hz * format.frame_bytes()); // bytes a second
    put_le16(p + 32, uint16_t(format.frame_bytes()));
    put_le16(p + 34, format.bits);
    std::memcpy(p + 36, "data", 4);
    put_le32(p + 40, data_bytes);
    return h;
}

double wav_sample_value(const uint8_t* sample, uint16_t bits) {
    // Unsigned samples have their middle at 128: 0 gives -1, 128 gives 0 and 255 gives 0.9921875.
    if (bits == 8) return (sample[0] - 128) / 128.0;
    const uint32_t bytes = bits / 8u;
    uint32_t v = 0;
    // Little-endian bytes go to the top of the word, so one divisor serves every width: the 16-bit
    // sample 0x4000 becomes 0x40000000, which is 0.5.
    for (uint32_t i = 0; i < bytes; ++i) v |= uint32_t(sample[i]) << (8 * (4 - bytes + i));
    return int32_t(v) / 2147483648.0; // the sample's sign bit moved to bit 31
}

const char* WavReader::open(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        close();
        return "cannot be opened";
    }
    return open(file);
}

const char* WavReader::open(std::FILE* file) {
    close();
    file_ = file;
    Format format;
    uint32_t data_bytes = 0;
    const char* fault = find_data(file_, format, &data_bytes);
    if (fault) {
        // The stream belongs to the reader even when its content is refused, so it is closed here
        // and not by the caller.
        close();
        return fault;
    }
    format_ = format.wav;
    frames_left_ = frames_in(file_, data_bytes, format_.frame_bytes());
    return nullptr;
}

// Also clears error_, so a caller that wants the reason for a failed read must ask before closing.
void WavReader::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    format_ = {};
    frames_left_ = 0;
    error_ = 0;
}

uint32_t WavReader::read(uint8_t* frames, uint32_t max) {
    // A closed reader has frames_left_ at 0, so it returns here without touching the null file_.
    const uint32_t want = std::min(max, frames_left_);
    if (want == 0) return 0;
    // Reading in units of a frame leaves a frame cut off by the end of the file out of the count.
    const size_t got = std::fread(frames, format_.frame_bytes(), want, file_);
    if (got < want && std::ferror(file_)) error_ = errno;
    // A short read ends the data for good: later calls return 0 without trying the file again.
    frames_left_ = got < want ? 0 : frames_left_ - want;
    return uint32_t(got);
}

bool WavWriter::open(const char* path, const WavFormat& format) {
    // Gives up an output still open from an earlier call, which is not committed.
    discard();
    format_ = format;
    data_bytes_ = 0;
    why_.clear();
    if (!output_open(out_, path, why_)) return false;
    return write_header();
}

bool WavWriter::set_rate(uint32_t rate_hz) {
    format_.rate_hz = rate_hz;
    return write_header();
}

bool WavWriter::write(const uint8_t* bytes, size_t n) {
    if (std::fwrite(bytes, 1, n, out_.stream) != n) return failed();
    // Counted only once fwrite has taken all the bytes, so the header never includes a block that
    // was refused.
    data_bytes_ += uint32_t(n);
    return write_header();
}

bool WavWriter::close() {
    return output_commit(out_, why_);
}

void WavWriter::discard() {
    output_discard(out_);
}

// To be called straight after the failing call, before anything else can change errno.
bool WavWriter::failed() {
    why_ = system_reason(errno);
    return false;
}

bool WavWriter::write_header() {
    const std::array<uint8_t, wav_header_bytes> h = wav_header(format_, data_bytes_);
    std::FILE* f = out_.stream;
    // The chain stops at the first failure, so errno is still that call's when failed reads it.
    // Seeking back to the end readies the stream for the next append, and the flush brings out
    // errors that buffering would hide until later.
    const bool written = std::fseek(f, 0, SEEK_SET) == 0 &&
                         std::fwrite(h.data(), 1, h.size(), f) == h.size() &&
                         std::fseek(f, 0, SEEK_END) == 0 && std::fflush(f) == 0;
    return written || failed();
}
