// What the picture readers learn of a file: a JPEG's frame header, and the
// resolution and orientation of JPEG and PNG pictures that placement uses.

#include "picture/JpegReader.h"
#include "picture/PngReader.h"
#include "reader/InputFile.h"
#include "tests/support/PictureFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// Takes height before width, the order of the header's own bytes, while JpegInfo lists width
// first: frame(0xC0, 480, 640, 3) must read back as JpegInfo{640, 480, 3, false}. Swapping them
// here would turn every expected size around.
std::string frame(int marker, int height, int width, int components, int precision = 8)
{
    // Sizes go in as two bytes, high byte first: 480 becomes 0x01 0xE0. The casts are needed
    // because a braced list does not narrow int to char by itself.
    std::string payload{static_cast<char>(precision), static_cast<char>(height >> 8), static_cast<char>(height & 0xFF),
                        static_cast<char>(width >> 8), static_cast<char>(width & 0xFF), static_cast<char>(components)};
    // Three bytes for each component: its number from 1, sampling 1x1, and table 0. The braced
    // list keeps the final zero byte, which a plain literal would lose. Three components make a
    // payload of 6 + 9 = 15 bytes.
    for (int i = 0; i < components; ++i) payload += std::string{static_cast<char>(i + 1), '\x11', '\x00'};
    return jpegSegment(marker, payload);
}

const std::string kSoi = "\xFF\xD8";
// The length is spelled out because the payload holds zero bytes; built from the bare literal the
// string would stop after "JFIF".
const std::string kApp0 = jpegSegment(0xE0, std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14));
const std::string kDqt = jpegSegment(0xDB, std::string(65, '\1'));
const std::string kDht = jpegSegment(0xC4, std::string(20, '\0'));
// The octal \144 is one byte, 100, so the twelve bytes are the five letters, three two-byte fields
// and the final transform byte, 2.
const std::string kAdobe = jpegSegment(0xEE, std::string("Adobe\0\144\0\0\0\0\2", 12));

// Goes through a real file, since readJpegInfo takes an opened CInputFile and not bytes. The file
// object is declared after the directory and so is destroyed before it.
std::optional<JpegInfo> infoOf(const std::string& bytes)
{
    TempDir dir;
    const auto file = CInputFile::open(dir.write("p.jpg", bytes));
    return readJpegInfo(*file);
}

} // namespace

TEST(JpegReader, FrameHeaderGivesSizeComponentsAndAdobeMarker)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<JpegInfo> expected;
    };
    const std::string eoi = "\xFF\xD9";
    // The fill case drops the segment's own 0xFF with substr(1) and puts three in its place. 0xC8
    // and 0xCC lie among the frame markers' numbers but are no frames, so their two-byte payloads
    // must be stepped over. A segment's length counts its own two bytes, which makes 1 impossible.
    // Seven bytes of a frame segment reach through the height and stop before the width.
    const Case cases[] = {
        {"baseline after APP0, DQT and DHT", kSoi + kApp0 + kDqt + kDht + frame(0xC0, 480, 640, 3), JpegInfo{640, 480, 3, false}},
        {"progressive gray", kSoi + kApp0 + frame(0xC2, 50, 100, 1), JpegInfo{100, 50, 1, false}},
        {"fill bytes before a marker", kSoi + "\xFF\xFF\xFF" + kDqt.substr(1) + frame(0xC1, 2, 3, 3), JpegInfo{3, 2, 3, false}},
        {"Adobe CMYK", kSoi + kAdobe + frame(0xC0, 8, 16, 4), JpegInfo{16, 8, 4, true}},
        {"APP14 of someone else", kSoi + jpegSegment(0xEE, "Other thing") + frame(0xC0, 8, 16, 4), JpegInfo{16, 8, 4, false}},
        {"APP14 too short to say", kSoi + jpegSegment(0xEE, "Ado") + frame(0xC0, 8, 16, 4), JpegInfo{16, 8, 4, false}},
        {"JPG and DAC markers carry lengths; an arithmetic-coded frame", kSoi + jpegSegment(0xC8, "xx") + jpegSegment(0xCC, "yy")
         + frame(0xCF, 1, 1, 3), JpegInfo{1, 1, 3, false, 8, true}},
        {"12-bit samples", kSoi + frame(0xC1, 2, 3, 1, 12), JpegInfo{3, 2, 1, false, 12, false}},
        {"not a JPEG", "GIF89a" + frame(0xC0, 8, 16, 3), std::nullopt},
        {"scan before any frame", kSoi + kDqt + jpegSegment(0xDA, "scan") + frame(0xC0, 8, 16, 3), std::nullopt},
        {"end of image before any frame", kSoi + eoi, std::nullopt},
        {"byte between segments", kSoi + kDqt + "x" + frame(0xC0, 8, 16, 3), std::nullopt},
        {"cut inside a segment", kSoi + kDqt.substr(0, 30), std::nullopt},
        {"cut inside the frame header", kSoi + frame(0xC0, 8, 16, 3).substr(0, 7), std::nullopt},
        {"segment length below 2", kSoi + std::string("\xFF\xE1\x00\x01", 4) + frame(0xC0, 8, 16, 3), std::nullopt},
        {"empty file", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<JpegInfo> info = infoOf(c.bytes);
        // Ends the test on a mismatch, so past it both values are present or both absent, and the
        // one check of info below also covers reading c.expected.
        ASSERT_EQ(info.has_value(), c.expected.has_value());
        if (!info) continue;
        EXPECT_EQ(info->width, c.expected->width);
        EXPECT_EQ(info->height, c.expected->height);
        EXPECT_EQ(info->components, c.expected->components);
        EXPECT_EQ(info->adobe, c.expected->adobe);
        EXPECT_EQ(info->precision, c.expected->precision);
        EXPECT_EQ(info->arithmetic, c.expected->arithmetic);
    }
}

