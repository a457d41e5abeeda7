// A long 16-bit mono WAV that takes almost no disk: silence with one loud sample in each of
// the strip's 300 columns' shares, the rest holes in the file.
#pragma once
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "host/audio/wav_file.h"
#include "platform/little_endian.h"

// False when the file cannot be made.
inline bool write_sparse_wav(const std::string& path, uint32_t data_bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const auto header = wav_header({1, 16, 44100}, data_bytes);
    std::fwrite(header.data(), 1, header.size(), f);
    uint8_t loud[2];
    put_le16(loud, 30000);
    for (uint32_t col = 0; col < 300; ++col) {
        std::fseek(f, 44 + static_cast<long>(data_bytes / 600 * 2) * col + 1000, SEEK_SET);
        std::fwrite(loud, 1, sizeof loud, f);
    }
    const bool written = std::fclose(f) == 0;
    return written && truncate(path.c_str(), 44 + static_cast<off_t>(data_bytes)) == 0;
}
