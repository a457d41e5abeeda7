// A long 16-bit mono WAV that takes almost no disk: silence with one loud sample in each of
// the strip's 300 columns' shares, the rest holes in the file.
#pragma once
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

inline void put_le(std::FILE* f, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>(v >> (8 * i) & 0xFF), f);
}

// The body of a PCM format chunk, its size in front.
inline void put_pcm_format(std::FILE* f, uint16_t channels, uint32_t rate_hz, uint16_t bits) {
    const uint32_t frame = channels * bits / 8u;
    put_le(f, 16, 4);
    put_le(f, 1, 2);
    put_le(f, channels, 2);
    put_le(f, rate_hz, 4);
    put_le(f, rate_hz * frame, 4);
    put_le(f, frame, 2);
    put_le(f, bits, 2);
}

// False when the file cannot be made.
inline bool write_sparse_wav(const std::string& path, uint32_t data_bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fwrite("RIFF", 1, 4, f);
    put_le(f, 36 + data_bytes, 4);
    std::fwrite("WAVE", 1, 4, f);
    std::fwrite("fmt ", 1, 4, f);
    put_pcm_format(f, 1, 44100, 16);
    std::fwrite("data", 1, 4, f);
    put_le(f, data_bytes, 4);
    for (uint32_t col = 0; col < 300; ++col) {
        std::fseek(f, 44 + static_cast<long>(data_bytes / 600 * 2) * col + 1000, SEEK_SET);
        put_le(f, 30000, 2);
    }
    const bool written = std::fclose(f) == 0;
    return written && truncate(path.c_str(), 44 + static_cast<off_t>(data_bytes)) == 0;
}
