// A page of another PDF as a Form XObject: told by its header, measured as
// readers show it, drawn into a hand-made output at a known place and
// rendered there as the page renders on its own (poppler and mupdf), each
// object copied once, and refused by name where it cannot be used.

#include "reader/InputFile.h"
#include "reader/PdfXref.h"
#include "stamp/PageStamp.h"
#include "tests/stamp/ImportTestSupport.h"
#include "tests/stamp/StampTestSupport.h"

#include <cmath>
#include <functional>
#include <iostream>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// Three rectangles of three colours, none of them symmetric to another:
// a turn, a mirror or a shift shows.
const std::string kMarks = "1 0 0 rg 10 10 60 30 re f 0 0 1 rg 120 50 60 40 re f 0 0.6 0 rg 10 70 30 20 re f";

// One content stream as it is to stand in the file. The data is already encoded for whatever
// filter the entries name, since stampFile adds encryption but never a filter.
struct Part {
    std::string entries;  // the content stream's dictionary entries, /Length aside
    std::string data;
};

// How a stamp file is made: its page's entries and content streams, more
// objects from 20 on, encryption, and a page before it.
struct StampSpec {
    std::string pageEntries{};
    std::vector<Part> parts{};
    // Called after the content streams and before the encryption dictionary. What it adds goes
    // into the file exactly as it hands it over; only the streams in parts pass through the
    // encryption below.
    std::function<void(PdfBuilder&)> more{};
    // Not owned: the object pointed to has to live until stampFile returns.
    const TestEncryption* encryption = nullptr;
    // Puts another page first in /Kids, so that the page described here becomes page 2 and callers
    // have to ask for that number.
    bool pageBefore = false;
    // Entries of the /Pages node, the place for a box, a turn or resources that the page is to
    // inherit.
    std::string pagesEntries{};
};

// Builds the whole file under fixed object numbers: 1 the catalog, 2 the /Pages node, 3 the page,
// 4 and 9 the page before it with its content, 8 the encryption dictionary, 10 onwards the parts.
// More objects start at 20, so a spec has room for ten parts before the numbers meet.
std::string stampFile(const StampSpec& spec)
{
    PdfBuilder pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, std::string("<< /Type /Pages /Kids [") + (spec.pageBefore ? "4 0 R " : "") + "3 0 R] /Count "
                      + (spec.pageBefore ? "2 " : "1 ") + spec.pagesEntries + " >>");
    // A single part is referenced directly, while none or several become an array: no parts give
    // "[]", three give "[10 0 R 11 0 R 12 0 R ]". The tests rely on this to reach both forms of
    // /Contents.
    std::string contents = spec.parts.size() == 1 ? "10 0 R" : "[";
    for (size_t i = 0; spec.parts.size() != 1 && i < spec.parts.size(); ++i) contents += std::to_string(10 + i) + " 0 R ";
    if (spec.parts.size() != 1) contents += "]";
    // The spec's entries are written ahead of the generated /Contents, so a case can put a
    // /Contents of its own in front of it.
    pdf.object(3, "<< /Type /Page /Parent 2 0 R " + spec.pageEntries + " /Contents " + contents + " >>");
    if (spec.pageBefore) pdf.object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 50 50] /Contents 9 0 R >>");
    // Black all over and 50 points square, so taking this page for the wanted one shows in both
    // size and colour.
    if (spec.pageBefore) pdf.stream(9, "", "0 0 0 rg 0 0 50 50 re f");
    for (size_t i = 0; i < spec.parts.size(); ++i) {
        const int number = static_cast<int>(10 + i);
        const Part& part = spec.parts[i];
        // The stream is encrypted under the number it is written with, because the encryption used
        // here derives each stream's key from its object number. A different number would make the
        // data decrypt to garbage.
        pdf.stream(number, part.entries, spec.encryption ? spec.encryption->streamData(number, part.data) : part.data);
    }
    if (spec.more) spec.more(pdf);
    // Written as plain text: a reader needs this dictionary before it has any key, so it is itself
    // never encrypted.
    if (spec.encryption) pdf.object(8, spec.encryption->dictionary());
    // The same sixteen characters are given to every TestEncryption in these tests. The file key
    // is derived from the first /ID string among other things, so the two texts have to change
    // together or no password will open the file.
    const std::string id = hexDigits("stamp file id 16");
    pdf.xrefTable("/Root 1 0 R /ID [<" + id + "> <" + id + ">]" + (spec.encryption ? " /Encrypt 8 0 R" : ""));
    return pdf.bytes();
}

