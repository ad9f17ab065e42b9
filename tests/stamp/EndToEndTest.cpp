// Stamped files as real readers see them: `qpdf --check` accepts them, and a
// render shows the picture's colour in the stamp's rectangle and the page
// unchanged everywhere else.

#include "tests/stamp/StampTestSupport.h"

#include <algorithm>
#include <array>
#include <cstdlib>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// A rectangle in the page's default user space.
struct Rect {
    double x0, y0, x1, y1;
};

struct Colour {
    int r, g, b;
};

// Where user space lands in a render at 72 dpi of a page shown through box
// and turned by rotate degrees clockwise.
Rect toPixels(const Rect& r, const Rect& box, int rotate)
{
    auto map = [&](double x, double y) -> std::array<double, 2> {
        switch (rotate) {
        case 90: return {y - box.y0, x - box.x0};
        case 180: return {box.x1 - x, y - box.y0};
        case 270: return {box.y1 - y, box.x1 - x};
        default: return {x - box.x0, box.y1 - y};
        }
    };
    const auto a = map(r.x0, r.y0);
    const auto b = map(r.x1, r.y1);
    return {std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[0], b[0]), std::max(a[1], b[1])};
}

// A light blue page with black text on it, drawn with font /F1. Its content
// leaves a scaled matrix and a green fill behind, which the stamp must not
// inherit.
constexpr const char* kPageContent =
    "0.6 0.8 1 rg 0 0 2000 2000 re f\nBT /F1 36 Tf 0 0 0 rg 150 300 Td (Hello) Tj ET\n4 0 0 4 0 0 cm 0 1 0 rg\n";

PdfBuilder fixture(const std::string& pageEntries, const std::string& rootEntries, bool inheritedResources,
                   bool compressed, const std::string& content)
{
    const std::string resources = "/Resources << /Font << /F1 5 0 R >> >>";
    const std::string root = "<< /Type /Pages /Kids [3 0 R] /Count 1 " + rootEntries
        + (inheritedResources ? " " + resources : "") + " >>";
    const std::string page = "<< /Type /Page /Parent 2 0 R /Contents 4 0 R " + (inheritedResources ? "" : resources + " ")
        + pageEntries + " >>";
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    PdfBuilder pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.stream(4, "", content);
    if (compressed) {
        pdf.objectStream(6, {{2, root}, {3, page}, {5, font}});
        pdf.xrefStream(7, "/Root 1 0 R");
    } else {
        pdf.object(2, root);
        pdf.object(3, page);
        pdf.object(5, font);
        pdf.xrefTable("/Root 1 0 R");
    }
    return pdf;
}

constexpr Colour kRed{255, 0, 0};
constexpr Rect kLetter{0, 0, 612, 792};

struct Case {
    const char* name;
    std::string pageEntries;  // those of the root node after a "|"
    Configure configure;
    Rect stamp;  // where the picture must be, in user space
    Rect shown;  // the box the render shows
    int rotate = 0;
    Colour colour = kRed;
    std::string jpeg = redJpeg();
    bool inherited = false;
    bool compressed = false;
    int tolerance = 14;  // per channel: JPEG and colour conversion
    std::string content = kPageContent;
};

void size100x60(CStampJob& job)
{
    job.options.width = 100;
    job.options.height = 60;
}

} // namespace

