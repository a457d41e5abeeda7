/*
 * Builds WAV files as byte vectors and moves such vectors to and from disk. For files of any
 * chunks, format bodies and sample bytes go through chunk(), and riff() joins the results; a
 * caller can change stated_size in between, since riff() writes it as it stands. Plain PCM files
 * take their header from wav_header, or go through WavWriter and WavReader.
 */
#include "support/wav_files.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>

#include "host/audio/wav_file.h"
#include "platform/little_endian.h"

using Bytes = std::vector<uint8_t>;

void append_tag(Bytes& b, const char* tag) {
    b.insert(b.end(), tag, tag + 4);
}

Chunk chunk(const std::string& id, const Bytes& body) {
    return {id, body, static_cast<uint32_t>(body.size())};
}

Bytes riff(const std::vector<Chunk>& chunks, const char* form) {
    Bytes b(12);
    std::memcpy(b.data(), "RIFF", 4);
    std::memcpy(b.data() + 8, form, 4);
    for (const Chunk& c : chunks) {
        b.insert(b.end(), c.id.begin(), c.id.end());
        append_le32(b, c.stated_size);
        b.insert(b.end(), c.body.begin(), c.body.end());
        // The pad byte goes by the real body, not by the stated size, and is not counted in it: a
        // body of 3 bytes from chunk() states 3 and takes up 4.
        if (c.body.size() & 1) b.push_back(0);
    }
    // Filled in last, once the total is known. It leaves out the first 8 bytes, the tag and this
    // size itself.
    put_le32(b.data() + 4, static_cast<uint32_t>(b.size() - 8));
    return b;
}

Bytes fmt_body(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    Bytes b;
    append_le16(b, tag);
    append_le16(b, channels);
    append_le32(b, rate);
    // Bytes per frame: 2 channels of 16 bits give 4.
    const uint32_t align = channels * bits / 8u;
    append_le32(b, rate * align);
    append_le16(b, static_cast<uint16_t>(align));
    append_le16(b, bits);
    return b;
}

Bytes pcm_fmt(uint16_t channels, uint32_t rate, uint16_t bits) {
    return fmt_body(1, channels, rate, bits);
}

Bytes extensible_body(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t subformat) {
    // 0000xxxx-0000-0010-8000-00AA00389B71, as it is stored, with the tag in front.
    static const uint8_t guid_tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                          0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    Bytes b = fmt_body(0xFFFE, channels, rate, bits);
    // Counts what follows this field: 2 for the valid bits, 4 for the mask, 2 for the tag and 14
    // for the GUID's tail.
    append_le16(b, 22);   // extension size
    append_le16(b, bits); // valid bits
    append_le32(b, 0x3);  // speaker mask
    append_le16(b, subformat);
    b.insert(b.end(), guid_tail, guid_tail + sizeof guid_tail);
    return b;
}

Bytes pattern(size_t n) {
    Bytes b(n);
    // The step is odd, so the values repeat only after 256 bytes.
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 37 + 11);
    return b;
}

Bytes samples16(const std::vector<int16_t>& values) {
    Bytes b;
    for (int16_t v : values) append_le16(b, static_cast<uint16_t>(v));
    return b;
}

Bytes wav_bytes(uint16_t channels, uint16_t bits, uint32_t rate_hz, const Bytes& data) {
    const auto header = wav_header({channels, bits, rate_hz}, static_cast<uint32_t>(data.size()));
    Bytes out(header.size() + data.size());
    std::copy(header.begin(), header.end(), out.begin());
    std::copy(data.begin(), data.end(), out.begin() + std::ptrdiff_t(header.size()));
    return out;
}

bool write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

Bytes read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

bool write_wav8(const std::string& path, uint32_t rate_hz, const Bytes& samples) {
    WavWriter wav;
    return wav.open(path.c_str(), {1, 8, rate_hz}) && wav.write(samples.data(), samples.size()) &&
           wav.close();
}

Bytes wav_data(const std::string& path) {
    WavReader wav;
    // Unlike the writer's open, this one gives a true value on failure.
    if (wav.open(path.c_str())) return {};
    Bytes data(size_t(wav.frames_left()) * wav.format().frame_bytes());
    // read counts in frames, so a short read shrinks the data to what came.
    data.resize(size_t(wav.read(data.data(), wav.frames_left())) * wav.format().frame_bytes());
    return data;
}
