// WAV files for the tests: canonical ones through the host's WAV writer and reader, and
// files of any chunks, right or wrong, built byte by byte.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Appends a four-character chunk tag.
void append_tag(std::vector<uint8_t>& b, const char* tag);

struct Chunk {
    std::string id;
    std::vector<uint8_t> body;
    uint32_t stated_size; // what the chunk header claims
};
Chunk chunk(const std::string& id, const std::vector<uint8_t>& body);
// A RIFF file of these chunks, each padded to an even length.
std::vector<uint8_t> riff(const std::vector<Chunk>& chunks, const char* form = "WAVE");
// The body of a "fmt " chunk with this format tag (1 PCM, 3 floating point, ...).
std::vector<uint8_t> fmt_body(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits);
std::vector<uint8_t> pcm_fmt(uint16_t channels, uint32_t rate, uint16_t bits);
// A WAVE_FORMAT_EXTENSIBLE body whose sub-format GUID is that of this format tag.
std::vector<uint8_t> extensible_body(uint16_t channels, uint32_t rate, uint16_t bits,
                                     uint16_t subformat);
// n bytes that differ from their neighbours, for data that must come through in order.
std::vector<uint8_t> pattern(size_t n);
// 16-bit samples as a WAV stores them.
std::vector<uint8_t> samples16(const std::vector<int16_t>& values);

// A PCM WAV with the canonical 44-byte header in front of the sample bytes.
std::vector<uint8_t> wav_bytes(uint16_t channels, uint16_t bits, uint32_t rate_hz,
                               const std::vector<uint8_t>& data);
// Writes bytes to a file; false when it cannot.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes);
// Every byte of a file; empty when it cannot be read.
std::vector<uint8_t> read_file(const std::string& path);
// Writes 8-bit mono samples as a WAV file; false when it cannot.
bool write_wav8(const std::string& path, uint32_t rate_hz, const std::vector<uint8_t>& samples);
// The sample bytes of a PCM WAV file; empty when there are none or it cannot be read.
std::vector<uint8_t> wav_data(const std::string& path);
