// Small WAV files for the tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Appends a four-character chunk tag.
void append_tag(std::vector<uint8_t>& b, const char* tag);

// A PCM WAV with the canonical 44-byte header in front of the sample bytes.
std::vector<uint8_t> wav_bytes(uint16_t channels, uint16_t bits, uint32_t rate_hz,
                               const std::vector<uint8_t>& data);
// Writes bytes to a file; false when it cannot.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes);
// Writes 8-bit mono samples as a WAV file.
void write_wav8(const std::string& path, uint32_t rate_hz, const std::vector<uint8_t>& samples);
// The bytes of the data chunk of a WAV file; empty when there is none.
std::vector<uint8_t> wav_data(const std::string& path);
