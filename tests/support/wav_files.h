// Small WAV files for the tests that run the whole program.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Writes 8-bit mono PCM samples as a canonical 44-byte-header WAV.
void write_wav8(const std::string& path, uint32_t rate_hz, const std::vector<uint8_t>& samples);
// The bytes of the data chunk of a WAV file; empty when there is none.
std::vector<uint8_t> wav_data(const std::string& path);
