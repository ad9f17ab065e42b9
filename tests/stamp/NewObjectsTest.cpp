// The two objects every output gains: the transparency state and the image.

#include "reader/InputFile.h"
#include "stamp/ImageWriter.h"
#include "tests/stamp/StampTestSupport.h"

using namespace tessaro;
using namespace tessaro::test;

namespace {

std::string segment(int marker, const std::string& payload)
{
    const size_t length = payload.size() + 2;
    return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)}
        + payload;
}

std::string frame(int marker, int height, int width, int components, int precision = 8)
{
    std::string payload{static_cast<char>(precision), static_cast<char>(height >> 8), static_cast<char>(height & 0xFF),
                        static_cast<char>(width >> 8), static_cast<char>(width & 0xFF), static_cast<char>(components)};
    for (int i = 0; i < components; ++i) payload += std::string{static_cast<char>(i + 1), '\x11', '\x00'};
    return segment(marker, payload);
}

const std::string kSoi = "\xFF\xD8";
const std::string kApp0 = segment(0xE0, std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14));
const std::string kDqt = segment(0xDB, std::string(65, '\1'));
const std::string kDht = segment(0xC4, std::string(20, '\0'));
const std::string kAdobe = segment(0xEE, std::string("Adobe\0\144\0\0\0\0\2", 12));

// The picture libjpeg writes, without its Adobe segment.
std::string withoutApp14(std::string jpeg)
{
    const size_t at = jpeg.find("\xFF\xEE");
    const size_t length = (static_cast<unsigned char>(jpeg[at + 2]) << 8) | static_cast<unsigned char>(jpeg[at + 3]);
    return jpeg.erase(at, length + 2);
}

std::optional<JpegInfo> infoOf(const std::string& bytes)
{
    TempDir dir;
    const auto file = CInputFile::open(dir.write("p.jpg", bytes));
    return readJpegInfo(*file);
}

} // namespace

TEST(NewObjects, TransparencyStateCarriesTheOpacityAsFillAlpha)
{
    const std::pair<int, const char*> cases[] = {
        {100, "1.00"}, {50, "0.50"}, {7, "0.07"}, {0, "0.00"}, {33, "0.33"},
        // Beyond 0 to 1 an alpha means nothing to readers: clamped.
        {150, "1.00"}, {-10, "0.00"}};
    for (const auto& [opacity, alpha] : cases) {
        EXPECT_EQ(makeExtGStateObject(static_cast<float>(opacity)),
                  std::string(" 0 obj<</Type/ExtGState/ca ") + alpha + ">>\nendobj\n")
            << opacity;
    }
}

TEST(NewObjects, FrameHeaderGivesSizeComponentsAndAdobeMarker)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<JpegInfo> expected;
    };
    const std::string eoi = "\xFF\xD9";
    const Case cases[] = {
        {"baseline after APP0, DQT and DHT", kSoi + kApp0 + kDqt + kDht + frame(0xC0, 480, 640, 3), JpegInfo{640, 480, 3, false}},
        {"progressive gray", kSoi + kApp0 + frame(0xC2, 50, 100, 1), JpegInfo{100, 50, 1, false}},
        {"fill bytes before a marker", kSoi + "\xFF\xFF\xFF" + kDqt.substr(1) + frame(0xC1, 2, 3, 3), JpegInfo{3, 2, 3, false}},
        {"Adobe CMYK", kSoi + kAdobe + frame(0xC0, 8, 16, 4), JpegInfo{16, 8, 4, true}},
        {"APP14 of someone else", kSoi + segment(0xEE, "Other thing") + frame(0xC0, 8, 16, 4), JpegInfo{16, 8, 4, false}},
        {"APP14 too short to say", kSoi + segment(0xEE, "Ado") + frame(0xC0, 8, 16, 4), JpegInfo{16, 8, 4, false}},
        {"JPG and DAC markers carry lengths; an arithmetic-coded frame", kSoi + segment(0xC8, "xx") + segment(0xCC, "yy")
         + frame(0xCF, 1, 1, 3), JpegInfo{1, 1, 3, false, 8, true}},
        {"12-bit samples", kSoi + frame(0xC1, 2, 3, 1, 12), JpegInfo{3, 2, 1, false, 12, false}},
        {"not a JPEG", "GIF89a" + frame(0xC0, 8, 16, 3), std::nullopt},
        {"scan before any frame", kSoi + kDqt + segment(0xDA, "scan") + frame(0xC0, 8, 16, 3), std::nullopt},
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
TEST(NewObjects, TheEndMarkerIsFoundPastTheScans)
{
    const std::string head = kSoi + kDqt + frame(0xC2, 8, 8, 1);
    const std::string scan = segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6));
    const std::string data = std::string("\x12\xFF\x00\x34\xFF\xD0\x56\xFF\xFF\xD1\x78", 11);
    const std::string eoi = "\xFF\xD9";
    const std::string thumbnail = segment(0xE1, "Exif" + std::string(2, '\0') + eoi);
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
        ASSERT_TRUE(info.has_value());
        EXPECT_TRUE(info->hasScan);
        EXPECT_EQ(info->hasEnd, c.hasEnd);
    }
}

// The image object whole: its dictionary, the picture's bytes unchanged,
// and a colour space that follows the picture.
TEST(NewObjects, ImageObjectEmbedsThePictureWithItsOwnColourSpace)
{
    struct Case {
        const char* name;
        std::string jpeg;
        const char* colourSpace;
    };
    const Case cases[] = {
        {"gray", makeJpeg(16, 8, 1, {128}), "/ColorSpace/DeviceGray"},
        {"RGB", makeJpeg(16, 8, 3, {255, 0, 0}), "/ColorSpace/DeviceRGB"},
        {"Adobe CMYK, stored inverted", makeJpeg(16, 8, 4, {255, 0, 0, 255}),
         "/ColorSpace/DeviceCMYK/Decode[1 0 1 0 1 0 1 0]"},
        {"CMYK without the Adobe marker", withoutApp14(makeJpeg(16, 8, 4, {255, 0, 0, 255})), "/ColorSpace/DeviceCMYK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = runStamp(pagesFixture({"<< /Type /Page /Parent 2 0 R >>"}), {}, c.jpeg);
        ASSERT_EQ(run->error, "");
        const std::string expected = std::to_string(run->imageNum) + " 0 obj<</Subtype/Image/Length "
            + std::to_string(c.jpeg.size()) + "/Filter/DCTDecode/Name/X/BitsPerComponent 8" + c.colourSpace
            + "/Width 16/Height 8/Type/XObject>>stream\n" + c.jpeg + "\nendstream\nendobj\n";
        EXPECT_EQ(run->out.object(run->imageNum), expected);
    }
}

// -1 stands for the picture's pixel size, 0 for the other side's length at
// the picture's aspect ratio; anything else is drawn as given.
TEST(NewObjects, DrawnSizeDefaultsToThePicturesPixels)
{
    const std::tuple<int, int, const char*> cases[] = {
        {-1, -1, "\n16 0 0 8 0 0 cm\n"}, {0, -2, "\n4 0 0 -2 0 0 cm\n"}, {100, -1, "\n100 0 0 8 0 0 cm\n"}};
    for (const auto& [width, height, expected] : cases) {
        const auto run = runStamp(pagesFixture({"<< /Type /Page /Parent 2 0 R >>"}), [&](CStampJob& job) {
            job.width = width;
            job.height = height;
        });
        ASSERT_EQ(run->error, "");
        EXPECT_NE(run->out.object(run->stampStream()).find(expected), std::string::npos) << width << " " << height;
    }
}