TEST(EndToEnd, StampedPagesPassQpdfAndShowThePictureOnlyInItsRectangle)
{
    if (!haveTool("qpdf") || !haveTool("pdftoppm")) GTEST_SKIP() << "qpdf and pdftoppm are needed for the end-to-end checks";
    const Case cases[] = {
        {"Letter page", "/MediaBox [0 0 612 792]", size100x60, {20, 10, 120, 70}, kLetter},
        {"page turned by /Rotate 90: the stamp is upright at the shown lower left", "/MediaBox [0 0 612 792] /Rotate 90",
         size100x60, {542, 20, 602, 120}, kLetter, 90},
        {"/Rotate 90 inherited from the root node", "/MediaBox [0 0 612 792]|/Rotate 90", size100x60,
         {542, 20, 602, 120}, kLetter, 90},
        {"page turned by /Rotate 270", "/MediaBox [0 0 612 792] /Rotate 270", size100x60, {10, 672, 70, 772}, kLetter, 270},
        {"page turned by /Rotate 180", "/MediaBox [0 0 612 792] /Rotate 180", size100x60, {492, 722, 592, 782}, kLetter, 180},
        // The flips and centring measure from the edges as the page is shown.
        {"/Rotate 90, from the shown right edge, right-aligned", "/MediaBox [0 0 612 792] /Rotate 90",
         [](CStampJob& j) { size100x60(j); j.options.fliph = true; j.options.align = "right"; }, {542, 672, 602, 772}, kLetter, 90},
        {"/Rotate 180, centred", "/MediaBox [0 0 612 792] /Rotate 180",
         [](CStampJob& j) { size100x60(j); j.options.posh = -1; j.options.posv = -1; j.options.align = "center"; }, {256, 336, 356, 396}, kLetter,
         180},
        {"/Rotate -90 and a reversed media box, from the shown top", "/MediaBox [612 792 0 0] /Rotate -90",
         [](CStampJob& j) { size100x60(j); j.options.flipv = true; j.options.posv = 70; }, {542, 672, 602, 772}, kLetter, 270},
        // pdftoppm shows the media box; the stamp is placed from the crop box.
        {"CropBox page: placed from the crop box", "/MediaBox [0 0 612 792] /CropBox [100 100 400 500]", size100x60,
         {120, 110, 220, 170}, kLetter},
        {"CropBox off the origin, centred: in the middle of the crop box",
         "/MediaBox [0 0 612 792] /CropBox [300 100 600 500]",
         [](CStampJob& j) { size100x60(j); j.options.posh = -1; j.options.posv = -1; j.options.align = "center"; }, {400, 300, 500, 360}, kLetter},
        {"A4 page, from the right edge, right-aligned", "/MediaBox [0 0 595 842]",
         [](CStampJob& j) { size100x60(j); j.options.fliph = true; j.options.align = "right"; }, {475, 10, 575, 70}, {0, 0, 595, 842}},
        {"A4 page, centred", "/MediaBox [0 0 595 842]",
         [](CStampJob& j) { size100x60(j); j.options.posh = -1; j.options.posv = -1; j.options.align = "center"; }, {247, 421, 347, 481},
         {0, 0, 595, 842}},
        {"opacity 50 blends with the page", "/MediaBox [0 0 612 792]", [](CStampJob& j) { size100x60(j); j.options.opacity = 50; },
         {20, 10, 120, 70}, kLetter, 0, {204, 102, 128}},
        {"resources inherited from the root node", "/MediaBox [0 0 612 792]", size100x60, {20, 10, 120, 70}, kLetter, 0,
         kRed, redJpeg(), true},
        {"page, node and font in an object stream", "/MediaBox [0 0 612 792]", size100x60, {20, 10, 120, 70}, kLetter, 0,
         kRed, redJpeg(), true, true},
        {"grayscale picture", "/MediaBox [0 0 612 792]", size100x60, {20, 10, 120, 70}, kLetter, 0, {40, 40, 40},
         makeJpeg(16, 8, 1, {40})},
        // Content that saves the state and never restores it, and content
        // that restores more than it saves: the stamp still starts from the
        // page's own state.
        {"content leaving a scaled state saved", "/MediaBox [0 0 612 792]", size100x60, {20, 10, 120, 70}, kLetter, 0,
         kRed, redJpeg(), false, false, 14,
         std::string(kPageContent) + "q 0.5 0 0 0.5 0 0 cm q 2 0 0 2 30 30 cm q [1 2] 0 d (q q) Tj\n"},
        {"content restoring more than it saves", "/MediaBox [0 0 612 792]", size100x60, {20, 10, 120, 70}, kLetter, 0,
         kRed, redJpeg(), false, false, 14, std::string(kPageContent) + "Q Q 0.5 0 0 0.5 0 0 cm q\n"},
        // Red ink, stored inverted as Adobe's programs write CMYK JPEGs; the
        // renderer's CMYK conversion is only roughly red.
        {"Adobe CMYK picture", "/MediaBox [0 0 612 792]", size100x60, {20, 10, 120, 70}, kLetter, 0, kRed,
         makeJpeg(16, 8, 4, {255, 0, 0, 255}), false, false, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t bar = c.pageEntries.find('|');
        const PdfBuilder pdf = fixture(c.pageEntries.substr(0, bar),
                                       bar == std::string::npos ? "" : c.pageEntries.substr(bar + 1), c.inherited,
                                       c.compressed, c.content);
        const auto run = runStamp(pdf, c.configure, c.jpeg);  // runs `qpdf --check` on the output
        ASSERT_EQ(run->error, "");
        const Image before = renderPage(run->inputPath, 1);
        const Image after = renderPage(run->outputPath, 1);
        ASSERT_GT(before.width, 0);
        ASSERT_EQ(after.width, before.width);
        ASSERT_EQ(after.height, before.height);

        const Rect r = toPixels(c.stamp, c.shown, c.rotate);
        constexpr double kEdge = 2;  // anti-aliased border pixels are neither inside nor outside
        int inside = 0;
        int changedOutside = 0;
        int wrongInside = 0;
        int text = 0;
        for (int y = 0; y < after.height; ++y) {
            for (int x = 0; x < after.width; ++x) {
                const uint8_t* p = after.at(x, y);
                const uint8_t* q = before.at(x, y);
                if (q[0] < 60 && q[1] < 60 && q[2] < 60) ++text;
                const double cx = x + 0.5;
                const double cy = y + 0.5;
                if (cx > r.x0 + kEdge && cx < r.x1 - kEdge && cy > r.y0 + kEdge && cy < r.y1 - kEdge) {
                    ++inside;
                    if (std::abs(p[0] - c.colour.r) > c.tolerance || std::abs(p[1] - c.colour.g) > c.tolerance
                        || std::abs(p[2] - c.colour.b) > c.tolerance) {
                        ++wrongInside;
                    }
                } else if (cx < r.x0 - kEdge || cx > r.x1 + kEdge || cy < r.y0 - kEdge || cy > r.y1 + kEdge) {
                    if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) ++changedOutside;
                }
            }
        }
        EXPECT_GT(text, 50) << "the page's own text renders";
        EXPECT_GT(inside, 2000);
        EXPECT_EQ(wrongInside, 0) << "pixels inside the stamp without the picture's colour";
        EXPECT_EQ(changedOutside, 0) << "pixels outside the stamp that changed";
    }
}