// A font, an indexed image whose palette holds NUL bytes, and a JPEG.
void fontAndImage(PdfBuilder& pdf)
{
    // The resource dictionary itself is object 20, so a page takes all of this in with "/Resources
    // 20 0 R". Font and images are references in turn, and a copy has to follow two steps to reach
    // them.
    pdf.object(20, "<< /Font << /F1 21 0 R >> /XObject << /Im1 22 0 R /Im2 23 0 R >> >>");
    pdf.object(21, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    // Four pixels, one for each palette entry: black, red, green and blue. A palette cut short at
    // its first NUL byte or shifted by one would change the colours. The length 4 is spelled out
    // because the pixel data starts with a NUL, which would otherwise end the string at once.
    pdf.stream(22, "/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                   "/ColorSpace [/Indexed /DeviceRGB 3 <000000FF000000FF000000FF>]",
               std::string("\0\1\2\3", 4));
    pdf.stream(23, "/Type /XObject /Subtype /Image /Width 16 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceRGB "
                   "/Filter /DCTDecode",
               redJpeg());
}
// The palette image covers x 125 to 185 and y 30 to 70, the JPEG x 10 to 42 and y 5 to 21, both
// inside a page of 200 by 100. Each has its own q and Q, so the first matrix does not carry over
// into the second.
const std::string kFontAndImage =
    "BT /F1 28 Tf 0 0 0 rg 15 40 Td (Stamp) Tj ET q 60 0 0 40 125 30 cm /Im1 Do Q q 32 0 0 16 10 5 cm /Im2 Do Q";

// Image b within a, at (x, y) from its top left.
Image cut(const Image& a, int x, int y, int w, int h)
{
    Image out{w, h, {}};
    // A cut that reaches outside the image gives an empty one instead of reading past the rows.
    // Its size then fails the comparison in expectAlike, so an output page that came out too small
    // is reported there.
    if (x < 0 || y < 0 || x + w > a.width || y + h > a.height) return Image{};
    for (int row = 0; row < h; ++row) {
        // Rows are stored top down with three bytes a pixel, so a row of the cut is one run of w *
        // 3 bytes.
        const uint8_t* from = a.at(x, y + row);
        out.rgb.insert(out.rgb.end(), from, from + static_cast<size_t>(w) * 3);
    }
    return out;
}

// The two renders alike but for anti-aliased edges, and something drawn.
void expectAlike(const Image& page, const Image& stamped, const std::string& renderer)
{
    // An ASSERT in a helper leaves only that helper. After a failure here drawAndCompare still
    // goes on to its next renderer, so one run can report both.
    ASSERT_GT(page.width, 0) << renderer << " rendered no page";
    ASSERT_EQ(page.width, stamped.width) << renderer;
    ASSERT_EQ(page.height, stamped.height) << renderer;
    int differ = 0;
    int inked = 0;
    for (size_t i = 0; i < page.rgb.size(); i += 3) {
        int most = 0;
        for (size_t c = 0; c < 3; ++c) most = std::max(most, std::abs(page.rgb[i + c] - stamped.rgb[i + c]));
        // A pixel counts as different by its worst channel, not by the sum, so a change of one
        // colour is enough. The allowance of 64 takes in slight differences in how an edge is
        // smoothed.
        if (most > 64) ++differ;
        // Any channel below 200 counts as ink, which white paper never reaches. Without this count
        // two blank renders would agree perfectly and the comparison would pass for nothing.
        if (page.rgb[i] < 200 || page.rgb[i + 1] < 200 || page.rgb[i + 2] < 200) ++inked;
    }
    const int pixels = page.width * page.height;
    // On a page of 200 by 100 there are 20000 pixels: more than 1000 must be inked and at most 200
    // may differ. The three marks cover 1800, 2400 and 600 points, 4800 in all, so they clear the
    // first limit easily.
    EXPECT_GT(inked, pixels / 20) << renderer << ": the page itself draws almost nothing";
    EXPECT_LE(differ, pixels / 100) << renderer << ": " << differ << " of " << pixels << " pixels differ";
}

// Page page of the stamp file as a form, drawn at its own size (the form's
// box needs no scale) 10 points in from the corner of a page just larger.
void drawAndCompare(const std::string& stampPath, int32_t page, const std::string& password, bool encryptedOutput,
                    bool poppler, const TempDir& dir)
{
    CPageStampFile stamp(CInputFile::open(stampPath), stampPath, password);
    const StampPageBox box = stamp.box(page);
    const std::string outPath = dir.file("out.pdf");
    HandOutput out(outPath, encryptedOutput ? std::optional<OutputKey>(OutputKey::aes(dir)) : std::nullopt);
    // The form is written first because the page's resources have to name its object number;
    // finishWithPage then adds the page that draws it.
    const int32_t form = stamp.writeForm(page, out.writer());
    const double w = box.width();
    const double h = box.height();
    // The extra 20 points leave a margin of 10 on every side. The form is moved 10 up from the
    // bottom, and what remains above it is (h + 20) - (h + 10) = 10, so the cut below can start at
    // (10, 10) from the top left although PDF measures from the bottom.
    out.finishWithPage(w + 20, h + 20, "<</XObject <</Fm0 " + std::to_string(form) + " 0 R>>>>",
                       "q 1 0 0 1 10 10 cm /Fm0 Do Q");
    expectQpdfClean(outPath);
    // The renders are made at 72 dots an inch, where a point is a pixel, so the box size in points
    // is also the size of the cut.
    const int iw = static_cast<int>(std::lround(w));
    const int ih = static_cast<int>(std::lround(h));
    if (poppler) {
        // pdftoppm draws the media box unless told to draw the crop box, as viewers show the page.
        expectAlike(renderPageWith(stampPath, page, "-r 72 -cropbox" + (password.empty() ? "" : " -upw " + quote(password))),
                    cut(renderPage(outPath, 1), 10, 10, iw, ih), "pdftoppm");
    }
    expectAlike(renderPageWithMutool(stampPath, page, 72, password), cut(renderPageWithMutool(outPath, 1), 10, 10, iw, ih),
                "mutool");
}

} // namespace

