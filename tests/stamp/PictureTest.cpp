// What placement learns of a picture: its resolution and orientation.

#include "picture/JpegReader.h"
#include "reader/InputFile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

using namespace tessaro;
using namespace tessaro::test;

// Resolution and orientation, as placement gets them: a JPEG's JFIF density
// or else its EXIF resolution, and its EXIF orientation.
TEST(Picture, ResolutionAndOrientationAreRead)
{
    auto segment = [](int marker, const std::string& payload) {
        const size_t length = payload.size() + 2;
        return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8), static_cast<char>(length)}
            + payload;
    };
    auto jfif = [&](int unit, int x, int y) {
        return segment(0xE0, std::string("JFIF\0\1\2", 7) + static_cast<char>(unit) + static_cast<char>(x >> 8)
                                 + static_cast<char>(x) + static_cast<char>(y >> 8) + static_cast<char>(y) + std::string(2, '\0'));
    };
    // An EXIF segment's payload whose first directory holds the orientation, the
    // resolution unit and both resolutions (rationals after the directory).
    auto exif = [&](bool intel, int orientation, int unit, uint32_t x, uint32_t y) {
        auto u16 = [&](uint32_t v) {
            return intel ? std::string{static_cast<char>(v), static_cast<char>(v >> 8)}
                         : std::string{static_cast<char>(v >> 8), static_cast<char>(v)};
        };
        auto u32 = [&](uint32_t v) { return intel ? u16(v & 0xFFFF) + u16(v >> 16) : u16(v >> 16) + u16(v & 0xFFFF); };
        auto entry = [&](uint32_t tag, uint32_t type, uint32_t value) {
            return u16(tag) + u16(type) + u32(1) + (type == 3 ? u16(value) + u16(0) : u32(value));
        };
        const uint32_t rationals = 8 + 2 + 4 * 12 + 4;
        std::string tiff = std::string(intel ? "II" : "MM") + u16(42) + u32(8) + u16(4) + entry(0x0112, 3, orientation)
            + entry(0x011A, 5, rationals) + entry(0x011B, 5, rationals + 8) + entry(0x0128, 3, unit) + u32(0)
            + u32(x) + u32(1) + u32(y) + u32(1);
        return std::string("Exif\0\0", 6) + tiff;
    };
    auto app1 = [&](const std::string& payload) { return segment(0xE1, payload); };

    TempDir dir;
    const std::string frame = segment(0xC0, std::string("\x08\x00\x08\x00\x10\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00", 15));
    const std::string scan = segment(0xDA, std::string("\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00", 10));
    struct Case {
        const char* name;
        std::string segments;
        double dpiX, dpiY;
        int orientation;
    };
    const Case cases[] = {
        {"JFIF in inches", jfif(1, 300, 150), 300, 150, 1},
        {"JFIF in centimetres", jfif(2, 100, 100), 254, 254, 1},
        {"JFIF aspect ratio only, EXIF resolution", jfif(0, 1, 1) + app1(exif(true, 6, 2, 72, 96)), 72, 96, 6},
        {"JFIF density wins over EXIF", jfif(1, 300, 300) + app1(exif(false, 8, 2, 72, 72)), 300, 300, 8},
        {"EXIF big-endian in centimetres", app1(exif(false, 3, 3, 100, 50)), 254, 127, 3},
        {"EXIF without a unit for its resolution", app1(exif(true, 2, 1, 300, 300)), 0, 0, 2},
        {"EXIF orientation out of range", app1(exif(true, 9, 2, 300, 300)), 300, 300, 1},
        {"EXIF cut inside its directory", app1(exif(true, 5, 2, 300, 300).substr(0, 30)), 0, 0, 5},
        {"neither", "", 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = CInputFile::open(dir.write("p.jpg", "\xFF\xD8" + c.segments + frame + scan + "\xFF\xD9"));
        const std::optional<JpegInfo> info = readJpegInfo(*file);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->width, 16);
        EXPECT_NEAR(info->dpiX, c.dpiX, 1e-9);
        EXPECT_NEAR(info->dpiY, c.dpiY, 1e-9);
        EXPECT_EQ(info->orientation, c.orientation);
    }
}
