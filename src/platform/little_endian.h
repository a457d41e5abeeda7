// Numbers as RIFF files and the card's commands hold them: the low byte first.
#pragma once
#include <cstdint>
#include <vector>

inline uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
inline uint32_t le32(const uint8_t* p) {
    return le16(p) | uint32_t(le16(p + 2)) << 16;
}

inline void put_le16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void put_le32(uint8_t* p, uint32_t v) {
    put_le16(p, uint16_t(v));
    put_le16(p + 2, uint16_t(v >> 16));
}

inline void append_le16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void append_le32(std::vector<uint8_t>& b, uint32_t v) {
    append_le16(b, uint16_t(v));
    append_le16(b, uint16_t(v >> 16));
}