TEST(PageStamp, PdfIsToldByItsHeaderWhereTheReaderLooks)
{
    // A header may start at offset 1017 at the latest, and the cases with 1017 and 1018 bytes
    // before it hold that limit from both sides. The four characters "%PDF" alone are not enough,
    // and an empty file has to answer no without an error.
    const std::string pdf = "%PDF-1.4\n";
    const std::pair<std::string, bool> cases[] = {
        {pdf, true},
        {std::string(300, 'x') + pdf, true},
        {std::string(1017, ' ') + pdf, true},   // the last place the reader takes
        {std::string(1018, ' ') + pdf, false},  // too late for it
        {redJpeg() + pdf, true},                // a picture whose bytes hold a header: the job asks for pictures first
        {"%PDF", false},
        {"", false},
    };
    TempDir dir;
    for (const auto& [bytes, expected] : cases) {
        // Each case is written under a .jpg name, so the answer can come from the bytes only and
        // not from the extension.
        const auto file = CInputFile::open(dir.write("stamp.jpg", bytes));
        EXPECT_EQ(isPdf(*file), expected) << bytes.size() << " bytes";
    }
}

TEST(PageStamp, BoxIsTheCropBoxCutToTheMediaBoxTurnedAndScaled)
{
    // pageEntries go on the page and pagesEntries on the node above it. The expected box is in the
    // page's own unturned units, whereas width and height are those of the displayed page, after
    // turn and user unit.
    struct Case {
        const char* name;
        std::string pageEntries;
        std::string pagesEntries;
        StampPageBox expected;
        double width;
        double height;
    };
    // The last case goes through every step: a box of 200 by 100 turned by 270 shows as 100 by
    // 200, and a user unit of 2 makes that 200 by 400 points. In the cut case [-10 100 400 400]
    // meets [0 0 300 200] in [0 100 300 200], which is 300 by 100.
    const Case cases[] = {
        {"media box only", "/MediaBox [0 0 200 100]", "", {0, 0, 200, 100, 0, 1}, 200, 100},
        {"none: Letter", "", "", {0, 0, 612, 792, 0, 1}, 612, 792},
        {"crop box inside, media inherited", "/CropBox [50 40 250 160]", "/MediaBox [0 0 300 200]",
         {50, 40, 250, 160, 0, 1}, 200, 120},
        {"crop box corners swapped", "/MediaBox [0 0 300 200] /CropBox [250 160 50 40]", "", {50, 40, 250, 160, 0, 1},
         200, 120},
        {"crop box past the media box: cut", "/MediaBox [0 0 300 200] /CropBox [-10 100 400 400]", "",
         {0, 100, 300, 200, 0, 1}, 300, 100},
        {"crop box outside the media box: the media box", "/MediaBox [0 0 300 200] /CropBox [400 400 500 500]", "",
         {0, 0, 300, 200, 0, 1}, 300, 200},
        {"a quarter turn, inherited", "/MediaBox [0 0 200 100]", "/Rotate 90", {0, 0, 200, 100, 90, 1}, 100, 200},
        {"-90 is 270", "/MediaBox [0 0 200 100] /Rotate -90", "", {0, 0, 200, 100, 270, 1}, 100, 200},
        {"450 is 90", "/MediaBox [0 0 200 100] /Rotate 450", "", {0, 0, 200, 100, 90, 1}, 100, 200},
        {"45 is no turn", "/MediaBox [0 0 200 100] /Rotate 45", "", {0, 0, 200, 100, 0, 1}, 200, 100},
        {"the page's own turn over the node's", "/MediaBox [0 0 200 100] /Rotate 180", "/Rotate 90",
         {0, 0, 200, 100, 180, 1}, 200, 100},
        {"user unit 2", "/MediaBox [0 0 200 100] /UserUnit 2 /Rotate 270", "", {0, 0, 200, 100, 270, 2}, 200, 400},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("stamp.pdf", stampFile({.pageEntries = c.pageEntries, .parts = {{"", kMarks}},
                                                                   .pagesEntries = c.pagesEntries}));
        CPageStampFile stamp(CInputFile::open(path), path, "");
        const StampPageBox box = stamp.box(1);
        // The corners are compared exactly, which works because the cases use whole numbers that a
        // floating-point value holds without rounding.
        EXPECT_EQ(box.llx, c.expected.llx);
        EXPECT_EQ(box.lly, c.expected.lly);
        EXPECT_EQ(box.urx, c.expected.urx);
        EXPECT_EQ(box.ury, c.expected.ury);
        EXPECT_EQ(box.rotate, c.expected.rotate);
        EXPECT_EQ(box.unit, c.expected.unit);
        EXPECT_DOUBLE_EQ(box.width(), c.width);
        EXPECT_DOUBLE_EQ(box.height(), c.height);
    }
}

