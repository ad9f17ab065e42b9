// The two objects every output gains: the transparency state and the image.

#include "reader/InputFile.h"
#include "stamp/ImageWriter.h"
#include "tests/stamp/StampTestSupport.h"

using namespace tessaro;
using namespace tessaro::test;

namespace {

// The picture libjpeg writes, without its Adobe segment.
std::string withoutApp14(std::string jpeg)
{
    // The picture must hold an APP14 segment, since the position found is used as it is. The
    // four-component picture below is the one passed in.
    const size_t at = jpeg.find("\xFF\xEE");
    const size_t length = (static_cast<unsigned char>(jpeg[at + 2]) << 8) | static_cast<unsigned char>(jpeg[at + 3]);
    // The stated length leaves out the two marker bytes, hence the 2 added to remove the whole
    // segment.
    return jpeg.erase(at, length + 2);
}

} // namespace

TEST(NewObjects, TransparencyStateCarriesTheOpacityAsFillAlpha)
{
    // The state is made without its object number, so the expected text starts at " 0 obj".
    // Opacity is a percentage and alpha has two decimals: 7 becomes 0.07.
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

// The image object whole: its dictionary, the picture's bytes unchanged,
// and a colour space that follows the picture.
TEST(NewObjects, ImageObjectEmbedsThePictureWithItsOwnColourSpace)
{
    struct Case {
        const char* name;
        std::string jpeg;
        const char* colourSpace;
    };
    // The last two pictures differ only in the APP14 segment, so the /Decode array, which turns
    // each of the four channels round, must depend on that marker and not on the component count.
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
        // The stated length is that of the JPEG file alone; the line break before "endstream" is
        // not counted in it.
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
            job.options.width = width;
            job.options.height = height;
        });
        ASSERT_EQ(run->error, "");
        EXPECT_NE(run->out.object(run->stampStream()).find(expected), std::string::npos) << width << " " << height;
    }
}
