// Text stamps in a PDF assembled by hand from the text units' output: the
// font objects, the block's content placed by the stamp geometry. Real
// readers judge it: qpdf checks its structure, pdftotext reads the text
// back as given, and poppler and mupdf draw ink only inside the box the
// layout gives the block, upright, turned 30 degrees, on the diagonal, and
// on a page turned a quarter.

#include "stamp/FontUse.h"
#include "stamp/StampGeometry.h"
#include "stamp/StampOptions.h"
#include "stamp/StampPlacement.h"
#include "stamp/TextLayout.h"
#include "stamp/TextResources.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TestSupport.h"
#include "tests/text/TextFonts.h"
#include "text/Font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace tessaro;

namespace {

constexpr PageBox kLetter{0, 0, 612, 792};
constexpr PageBox kLandscapeA3{0, 0, 1191, 842};
// Ink of an antialiased glyph edge may reach a little past the box.
constexpr double kInkMargin = 2.0;
// Enough ink to be the text rather than a stray pixel.
constexpr int kMinInk = 40;

// One page of the fixture: its box and turn, and how the block is placed.
struct PageCase {
    const char* name;
    PageBox box;
    int32_t rotate;
    double degrees;        // the stamp's own turn
    bool diagonal;
    bool readBack;         // pdftotext reads it: text at a slant comes out in pieces
};

const PageCase kPages[] = {
    {"upright", kLetter, 0, 0, false, true},
    {"on a page turned 90", kLetter, 90, 0, false, true},
    {"turned 30 degrees", kLetter, 0, 30, false, false},
    {"along the diagonal", kLandscapeA3, 0, 0, true, false},
    {"turned 180 on a page turned 270", kLetter, 270, 180, false, false},
};

// A page point where the reader displays it (the box turned clockwise by /Rotate).
Point displayed(const PageBox& box, int32_t rotate, Point p)
{
    switch (CStampPlacement::normalizeRotation(rotate)) {
    case 90: return {p.y - box.lly, box.urx - p.x};
    case 180: return {box.urx - p.x, box.ury - p.y};
    case 270: return {box.ury - p.y, p.x - box.llx};
    default: return {p.x - box.llx, p.y - box.lly};
    }
}

struct Drawing {
    std::string content;
    Bounds shown;  // the block's box as displayed
};

// The block placed on the page: centred, turned by its own angle, or along
// the diagonal at the size that spans it.
Drawing place(const CTextBlock& block, TextLook look, const PageCase& page)
{
    const VisiblePage visible = visiblePage(page.box, page.rotate, true);
    Matrix m;
    if (page.diagonal) {
        const DiagonalPlacement d = diagonalPlacement(visible, {block.width(look.fontSize), block.height(look.fontSize)});
        look.fontSize *= d.scale;
        m = d.matrix;
    } else {
        const DrawnSize own{block.width(look.fontSize), block.height(look.fontSize)};
        const DrawnSize bounds = turnedBounds(own, page.degrees);
        StampOptions options;
        options.width = static_cast<int32_t>(std::lround(bounds.width));
        options.height = static_cast<int32_t>(std::lround(bounds.height));
        options.align = "center";
        options.valign = "middle";
        options.posh = -1;
        options.posv = -1;
        m = placedStampMatrix(CStampPlacement(options, "GS1", "Im1").placeStamp(page.box, page.rotate), own, page.degrees);
    }
    const Bounds onPage = boundsOf(m, {block.width(look.fontSize), block.height(look.fontSize)});
    const Point a = displayed(page.box, page.rotate, {onPage.left, onPage.bottom});
    const Point b = displayed(page.box, page.rotate, {onPage.right, onPage.top});
    Drawing d;
    d.shown = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    d.content = "q\n/GS1 gs\n" + m.cm() + "\n" + block.content(look, "F1") + "Q\n";
    return d;
}

// An object text as the units write it (" 0 obj ... endobj") as the builder takes it.
std::string bodyOf(const std::string& text)
{
    size_t from = text.find("obj") + 3;
    if (text[from] == '\n') ++from;
    const size_t to = text.rfind("endobj");
    return text.substr(from, text[to - 1] == '\n' ? to - 1 - from : to - from);
}

// A PDF of one page for each case, every page showing the lines in the face.
class CTextFixture {
public:
    CTextFixture(const std::vector<std::string>& lines, TextFace face, RgbColor color) : m_face(face)
    {
        TextLook look;
        look.fontSize = 28;
        look.color = color;
        look.align = "center";
        // Each page lays its lines anew, as a stamp does for each page.
        for (const PageCase& page : kPages) m_drawings.push_back(place(CTextBlock::lay(lines, face), look, page));
    }