// The corner each turn shows at the top left lands at (0, height), the one
// at the bottom left at the origin, the one at the bottom right at
// (width, 0): the page's size in points, units scaled.
TEST(PageStamp, MatrixPutsTheDisplayedPageAtTheOriginInPoints)
{
    struct Corner {
        double x;
        double y;
    };
    // The box is 150 by 80 and starts away from the origin. Unequal sides expose a width taken for
    // a height, and the offset exposes a matrix that turns the page but forgets to move it back.
    const double l = 30, b = 10, r = 180, t = 90;
    // Corners are in the order shown at top left, bottom left and bottom right. /Rotate turns
    // clockwise, so at 90 the page's own bottom left corner appears at the top left. Three corners
    // settle all six numbers of the matrix, so the fourth need not be checked.
    const std::pair<int32_t, std::array<Corner, 3>> cases[] = {
        {0, {{{l, t}, {l, b}, {r, b}}}},
        {90, {{{l, b}, {r, b}, {r, t}}}},
        {180, {{{r, b}, {r, t}, {l, t}}}},
        {270, {{{r, t}, {l, t}, {l, b}}}},
    };
    for (const double unit : {1.0, 2.5}) {
        for (const auto& [rotate, corners] : cases) {
            const StampPageBox box{l, b, r, t, rotate, unit};
            const std::array<double, 6> m = box.matrix();
            // With a turn of 90 and a unit of 2.5 the displayed page is 80 * 2.5 = 200 wide and
            // 150 * 2.5 = 375 high, so the corner (30, 10) has to land on (0, 375).
            const std::array<Corner, 3> expected = {{{0, box.height()}, {0, 0}, {box.width(), 0}}};
            for (size_t i = 0; i < corners.size(); ++i) {
                // The six numbers are in PDF order, a b c d e f: x is a*x + c*y + e and y is b*x +
                // d*y + f.
                const double x = m[0] * corners[i].x + m[2] * corners[i].y + m[4];
                const double y = m[1] * corners[i].x + m[3] * corners[i].y + m[5];
                EXPECT_NEAR(x, expected[i].x, 1e-9) << rotate << " corner " << i << " unit " << unit;
                EXPECT_NEAR(y, expected[i].y, 1e-9) << rotate << " corner " << i << " unit " << unit;
            }
        }
    }
}

