// What the host's decoders share: a file's float frames of every channel at its own rate,
// made into the machine's stream of 16-bit frames of its first two channels, a rate above
// 65535 Hz resampled by libsoxr to the largest half, quarter, ... of it that fits; and the
// file read through the descriptor the machine hands over.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct SoundFormat;

// The file through the descriptor alone, at offsets of the reader's own: a decoder's library
// would move the descriptor's offset, and libsndfile close it when it refuses the file.
struct DescriptorFile {
    int fd;
    int64_t at = 0;
    // Up to n bytes from at, at moved past them: 0 at the end, -1 with errno.
    ssize_t read(void* to, size_t n);
    // In bytes; -1 with errno.
    int64_t length() const;
    // at to offset from the start, from at or from the end (SEEK_SET, SEEK_CUR, SEEK_END):
    // the new offset, or -1 with errno where it would fall before the start.
    int64_t seek(int64_t offset, int whence);
};

// One decoder's file.
class SoundSource {
  public:
    virtual ~SoundSource() = default;
    // Up to n frames into to, interleaved: fewer only at the end, 0 there, -1 with why when
    // the file cannot be read on.
    virtual long read(float* to, size_t n, std::string& why) = 0;
    // To a frame, for the next read; false when it cannot go there.
    virtual bool seek(uint64_t frame) = 0;
};

// The machine's stream of the source, whose decoder has set format's source fields, frames
// (at the source's rate, 0 when unknown) and seeks_exactly; channels, rate_hz and frames
// are set here for what the stream gives. nullptr with why when the resampler cannot start.
void* import_stream_open(std::unique_ptr<SoundSource> source, SoundFormat& format,
                         std::string& why);
// The rest of a SoundDecoder, the same for every decoder.
long import_stream_read(void* stream, int16_t* to, size_t n, std::string& why);
bool import_stream_seek(void* stream, uint64_t frame);
void import_stream_close(void* stream);

// A time in a file as a message gives it: "2.50sec".
std::string seconds(uint64_t frames, uint32_t rate_hz);
// The rate a file of rate_hz is converted to: 88200 -> 44100, 192000 -> 48000. Halving keeps
// a rate of the 44.1 and 48 kHz families in its family.
uint32_t imported_rate_hz(uint32_t rate_hz);
// A sample in -1 .. 1 as 16-bit, rounded half away from 0; overloads are clipped, and a NaN
// is taken as the lowest value.
int16_t pcm16(float sample);
