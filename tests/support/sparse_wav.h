// A long mono WAV at 44100 Hz that takes almost no disk: silence with one loud sample in each
// of the strip's 300 columns' shares, the rest holes in the file. Of 16 bits the loader
// reads it itself; of 24 it goes to the machine's decoders.
#pragma once
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "host/audio/wav_file.h"
#include "platform/little_endian.h"

// False when the file cannot be made.
inline bool write_sparse_wav(const std::string& path, uint32_t data_bytes, uint16_t bits = 16) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const auto header = wav_header({1, bits, 44100}, data_bytes);
    std::fwrite(header.data(), 1, header.size(), f);
    const uint32_t sample_bytes = bits / 8u;
    uint8_t loud[4];
    put_le32(loud, 30000u << (bits - 16));
    for (uint32_t col = 0; col < 300; ++col) {
        const uint32_t sample = data_bytes / sample_bytes / 300 * col + 500;
        std::fseek(f, 44 + static_cast<long>(sample) * sample_bytes, SEEK_SET);
        std::fwrite(loud, 1, sample_bytes, f);
    }
    const bool written = std::fclose(f) == 0;
    return written && truncate(path.c_str(), 44 + static_cast<off_t>(data_bytes)) == 0;
}