TEST(PageStamp, FormRendersAsThePageItself)
{
    if (!haveTool("pdftoppm") || !haveTool("mutool") || !haveTool("qpdf")) {
        GTEST_SKIP() << "pdftoppm, mutool and qpdf are needed for the renders";
    }
    const TestEncryption aes(4, "user", "owner", "stamp file id 16");
    const std::string media = "/MediaBox [0 0 200 100]";
    const Part marks{"/Filter /FlateDecode", deflate(kMarks)};
    // Members with defaults let a case name just what it changes. The password is the one the
    // stamp is opened and rendered with; it has to match the encryption in the spec or in the qpdf
    // arguments.
    struct Case {
        const char* name;
        StampSpec spec;
        const char* qpdfArguments = nullptr;  // the file rewritten by qpdf first
        std::string password{};
        bool encryptedOutput = false;
        bool damage = false;  // startxref pointing nowhere: the table is rebuilt
        // poppler draws a page at a point a unit whatever its /UserUnit says
        bool poppler = true;
    };
    // In the case of three streams the first ends in "rg" and the second starts with "120", so
    // joining them with nothing between would make the single token "rg120". In the cases with
    // /Half the last rectangle lies partly over the red and the blue mark, so lost transparency or
    // lost graphics state changes the blended areas.
    const Case cases[] = {
        {.name = "one stream", .spec = {.pageEntries = media, .parts = {marks}}},
        {.name = "three streams, tokens at their ends, one compressed and one in hex",
         .spec = {.pageEntries = media,
                  .parts = {{"", "1 0 0 rg 10 10 60 30 re f 0 0 1 rg"}, {"/Filter /FlateDecode", deflate("120 50 60 40 re f")},
                            {"/Filter /ASCIIHexDecode", hexDigits("0 0.6 0 rg 10 70 30 20 re f") + ">"}}}},
        {.name = "a font and an image",
         .spec = {.pageEntries = media + " /Resources 20 0 R", .parts = {{"", kFontAndImage}}, .more = fontAndImage}},
        {.name = "a quarter turn", .spec = {.pageEntries = media + " /Rotate 90", .parts = {marks}}},
        {.name = "a crop box inside the media box", .spec = {.pageEntries = media + " /CropBox [30 5 190 95]", .parts = {marks}}},
        {.name = "turned 270, cropped, a transparency group with a half-transparent fill",
         .spec = {.pageEntries = media + " /CropBox [5 5 195 95] /Rotate 270 /Group << /S /Transparency /CS /DeviceRGB "
                                         "/I true >> /Resources << /ExtGState << /Half << /ca 0.5 >> >> >>",
                  .parts = {{"", kMarks + " /Half gs 1 0 1 rg 40 20 120 50 re f"}}}},
        {.name = "resources, box and turn inherited from the node",
         .spec = {.parts = {{"", kMarks + " /Half gs 1 0 1 rg 40 20 120 50 re f"}},
                  .pagesEntries = "/MediaBox [0 0 200 100] /Rotate 180 /Resources << /ExtGState << /Half << /ca 0.5 >> >> >>"}},
        {.name = "encrypted with AES-128 and a user password, into an encrypted output",
         .spec = {.pageEntries = media, .parts = {marks}, .encryption = &aes}, .password = "user", .encryptedOutput = true},
        {.name = "object streams",
         .spec = {.pageEntries = media + " /Resources 20 0 R", .parts = {{"", kFontAndImage}}, .more = fontAndImage},
         .qpdfArguments = "--object-streams=generate"},
        {.name = "AES-256 with object streams",
         .spec = {.pageEntries = media + " /Resources 20 0 R", .parts = {{"", kFontAndImage}}, .more = fontAndImage},
         .qpdfArguments = "--object-streams=generate --encrypt user owner 256 --", .password = "user"},
        {.name = "the second page", .spec = {.pageEntries = media, .parts = {marks}, .pageBefore = true}},
        {.name = "a user unit of 2, turned",
         .spec = {.pageEntries = media + " /UserUnit 2 /Rotate 90", .parts = {marks}}, .poppler = false},
        {.name = "a damaged table",
         .spec = {.pageEntries = media + " /Resources 20 0 R", .parts = {{"", kFontAndImage}}, .more = fontAndImage},
         .damage = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string bytes = stampFile(c.spec);
        // The 10 is the length of "startxref\n". Everything after the last one is replaced, so the
        // objects stay whole and only the way to the table is lost.
        if (c.damage) bytes.replace(bytes.rfind("startxref\n") + 10, std::string::npos, "999999\n%%EOF\n");
        std::string path = dir.write("stamp.pdf", bytes);
        if (c.qpdfArguments) {
            const std::string made = dir.file("made.pdf");
            // The rewritten file takes the place of the built one for the stamp and for the page's
            // own render alike. qpdf exits with 3 on mere warnings, so those stop the test as
            // well.
            const CommandResult r = runCommand("qpdf " + std::string(c.qpdfArguments) + " " + quote(path) + " " + quote(made));
            ASSERT_EQ(r.exitCode, 0) << r.output;
            path = made;
        }
        drawAndCompare(path, c.spec.pageBefore ? 2 : 1, c.password, c.encryptedOutput, c.poppler, dir);
    }
}

// One content stream is the form's as stored (its filters and bytes,
// decrypted); several are decoded and joined by line ends into one Flate
// stream; a piece that is no stream is passed over, as readers pass it.
TEST(PageStamp, FormContentIsThePageStreamOrItsStreamsJoined)
{
    // The user password is empty here, so the file opens with the empty password passed below
    // although its streams are encrypted.
    const TestEncryption aes(4, "", "owner", "stamp file id 16");
    const std::string media = "/MediaBox [0 0 200 100]";
    // The ">" is the end mark of the hex filter. It is part of the stored bytes and so is expected
    // back in the form unchanged.
    const std::string hexMarks = hexDigits(kMarks) + ">";
    struct Case {
        const char* name;
        StampSpec spec;
        std::vector<std::string> filters;
        std::string stored;   // the form's bytes under its filters; empty: not compared
        std::string decoded;
    };
    // One usable stream in an array of one counts as a single stream and keeps its hex bytes. An
    // array of two goes the joining way even when one entry names no object, so its form is Flate,
    // yet no stray line end follows the marks. A page without content still gives a form, an empty
    // one with no filter.
    const Case cases[] = {
        {"one stream in hex", {.pageEntries = media, .parts = {{"/Filter /ASCIIHexDecode", hexMarks}}},
         {"ASCIIHexDecode"}, hexMarks, kMarks},
        {"one stream of an encrypted file", {.pageEntries = media, .parts = {{"", kMarks}}, .encryption = &aes}, {}, kMarks,
         kMarks},
        // The page's own entries come first, and the first of a key counts.
        {"an array of one", {.pageEntries = media + " /Contents [10 0 R]", .parts = {{"/Filter /ASCIIHexDecode", hexMarks}}},
         {"ASCIIHexDecode"}, hexMarks, kMarks},
        {"two pieces, one naming no object", {.pageEntries = media + " /Contents [10 0 R 77 0 R]", .parts = {{"", kMarks}}},
         {"FlateDecode"}, "", kMarks},
        {"three streams", {.pageEntries = media, .parts = {{"", "0 0 1 rg"}, {"/Filter /FlateDecode", deflate("0 0 5 5 re")},
                                                            {"/Filter /ASCIIHexDecode", hexDigits("f") + ">"}}},
         {"FlateDecode"}, "", "0 0 1 rg\n0 0 5 5 re\nf"},
        {"none", {.pageEntries = media, .parts = {}}, {}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.write("stamp.pdf", stampFile(c.spec));
        CPageStampFile stamp(CInputFile::open(path), path, "");
        const std::string outPath = dir.file("out.pdf");
        HandOutput out(outPath);
        const int32_t form = stamp.writeForm(1, out.writer());
        // The page does not draw the form. The object is looked up by its number below, so nothing
        // has to refer to it.
        out.finishWithPage(100, 100, "<<>>", "");
        CPdfDocument output;
        output.open(outPath);
        // fetchStoredObject leaves the data under its filters, while fetchObject further down
        // gives it decoded. Comparing both tells a stream passed on as it was from one that was
        // unpacked and packed again.
        const CPdfObject stored = output.xref().fetchStoredObject(form, 0);
        ASSERT_EQ(stored.kind(), kindStream);
        const CPdfObject filter = stored.stream()->dictionary()->get("Filter");
        std::vector<std::string> filters;
        // A missing /Filter leaves the list empty, which is what the unfiltered cases expect. An
        // array would leave it empty too, so the cases with a filter also require it to be written
        // as a plain name.
        if (filter.kind() == kindName) filters.push_back(filter.text());
        EXPECT_EQ(filters, c.filters);
        // The joined cases leave this empty because the exact Flate bytes depend on the
        // compressor; the decoded comparison below still covers them.
        if (!c.stored.empty()) {
            EXPECT_EQ(allData(stored), c.stored);
        }
        EXPECT_EQ(allData(output.xref().fetchObject(form, 0)), c.decoded);
        expectQpdfClean(outPath);
    }
}

// A page asked for again gives its form again and writes nothing; a second
// page of the file writes its own objects only, the font both share once.
TEST(PageStamp, ObjectsAreCopiedOncePerFile)
{
    TempDir dir;
    PdfBuilder pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 100] >>");
    pdf.object(3, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 21 0 R >> /XObject << /Im1 22 0 R >> >> "
                  "/Contents 10 0 R >>");
    pdf.object(4, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 21 0 R >> /XObject << /Im2 23 0 R >> >> "
                  "/Contents 10 0 R >>");
    pdf.stream(10, "", "BT /F1 20 Tf 10 10 Td (Logo) Tj ET");
    // The encoding is an object of its own, so copying the font means following a reference inside
    // an object that was itself reached by reference.
    pdf.object(21, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding 24 0 R >>");
    pdf.object(24, "<< /Type /Encoding /Differences [32 /space] >>");
    pdf.stream(22, "/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray",
               std::string(1, '\0'));
    pdf.stream(23, "/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray",
               std::string(1, '\x80'));
    pdf.xrefTable("/Root 1 0 R");
    const std::string path = dir.write("logo.pdf", pdf.bytes());
    CPageStampFile stamp(CInputFile::open(path), path, "");

    const std::string outPath = dir.file("out.pdf");
    HandOutput out(outPath);
    const int32_t first = stamp.writeForm(1, out.writer());
    const int64_t copied = stamp.importer()->objectsCopied();
    EXPECT_EQ(copied, 3);  // the font, its encoding, the image: the content is the form's own
    // The writer's position tells whether anything was written at all, which the count of copied
    // objects alone would not: a second copy of the form would leave that count unchanged.
    const int64_t written = out.writer().file().position();
    EXPECT_EQ(stamp.writeForm(1, out.writer()), first);
    EXPECT_EQ(out.writer().file().position(), written);
    const int32_t second = stamp.writeForm(2, out.writer());
    // Both pages use content stream 10, yet their resources differ, so they cannot share a form.
    EXPECT_NE(second, first);
    EXPECT_EQ(stamp.importer()->objectsCopied(), copied + 1);  // the second image alone
    out.finishWithPage(200, 100, "<</XObject <</A " + std::to_string(first) + " 0 R /B " + std::to_string(second)
                                     + " 0 R>>>>",
                       "q 200 0 0 100 0 0 cm /A Do Q q 200 0 0 100 0 0 cm /B Do Q");
    expectQpdfClean(outPath);
    const OutputPdf output = OutputPdf::parse(readFile(outPath));
    // Each object number has to occur once in the file's bytes, so an object written twice is
    // caught even when the table points at just one of them. Number 0 is left out as the head of
    // the free list.
    for (size_t n = 1; n < output.xref.size(); ++n) EXPECT_EQ(output.copiesOf(static_cast<int>(n)), 1) << n;

    // Stamps name the file by its identity, whatever the path, and by password.
    const auto again = CInputFile::open(dir.path().string() + "/./logo.pdf");
    EXPECT_EQ(stamp.keyFor(2), (PageStampKey{StampFileKey{again->identity(), ""}, 2}));
    EXPECT_NE(stamp.keyFor(2), stamp.keyFor(1));
    // The password belongs to the key: the same file opened with another password must not be
    // taken for this one.
    EXPECT_NE(stamp.key(), (StampFileKey{again->identity(), "other"}));
    // Equal keys have to hash alike, or a hash table would miss an entry it already holds. Unequal
    // hashes for unequal keys are not demanded, since collisions are allowed.
    EXPECT_EQ(StampKeyHash()(stamp.keyFor(2)), StampKeyHash()(PageStampKey{StampFileKey{again->identity(), ""}, 2}));
}

TEST(PageStamp, UnusableStampFilesAreRefusedByName)
{
    using Kind = CPdfException::Kind;
    // A missing qpdf drops only the parts that need it; the other refusals are still tested.
    const bool qpdf = haveTool("qpdf");
    if (!qpdf) std::cout << "skip: qpdf is needed for the file whose permissions withhold copying\n";
    const TestEncryption aes(4, "user", "owner", "stamp file id 16");
    const std::string media = "/MediaBox [0 0 200 100]";
    struct Case {
        const char* name;
        std::string bytes;
        const char* qpdfArguments;
        std::string password;
        int32_t page;
        std::string message;  // the text between the leading line end and ": 'PATH'"
        Kind kind;
    };
    const std::string plain = stampFile({.pageEntries = media, .parts = {{"", kMarks}}});
    const std::string encrypted = stampFile({.pageEntries = media, .parts = {{"", kMarks}}, .encryption = &aes});
    // The two password cases share one file and differ in what was given: an empty password asks
    // for one, "guess" is called wrong. The permissions case has an empty user password, so it
    // does open and is refused for withholding extraction, which is why its kind is unsupported
    // and not password.
    const Case cases[] = {
        {"a page past the file's", plain, nullptr, "", 3, "Stamp page 3 is not in the stamp file, which has 1 page",
         Kind::unsupported},
        {"page 0", plain, nullptr, "", 0, "Stamp page 0 is not in the stamp file, which has 1 page", Kind::unsupported},
        {"a file the reader refuses", "%PDF-1.4\nnothing of a PDF here\n", nullptr, "", 1,
         "Stamp file cannot be read: PDF file was damaged", Kind::damaged},
        {"encrypted, no password", encrypted, nullptr, "", 1,
         "Stamp file is encrypted and needs a password: give it with --stamp-password", Kind::password},
        {"encrypted, a wrong password", encrypted, nullptr, "guess", 1,
         "Stamp file is encrypted and the password given with --stamp-password is wrong", Kind::password},
        {"permissions withhold copying", plain, "--encrypt '' owner 256 --extract=n --", "", 1,
         "Stamp file is encrypted and its permissions do not allow copying its content; its owner password "
         "(--stamp-password) allows it",
         Kind::unsupported},
        {"a page without area", stampFile({.pageEntries = "/MediaBox [0 0 200 0]", .parts = {{"", kMarks}}}), nullptr, "", 1,
         "Stamp page 1 is empty (its box has no area)", Kind::unsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.qpdfArguments && !qpdf) continue;
        TempDir dir;
        std::string path = dir.write("logo.pdf", c.bytes);
        if (c.qpdfArguments) {
            const std::string made = dir.file("made.pdf");
            ASSERT_EQ(runCommand("qpdf " + std::string(c.qpdfArguments) + " " + quote(path) + " " + quote(made)).exitCode, 0);
            path = made;
        }
        // Opening and writing are in one try block because a refusal may come from either. The
        // failure line is reached only when both went through.
        try {
            CPageStampFile stamp(CInputFile::open(path), path, c.password);
            HandOutput out(dir.file("out.pdf"));
            stamp.writeForm(c.page, out.writer());
            ADD_FAILURE() << "no refusal";
        } catch (const CPdfException& e) {
            // The whole message is compared, with its line ends and the path. For a case rewritten
            // by qpdf that is the path of the rewritten file, the one the stamp was opened with.
            EXPECT_EQ(e.message(), "\n" + c.message + ": '" + path + "'\n");
            EXPECT_EQ(e.kind(), c.kind);
        }
    }
    // The owner password opens what the permissions withhold from the user.
    if (qpdf) {
        TempDir dir;
        const std::string in = dir.write("in.pdf", plain);
        const std::string path = dir.file("logo.pdf");
        ASSERT_EQ(runCommand("qpdf --encrypt '' owner 256 --extract=n -- " + quote(in) + " " + quote(path)).exitCode, 0);
        CPageStampFile stamp(CInputFile::open(path), path, "owner");
        HandOutput out(dir.file("out.pdf"));
        EXPECT_GT(stamp.writeForm(1, out.writer()), 0);
    }
}
