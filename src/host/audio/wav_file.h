// PCM WAV files on the host's side: a reader that finds the samples of any integer PCM
// file, and a writer whose file is a valid WAV after every write, put in place when it is whole.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/output_file.h"

struct WavFormat {
    uint16_t channels = 1;
    uint16_t bits = 8; // whole bytes; 8-bit samples are unsigned, wider ones signed
    uint32_t rate_hz = 22050;
    uint32_t frame_bytes() const { return channels * uint32_t(bits / 8); }
};

// The canonical header: RIFF, a 16-byte "fmt " chunk, and the head of the "data" chunk.
constexpr uint32_t wav_header_bytes = 44;
std::array<uint8_t, wav_header_bytes> wav_header(const WavFormat& format, uint32_t data_bytes);

// One stored sample of 8 to 32 bits as a value in -1 .. 1.
double wav_sample_value(const uint8_t* sample, uint16_t bits);

class WavReader {
  public:
    WavReader() = default;
    ~WavReader() { close(); }
    WavReader(const WavReader&) = delete;
    WavReader& operator=(const WavReader&) = delete;

    // Walks the chunks to the samples: integer PCM of 8 to 32 bits, plain or extensible,
    // any number of channels. nullptr, or why not, to follow the file's name.
    const char* open(const char* path);
    // The same on a stream opened for reading, which the reader then owns.
    const char* open(std::FILE* file);
    void close();
    bool is_open() const { return file_ != nullptr; }
    const WavFormat& format() const { return format_; }
    uint32_t frames_left() const { return frames_left_; }
    // Up to max frames as they are stored; fewer only at the end of the data or of the
    // file, or after a read error, whose errno error() then holds.
    uint32_t read(uint8_t* frames, uint32_t max);
    int error() const { return error_; }

  private:
    std::FILE* file_ = nullptr;
    WavFormat format_;
    uint32_t frames_left_ = 0;
    int error_ = 0;
};

// The file is written under a temporary name beside the path and put in place, whole, by
// close; a writer given up (or a terminating signal) leaves what was at the path as it was.
class WavWriter {
  public:
    WavWriter() = default;
    ~WavWriter() { close(); }
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Each returns false, with why() saying why, when the file cannot be written.
    bool open(const char* path, const WavFormat& format);
    // The header states the new rate from here on; the samples written stay as they are.
    bool set_rate(uint32_t rate_hz);
    // Appends bytes of whole frames and rewrites the header to count them.
    bool write(const uint8_t* bytes, size_t n);
    bool close();
    void discard();
    bool is_open() const { return out_.stream != nullptr; }
    const WavFormat& format() const { return format_; }
    const std::string& why() const { return why_; }

  private:
    bool write_header();
    bool failed(); // why() from errno

    output_file out_;
    WavFormat format_;
    uint32_t data_bytes_ = 0;
    std::string why_;
};