    std::string write(const test::TempDir& dir, const std::string& name) const
    {
        test::PdfBuilder pdf;
        const int pages = static_cast<int>(std::size(kPages));
        std::string kids;
        for (int i = 0; i < pages; ++i) kids += std::to_string(30 + i) + " 0 R ";
        pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
        for (int i = 0; i < pages; ++i) {
            const PageCase& p = kPages[i];
            pdf.object(30 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [" + std::to_string(p.box.llx) + " "
                                   + std::to_string(p.box.lly) + " " + std::to_string(p.box.urx) + " "
                                   + std::to_string(p.box.ury) + "] /Rotate " + std::to_string(p.rotate)
                                   + " /Resources << /Font << /F1 10 0 R >> /ExtGState << /GS1 9 0 R >> >> /Contents "
                                   + std::to_string(50 + i) + " 0 R >>");
            pdf.stream(50 + i, "", m_drawings[static_cast<size_t>(i)].content);
        }
        pdf.object(9, bodyOf(makeTextExtGStateObject(100)));
        writeFont(pdf);
        pdf.xrefTable("/Root 1 0 R");
        return dir.write(name, pdf.bytes());
    }

    const Drawing& drawing(size_t page) const { return m_drawings[page]; }

private:
    // After the last page, as a run writes it: the subset of what the pages drew.
    void writeFont(test::PdfBuilder& pdf) const
    {
        if (m_face.standard) {
            pdf.object(10, bodyOf(makeStandard14FontObject(*m_face.standard)));
            return;
        }
        const EmbeddedFontObjects o =
            makeEmbeddedFontObjects(*m_face.embedded, m_face.embedded->makeSubset(), subsetTag(7), {10, 11, 12, 13, 14});
        pdf.object(10, bodyOf(o.font));
        pdf.object(11, bodyOf(o.cidFont));
        pdf.object(12, bodyOf(o.descriptor));
        pdf.object(13, bodyOf(o.fontFile));
        pdf.object(14, bodyOf(o.toUnicode));
    }

    TextFace m_face;
    std::vector<Drawing> m_drawings;
};

bool isInk(const uint8_t* rgb) { return std::min({rgb[0], rgb[1], rgb[2]}) < 160; }

// The ink of the page's render: none outside the block's box (and a little
// margin), and some inside.
void expectInkInBox(const test::Image& image, const Bounds& box, const std::string& what)
{
    ASSERT_GT(image.width, 0) << what << ": no render";
    int inside = 0, outside = 0;
    for (int py = 0; py < image.height; ++py) {
        for (int px = 0; px < image.width; ++px) {
            if (!isInk(image.at(px, py))) continue;
            const double x = px + 0.5, y = image.height - py - 0.5;
            const bool in = x >= box.left - kInkMargin && x <= box.right + kInkMargin && y >= box.bottom - kInkMargin
                         && y <= box.top + kInkMargin;
            ++(in ? inside : outside);
        }
    }
    EXPECT_EQ(outside, 0) << what << ": ink outside the block's box [" << box.left << " " << box.bottom << " "
                          << box.right << " " << box.top << "]";
    EXPECT_GE(inside, kMinInk) << what << ": too little ink in the block's box";
}

// The text without its spaces and line ends, and without the direction
// marks pdftotext puts around a right-to-left run (U+202A to U+202E).
std::string withoutSpaces(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (text.compare(i, 2, "\xE2\x80") == 0 && i + 2 < text.size() && text[i + 2] >= '\xAA' && text[i + 2] <= '\xAE') {
            i += 2;
            continue;
        }
        if (c != ' ' && c != '\n' && c != '\r' && c != '\f' && c != '\t') out += c;
    }
    return out;
}

void checkPdf(const CTextFixture& fixture, const std::vector<std::string>& lines, const std::string& name)
{
    if (!test::haveTool("qpdf") || !test::haveTool("pdftotext") || !test::haveTool("pdftoppm") || !test::haveTool("mutool")) {
        GTEST_SKIP() << "qpdf, pdftotext, pdftoppm and mutool judge the file (poppler-utils, qpdf, mupdf-tools)";
    }
    const test::TempDir dir;
    const std::string pdf = fixture.write(dir, name);
    const test::CommandResult check = test::runCommand("qpdf --check " + test::quote(pdf) + " 2>&1");
    EXPECT_EQ(check.exitCode, 0) << check.output;
    std::string given;
    for (const std::string& line : lines) given += line;
    for (size_t i = 0; i < std::size(kPages); ++i) {
        const PageCase& page = kPages[i];
        const int number = static_cast<int>(i) + 1;
        SCOPED_TRACE(std::string(name) + ", " + page.name);
        if (page.readBack) {
            const test::CommandResult text = test::runCommand("pdftotext -q -f " + std::to_string(number) + " -l "
                                                              + std::to_string(number) + " " + test::quote(pdf) + " -");
            EXPECT_EQ(withoutSpaces(text.output), withoutSpaces(given));
        }
        expectInkInBox(test::renderPage(pdf, number), fixture.drawing(i).shown, "poppler");
        expectInkInBox(test::renderPageWithMutool(pdf, number), fixture.drawing(i).shown, "mupdf");
    }
}

} // namespace

