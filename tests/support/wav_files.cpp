#include "support/wav_files.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/little_endian.h"

namespace {

// Writes into the 44-byte header, advancing the cursor.
void put16(uint8_t*& at, uint16_t v) {
    put_le16(at, v);
    at += 2;
}
void put32(uint8_t*& at, uint32_t v) {
    put_le32(at, v);
    at += 4;
}
void put_tag(uint8_t*& at, const char* tag) {
    for (int i = 0; i < 4; ++i) *at++ = static_cast<uint8_t>(tag[i]);
}

} // namespace

void append_tag(std::vector<uint8_t>& b, const char* tag) {
    b.insert(b.end(), tag, tag + 4);
}

std::vector<uint8_t> wav_bytes(uint16_t channels, uint16_t bits, uint32_t rate_hz,
                               const std::vector<uint8_t>& data) {
    const auto n = static_cast<uint32_t>(data.size());
    const uint32_t frame_bytes = channels * bits / 8u;
    // Sized once and filled in place: growing a vector here trips GCC 12's bounds warnings.
    std::vector<uint8_t> out(44 + data.size());
    uint8_t* at = out.data();
    put_tag(at, "RIFF");
    put32(at, 36 + n);
    put_tag(at, "WAVE");
    put_tag(at, "fmt ");
    put32(at, 16);
    put16(at, 1); // PCM
    put16(at, channels);
    put32(at, rate_hz);
    put32(at, rate_hz * frame_bytes);
    put16(at, uint16_t(frame_bytes));
    put16(at, bits);
    put_tag(at, "data");
    put32(at, n);
    if (n > 0) std::memcpy(at, data.data(), n);
    return out;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

void write_wav8(const std::string& path, uint32_t rate_hz, const std::vector<uint8_t>& samples) {
    write_file(path, wav_bytes(1, 8, rate_hz, samples));
}

std::vector<uint8_t> wav_data(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> in{std::istreambuf_iterator<char>(file), {}};
    for (size_t at = 12; at + 8 <= in.size();) {
        const uint32_t size = le32(&in[at + 4]);
        if (std::memcmp(&in[at], "data", 4) == 0) {
            const size_t end = std::min(in.size(), at + 8 + size);
            return {in.begin() + static_cast<long>(at + 8), in.begin() + static_cast<long>(end)};
        }
        at += 8 + size + (size & 1);
    }
    return {};
}
