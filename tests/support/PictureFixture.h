#pragma once

// Picture files for the tests, spelled out byte by byte: JPEG segments, EXIF
// data, and PNG pictures of four one-colour quadrants.

#include "tests/support/PngFixture.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tessaro::test {

// A picture of four quadrants, each of one pixel's samples, side pixels
// across and up (even).
inline std::vector<uint16_t> quadrants(int side, const std::array<std::vector<uint16_t>, 4>& tlTrBlBr)
{
    std::vector<uint16_t> samples;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const auto& pixel = tlTrBlBr[static_cast<size_t>((y < side / 2 ? 0 : 2) + (x < side / 2 ? 0 : 1))];
            samples.insert(samples.end(), pixel.begin(), pixel.end());
        }
    }
    return samples;
}

inline PngSpec quadrantPng(int colorType, int depth, int side, const std::array<std::vector<uint16_t>, 4>& tlTrBlBr)
{
    PngSpec s;
    s.colorType = colorType;
    s.depth = depth;
    s.width = side;
    s.height = side;
    s.samples = quadrants(side, tlTrBlBr);
    return s;
}

// A JPEG marker segment: marker, length, payload.
inline std::string jpegSegment(int marker, const std::string& payload)
{
    const size_t length = payload.size() + 2;
    return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8), static_cast<char>(length)}
        + payload;
}

// EXIF data (the TIFF structure) whose first directory holds the
// orientation, the resolution unit and both resolutions (rationals after
// the directory), in Intel or Motorola byte order.
inline std::string exifTiff(bool intel, int orientation, int unit, uint32_t x, uint32_t y)
{
    auto u16 = [&](uint32_t v) {
        return intel ? std::string{static_cast<char>(v), static_cast<char>(v >> 8)}
                     : std::string{static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    auto u32 = [&](uint32_t v) { return intel ? u16(v & 0xFFFF) + u16(v >> 16) : u16(v >> 16) + u16(v & 0xFFFF); };
    auto entry = [&](uint32_t tag, uint32_t type, uint32_t value) {
        return u16(tag) + u16(type) + u32(1) + (type == 3 ? u16(value) + u16(0) : u32(value));
    };
    const uint32_t rationals = 8 + 2 + 4 * 12 + 4;
    return std::string(intel ? "II" : "MM") + u16(42) + u32(8) + u16(4)
        + entry(0x0112, 3, static_cast<uint32_t>(orientation)) + entry(0x011A, 5, rationals)
        + entry(0x011B, 5, rationals + 8) + entry(0x0128, 3, static_cast<uint32_t>(unit)) + u32(0) + u32(x) + u32(1)
        + u32(y) + u32(1);
}

// A JPEG's APP1 segment of EXIF data.
inline std::string exifSegment(const std::string& tiff)
{
    return jpegSegment(0xE1, std::string("Exif\0\0", 6) + tiff);
}
} // namespace tessaro::test