// The end-of-image marker is found past the scans' data, which may hold
// stuffed zeros, restarts and fill, and past the tables and further scans of
// a progressive picture; a marker inside a segment (an EXIF thumbnail's)
// is no end.
TEST(JpegReader, TheEndMarkerIsFoundPastTheScans)
{
    const std::string head = kSoi + kDqt + frame(0xC2, 8, 8, 1);
    const std::string scan = jpegSegment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6));
    // No byte pair here ends the scan: FF 00 is a stuffed 0xFF, FF D0 a restart, and FF FF D1 a
    // restart after a fill byte. The first 5 bytes, and the first 2, each stop on a 0xFF whose
    // second byte is gone.
    const std::string data = std::string("\x12\xFF\x00\x34\xFF\xD0\x56\xFF\xFF\xD1\x78", 11);
    const std::string eoi = "\xFF\xD9";
    // The two zeros are added as a counted string because a literal would end at the first one.
    // The FF D9 after them lies within the segment's length.
    const std::string thumbnail = jpegSegment(0xE1, "Exif" + std::string(2, '\0') + eoi);
    const struct {
        const char* name;
        std::string bytes;
        bool hasEnd;
    } cases[] = {
        {"one scan", head + scan + data + eoi, true},
        {"bytes after the end", head + scan + data + eoi + "trailing", true},
        {"a table and a second scan", head + scan + data + kDht + scan + data + eoi, true},
        {"cut in the data", head + scan + data.substr(0, 5), false},
        {"cut after a 0xFF", head + scan + data.substr(0, 2), false},
        {"cut in the second scan's header", head + scan + data + kDht + scan.substr(0, 5), false},
        {"only a thumbnail's end before the frame", kSoi + thumbnail + kDqt + frame(0xC2, 8, 8, 1) + scan + data,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<JpegInfo> info = infoOf(c.bytes);
        // A missing end marker does not make the picture unreadable: the info is still given, and
        // only hasEnd tells the difference.
        ASSERT_TRUE(info.has_value());
        EXPECT_TRUE(info->hasScan);
        EXPECT_EQ(info->hasEnd, c.hasEnd);
    }
}

