// Each kind of placement as a reader draws it: the picture's rectangle in a
// render with pdftoppm, for the vertical alignment, the size from one side
// or from the resolution, the stamp under the content, and the picture's
// orientation.

#include "stamp/StampPlacement.h"
#include "tests/stamp/StampTestSupport.h"

#include <array>
#include <cstdlib>
#include <optional>
#include <ostream>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// Pixels of a render, right and bottom edges excluded.
struct PixelRect {
    int x0, y0, x1, y1;
};

std::ostream& operator<<(std::ostream& out, const PixelRect& r)
{
    return out << "[" << r.x0 << " " << r.y0 << " " << r.x1 << " " << r.y1 << "]";
}

bool red(const uint8_t* p)
{
    return p[0] > 200 && p[1] < 70 && p[2] < 70;
}

// The smallest rectangle holding every red pixel; nothing when none is red.
std::optional<PixelRect> redBox(const Image& image)
{
    std::optional<PixelRect> box;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (!red(image.at(x, y))) continue;
            if (!box) box = PixelRect{x, y, x + 1, y + 1};
            box = PixelRect{std::min(box->x0, x), std::min(box->y0, y), std::max(box->x1, x + 1), std::max(box->y1, y + 1)};
        }
    }
    return box;
}

// Where a rectangle of user space (x0 y0 x1 y1) shows in a render of a
// Letter page at 72 dpi.
PixelRect onLetter(int x0, int y0, int x1, int y1)
{
    return {x0, 792 - y1, x1, 792 - y0};
}

void expectNear(const std::optional<PixelRect>& got, const PixelRect& want)
{
    ASSERT_TRUE(got.has_value()) << "no picture in the render";
    constexpr int kEdge = 1;  // an anti-aliased edge pixel may or may not count
    EXPECT_LE(std::abs(got->x0 - want.x0), kEdge) << *got << " for " << want;
    EXPECT_LE(std::abs(got->y0 - want.y0), kEdge) << *got << " for " << want;
    EXPECT_LE(std::abs(got->x1 - want.x1), kEdge) << *got << " for " << want;
    EXPECT_LE(std::abs(got->y1 - want.y1), kEdge) << *got << " for " << want;
}

// A Letter page whose content paints an opaque white rectangle over the
// left half of the page, x 0 to 306.
PdfBuilder halfWhitePage()
{
    return pagesFixture({"<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>"}, "",
                        [](PdfBuilder& pdf) { pdf.stream(4, "", "1 1 1 rg 0 0 306 792 re f\n"); });
}

} // namespace

