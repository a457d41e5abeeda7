#include "support/wav_files.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put_tag(std::vector<uint8_t>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

uint32_t get32(const std::vector<uint8_t>& in, size_t at) {
    return in[at] | in[at + 1] << 8 | in[at + 2] << 16 | uint32_t{in[at + 3]} << 24;
}

} // namespace

void write_wav8(const std::string& path, uint32_t rate_hz, const std::vector<uint8_t>& samples) {
    std::vector<uint8_t> out;
    const auto n = static_cast<uint32_t>(samples.size());
    put_tag(out, "RIFF");
    put32(out, 36 + n);
    put_tag(out, "WAVE");
    put_tag(out, "fmt ");
    put32(out, 16);
    put16(out, 1);
    put16(out, 1);
    put32(out, rate_hz);
    put32(out, rate_hz);
    put16(out, 1);
    put16(out, 8);
    put_tag(out, "data");
    put32(out, n);
    out.insert(out.end(), samples.begin(), samples.end());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

std::vector<uint8_t> wav_data(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> in{std::istreambuf_iterator<char>(file), {}};
    for (size_t at = 12; at + 8 <= in.size();) {
        const uint32_t size = get32(in, at + 4);
        if (std::memcmp(&in[at], "data", 4) == 0) {
            const size_t end = std::min(in.size(), at + 8 + size);
            return {in.begin() + static_cast<long>(at + 8), in.begin() + static_cast<long>(end)};
        }
        at += 8 + size + (size & 1);
    }
    return {};
}
