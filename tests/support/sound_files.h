// Sound files of other kinds for the tests: written through libsndfile, and read back
// through the machine's decoder on it as a reading from the start gives them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Writes interleaved frames in -1 .. 1 through libsndfile (format: SF_FORMAT_...); false when
// it cannot.
bool write_sound(const std::string& path, int format, int channels, int rate_hz,
                 const std::vector<float>& samples);

struct decoded_sound {
    bool made = false;
    uint16_t channels = 0;
    uint32_t rate_hz = 0;
    std::vector<int16_t> samples; // interleaved
    std::string why;
};
// The whole file through the decoder on libsndfile, from the first frame to the last.
decoded_sound decode_sound(const std::string& path);