// The job with the 16 x 8 red picture on a Letter page.
TEST(PlacementRender, SizeAlignmentAndUnderShowWhereTheSettingsSay)
{
    if (!haveTool("pdftoppm")) GTEST_SKIP() << "pdftoppm is needed for the renders";
    const struct {
        const char* name;
        Configure configure;
        PixelRect shown;
    } cases[] = {
        {"width only: the height from the aspect ratio", [](CStampJob& j) { j.options.width = 100; j.options.height = 0; },
         onLetter(20, 10, 120, 60)},
        {"height only: the width from the aspect ratio", [](CStampJob& j) { j.options.width = 0; j.options.height = 40; },
         onLetter(20, 10, 100, 50)},
        {"-1 and 0: one point per pixel, the other side to match", [](CStampJob& j) { j.options.width = 0; j.options.height = -1; },
         onLetter(20, 10, 36, 18)},
        {"valign middle, centred both ways: the middle of the page",
         [](CStampJob& j) {
             j.options.width = 100;
             j.options.height = 60;
             j.options.posh = -1;
             j.options.posv = -1;
             j.options.align = "center";
             j.options.valign = "middle";
         },
         onLetter(256, 366, 356, 426)},
        {"valign top from the top edge: the top edge 10 below it",
         [](CStampJob& j) {
             j.options.width = 100;
             j.options.height = 60;
             j.options.flipv = true;
             j.options.valign = "top";
         },
         onLetter(20, 722, 120, 782)},
        {"valign Top at posv 100: the picture hangs below the point",
         [](CStampJob& j) {
             j.options.width = 100;
             j.options.height = 60;
             j.options.posv = 100;
             j.options.valign = "Top";
         },
         onLetter(20, 40, 120, 100)},
        {"over the content: the whole picture across the white half",
         [](CStampJob& j) {
             j.options.width = 100;
             j.options.height = 60;
             j.options.posh = 256;
         },
         onLetter(256, 10, 356, 70)},
        {"under the content: the opaque white half hides the picture's left part",
         [](CStampJob& j) {
             j.options.width = 100;
             j.options.height = 60;
             j.options.posh = 256;
             j.options.under = true;
         },
         onLetter(306, 10, 356, 70)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = runStamp(halfWhitePage(), c.configure);
        ASSERT_EQ(run->error, "");
        expectNear(redBox(renderPage(run->outputPath, 1)), c.shown);
    }
}

// The settings are points on a page whose user space unit is larger
// (/UserUnit): mupdf, which honours the unit, shows the picture where and
// as large as on a page of points. The unit is the page's own; a node's
// counts for nothing, for mupdf as for the stamp.
TEST(PlacementRender, PlacedInPointsOnPagesWithAUserUnit)
{
    if (!haveTool("mutool")) GTEST_SKIP() << "mutool is needed for the renders";
    const auto sized = [](CStampJob& j) {
        j.options.width = 100;
        j.options.height = 50;
    };
    const struct {
        const char* name;
        std::string page;      // entries of the page
        std::string node;      // entries of the root node
        Configure configure;
        int pageHeight;        // in points, as rendered at 72 dpi
        PixelRect shown;
    } cases[] = {
        {"unit 2: from the lower left", "/MediaBox [0 0 306 396] /UserUnit 2", "", sized, 792,
         onLetter(20, 10, 120, 60)},
        {"unit 2: from the upper right, aligned to it", "/MediaBox [0 0 306 396] /UserUnit 2", "",
         [&](CStampJob& j) {
             sized(j);
             j.options.fliph = true;
             j.options.flipv = true;
             j.options.align = "right";
             j.options.valign = "top";
         },
         792, onLetter(492, 732, 592, 782)},
        {"unit 1.5: centred", "/MediaBox [0 0 408 528] /UserUnit 1.5", "",
         [&](CStampJob& j) {
             sized(j);
             j.options.posh = -1;
             j.options.posv = -1;
             j.options.align = "center";
             j.options.valign = "middle";
         },
         792, onLetter(256, 371, 356, 421)},
        {"unit 2 given by reference", "/MediaBox [0 0 306 396] /UserUnit 9 0 R", "", sized, 792,
         onLetter(20, 10, 120, 60)},
        {"unit 2 on the node only: not inherited", "/MediaBox [0 0 306 396]", "/UserUnit 2", sized, 396,
         {20, 396 - 60, 120, 396 - 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PdfBuilder pdf = pagesFixture({"<< /Type /Page /Parent 2 0 R " + c.page + " >>"}, c.node,
                                            [](PdfBuilder& p) { p.object(9, "2"); });
        const auto run = runStamp(pdf, c.configure);
        ASSERT_EQ(run->error, "");
        const Image render = renderPageWithMutool(run->outputPath, 1);
        ASSERT_EQ(render.height, c.pageHeight);
        expectNear(redBox(render), c.shown);
    }
}

TEST(PlacementRender, UnderTheContentOnlyTheStampStreamIsAddedAndItComesFirst)
{
    const auto run = runStamp(halfWhitePage(), [](CStampJob& j) { j.options.under = true; });
    ASSERT_EQ(run->error, "");
    EXPECT_NE(run->out.object(3).find(run->fill("/Contents[{Q} 0 R  4 0 R  ]")), std::string::npos)
        << run->out.object(3);
    const std::string stamp = run->out.object(run->opening());
    EXPECT_NE(stamp.find(run->fill("stream\nq\n/{GS} gs\n")), std::string::npos) << stamp;
    EXPECT_NE(stamp.find(run->fill("/{IM} Do\nQ\n")), std::string::npos) << stamp;
    EXPECT_EQ(run->out.xref.size(), static_cast<size_t>(run->opening() + 1)) << "one new stream for the page";
    const auto bad = runStamp(halfWhitePage(), [](CStampJob& j) { j.options.valign = "centre"; });
    EXPECT_EQ(bad.get()->error, "\nvalign must be bottom, middle or top, not 'centre'\n");
    EXPECT_FALSE(bad->outputExists);
}

namespace {

// A square page, side inches wide, of the picture alone, drawn by the
// placement's own stream: image 5 holds the stored pixels (RGB, 8 bits), 6
// the transparency state.
PdfBuilder picturePage(const PictureInfo& picture, const std::string& pixels, const StampOptions& options,
                       int inches)
{
    const CStampPlacement placement(options, "GS1", "Im1", picture);
    const auto side = static_cast<float>(72 * inches);
    const std::string object = placement.makeUnderObject({0, 0, side, side}, 0);
    const size_t from = object.find("stream\n") + 7;
    const std::string content = object.substr(from, object.find("\nendstream") - from);
    const std::string box = "/MediaBox [0 0 " + std::to_string(72 * inches) + " " + std::to_string(72 * inches) + "] ";
    return pagesFixture({"<< /Type /Page /Parent 2 0 R " + box + "/Contents 4 0 R /Resources << /XObject << /Im1 5 0 R >> "
                         "/ExtGState << /GS1 6 0 R >> >> >>"},
                        "", [&](PdfBuilder& pdf) {
                            pdf.stream(4, "", content);
                            pdf.stream(5,
                                       "/Type /XObject /Subtype /Image /Width " + std::to_string(picture.width)
                                           + " /Height " + std::to_string(picture.height)
                                           + " /ColorSpace /DeviceRGB /BitsPerComponent 8",
                                       pixels);
                            pdf.object(6, "<< /Type /ExtGState /ca 1 >>");
                        });
}

Image renderPicturePage(const PdfBuilder& pdf, int dpi)
{
    TempDir dir;
    return renderPage(dir.write("picture.pdf", pdf.bytes()), 1, dpi);
}

} // namespace

// Rendered at the picture's own resolution, the picture covers as many
// pixels as it has. The page is an inch square: as many pixels as dpi.
TEST(PlacementRender, BothSidesZeroDrawThePictureAtItsResolution)
{
    if (!haveTool("pdftoppm")) GTEST_SKIP() << "pdftoppm is needed for the renders";
    const struct {
        double dpiX, dpiY;
        int32_t orientation;
        int render;
        PixelRect shown;  // at posh 0, posv 0: from the page's lower-left corner
    } cases[] = {
        {72, 72, 1, 72, {0, 72 - 12, 30, 72}},
        {150, 150, 1, 150, {0, 150 - 12, 30, 150}},
        {300, 300, 1, 300, {0, 300 - 12, 30, 300}},
        {0, 0, 1, 72, {0, 72 - 12, 30, 72}},       // none given: 72
        {300, 150, 1, 300, {0, 300 - 24, 30, 300}}, // rows at 300, columns at 150
        {300, 150, 6, 300, {0, 300 - 30, 24, 300}}, // upright: the sides trade places
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.dpiX) + " x " + std::to_string(c.dpiY) + " dpi, orientation "
                     + std::to_string(c.orientation));
        const PictureInfo picture{30, 12, c.dpiX, c.dpiY, c.orientation};
        std::string pixels;
        for (int i = 0; i < 30 * 12; ++i) pixels += std::string("\xff\x00\x00", 3);
        StampOptions options;
        options.posh = 0;
        options.posv = 0;
        options.width = 0;
        options.height = 0;
        expectNear(redBox(renderPicturePage(picturePage(picture, pixels, options, 1), c.render)), c.shown);
    }
}

// A 3 x 2 picture of six colours, stored as a camera would for each EXIF
// orientation, is drawn upright: each colour in its own cell.
TEST(PlacementRender, EveryOrientationIsDrawnUpright)
{
    if (!haveTool("pdftoppm")) GTEST_SKIP() << "pdftoppm is needed for the renders";
    constexpr int kAcross = 3;
    constexpr int kUp = 2;
    constexpr int kCell = 40;  // points per upright pixel
    const std::array<std::array<uint8_t, 3>, kAcross * kUp> upright = {{
        {255, 0, 0}, {0, 255, 0}, {0, 0, 255},    // top row
        {255, 255, 0}, {0, 255, 255}, {255, 0, 255}, // bottom row
    }};
    for (int32_t orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        const bool sideways = orientation >= 5;
        const int w = sideways ? kUp : kAcross;  // stored
        const int h = sideways ? kAcross : kUp;
        std::string pixels;
        for (int j = 0; j < h; ++j) {
            for (int i = 0; i < w; ++i) {
                // Where the stored pixel (column i, row j) shows upright, as
                // EXIF tells where the stored first row and column belong.
                const std::array<std::array<int, 2>, 8> shownAt = {{
                    {i, j}, {w - 1 - i, j}, {w - 1 - i, h - 1 - j}, {i, h - 1 - j},
                    {j, i}, {h - 1 - j, i}, {h - 1 - j, w - 1 - i}, {j, w - 1 - i},
                }};
                const auto [x, y] = shownAt[static_cast<size_t>(orientation - 1)];
                const auto& colour = upright[static_cast<size_t>(y * kAcross + x)];
                pixels.append(colour.begin(), colour.end());
            }
        }
        StampOptions options;
        options.posh = 100;
        options.posv = 100;
        options.width = kAcross * kCell;
        options.height = kUp * kCell;
        const Image image = renderPicturePage(picturePage({w, h, 0, 0, orientation}, pixels, options, 4), 72);
        ASSERT_GT(image.width, 0);
        for (int y = 0; y < kUp; ++y) {
            for (int x = 0; x < kAcross; ++x) {
                const uint8_t* p = image.at(100 + x * kCell + kCell / 2, 288 - 100 - kUp * kCell + y * kCell + kCell / 2);
                const auto& want = upright[static_cast<size_t>(y * kAcross + x)];
                EXPECT_TRUE(std::abs(p[0] - want[0]) < 40 && std::abs(p[1] - want[1]) < 40 && std::abs(p[2] - want[2]) < 40)
                    << "cell " << x << "," << y << ": " << int{p[0]} << " " << int{p[1]} << " " << int{p[2]};
            }
        }
    }
}