// Resolution and orientation, as placement gets them: from a PNG's pHYs and
// eXIf, a JPEG's JFIF density or else its EXIF resolution, and its EXIF orientation.
TEST(PictureInfo, ResolutionAndOrientationAreRead)
{
    // Unit 1 means dots per inch, 2 dots per centimetre, and 0 only a ratio. Densities are stored
    // high byte first, so 300 becomes 0x01 0x2C; the last two zeros say there is no thumbnail.
    auto jfif = [&](int unit, int x, int y) {
        return jpegSegment(0xE0, std::string("JFIF\0\1\2", 7) + static_cast<char>(unit) + static_cast<char>(x >> 8)
                                     + static_cast<char>(x) + static_cast<char>(y >> 8) + static_cast<char>(y)
                                     + std::string(2, '\0'));
    };

    TempDir dir;
    PngSpec metres = quadrantPng(0, 8, 2, {{{1}, {2}, {3}, {4}}});
    metres.pixelsPerMetre = std::array<uint32_t, 2>{11811, 5906};  // 300 and 150 dpi
    PngSpec none = metres;
    none.pixelsPerMetre.reset();
    // Copied from the picture without pHYs, so the 300 by 300 in its EXIF is the only resolution
    // it has. The expected 0 by 0 shows that a PNG's EXIF gives the orientation alone.
    PngSpec turned = none;
    turned.exif = exifTiff(false, 6, 2, 300, 300);
    struct PngCase {
        PngSpec png;
        double dpiX, dpiY;
        int orientation;
    };
    // Whole pixels per metre do not come back as round figures: 11811 * 0.0254 = 299.9994 and 5906
    // * 0.0254 = 150.0124. A resolution of 0 means none was given, and orientation 1 is the
    // default.
    const PngCase pngs[] = {{metres, 299.9994, 150.0124, 1}, {none, 0, 0, 1}, {turned, 0, 0, 6}};
    for (const PngCase& c : pngs) {
        const auto file = CInputFile::open(dir.write("p.png", makePng(c.png)));
        const PngPicture picture = readPng(*file);
        EXPECT_EQ(picture.info.width, 2);
        EXPECT_NEAR(picture.info.dpiX, c.dpiX, 0.001);
        EXPECT_NEAR(picture.info.dpiY, c.dpiY, 0.001);
        EXPECT_EQ(picture.info.orientation, c.orientation);
    }

    // Hides the helper function of the same name for the rest of this test. The bytes give 8-bit
    // samples, height 8, width 16 and three components.
    const std::string frame =
        jpegSegment(0xC0, std::string("\x08\x00\x08\x00\x10\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00", 15));
    const std::string scan = jpegSegment(0xDA, std::string("\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00", 10));
    struct Case {
        const char* name;
        std::string segments;
        double dpiX, dpiY;
        int orientation;
    };
    // Centimetre values are multiplied by 2.54, so 100 gives 254 and 50 gives 127. Resolution and
    // orientation are settled separately: a JFIF density beats the EXIF one while the orientation
    // 8 still counts, and an orientation of 9, outside 1 to 8, falls back to 1 without losing the
    // 300 dpi. The first 24 bytes of the cut EXIF still hold the orientation but no usable
    // resolution.
    const Case cases[] = {
        {"JFIF in inches", jfif(1, 300, 150), 300, 150, 1},
        {"JFIF in centimetres", jfif(2, 100, 100), 254, 254, 1},
        {"JFIF aspect ratio only, EXIF resolution", jfif(0, 1, 1) + exifSegment(exifTiff(true, 6, 2, 72, 96)), 72, 96, 6},
        {"JFIF density wins over EXIF", jfif(1, 300, 300) + exifSegment(exifTiff(false, 8, 2, 72, 72)), 300, 300, 8},
        {"EXIF big-endian in centimetres", exifSegment(exifTiff(false, 3, 3, 100, 50)), 254, 127, 3},
        {"EXIF without a unit for its resolution", exifSegment(exifTiff(true, 2, 1, 300, 300)), 0, 0, 2},
        {"EXIF orientation out of range", exifSegment(exifTiff(true, 9, 2, 300, 300)), 300, 300, 1},
        {"EXIF cut inside its directory", exifSegment(exifTiff(true, 5, 2, 300, 300).substr(0, 24)), 0, 0, 5},
        {"neither", "", 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The segments under test go between the start marker and the frame. The same name is
        // written anew each round, after the previous round's file object is gone.
        const auto file = CInputFile::open(dir.write("p.jpg", "\xFF\xD8" + c.segments + frame + scan + "\xFF\xD9"));
        const std::optional<JpegInfo> info = readJpegInfo(*file);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->width, 16);
        EXPECT_NEAR(info->dpiX, c.dpiX, 1e-9);
        EXPECT_NEAR(info->dpiY, c.dpiY, 1e-9);
        EXPECT_EQ(info->orientation, c.orientation);
    }
}