TEST(TextStampPdf, HelveticaNamedNotEmbedded)
{
    const std::vector<std::string> lines = {"CONFIDENTIAL", "Page 3 of 17 \u2013 \u00C9t\u00E9 \u20AC"};
    std::string error;
    const CTextFixture fixture(lines, TextFace::of(text::Standard14Font::helveticaBold), *readColor("red", error));
    checkPdf(fixture, lines, "helvetica.pdf");
}

TEST(TextStampPdf, GreekCyrillicAndArabicInDejaVuSans)
{
    TESSARO_NEED_FONT(test::kDejaVuSans);
    const auto font = text::CFont::open(test::kDejaVuSans);
    CFontUse use(*font);
    const std::vector<std::string> lines = {"\u0395\u03BC\u03C0\u03B9\u03C3\u03C4\u03B5\u03C5\u03C4\u03B9\u03BA\u03CC",
                                            "\u041A\u043E\u043D\u0444\u0438\u0434\u0435\u043D\u0446\u0438\u0430\u043B\u044C\u043D\u043E",
                                            "\u0633\u0631\u064A"};
    std::string error;
    const CTextFixture fixture(lines, TextFace::of(use), *readColor("blue", error));
    checkPdf(fixture, lines, "dejavu.pdf");
}

TEST(TextStampPdf, DevanagariInLohit)
{
    TESSARO_NEED_FONT(test::kLohitDevanagari);
    const auto font = text::CFont::open(test::kLohitDevanagari);
    CFontUse use(*font);
    const std::vector<std::string> lines = {"\u0917\u094B\u092A\u0928\u0940\u092F", "\u092A\u0943\u0937\u094D\u0920 3"};
    std::string error;
    const CTextFixture fixture(lines, TextFace::of(use), *readColor("#006400", error));
    checkPdf(fixture, lines, "devanagari.pdf");
}

TEST(TextStampPdf, ChineseInMicroHei)
{
    TESSARO_NEED_FONT(test::kMicroHei);
    const auto font = text::CFont::open(test::kMicroHei);
    CFontUse use(*font);
    const std::vector<std::string> lines = {"\u673A\u5BC6\u6587\u4EF6", "\u7B2C 3 \u9875\uFF0C\u5171 17 \u9875"};
    std::string error;
    const CTextFixture fixture(lines, TextFace::of(use), *readColor("black", error));
    checkPdf(fixture, lines, "chinese.pdf");
}
