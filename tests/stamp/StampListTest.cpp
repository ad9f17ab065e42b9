// Several stamps on a page, as the next kinds of stamp will come: the pass
// and the page step take a list of stamps of any kind, each with resources
// of its own, some drawn under the page's content and some over it, and
// one whose drawing follows the page number. The output is judged by qpdf
// and by a render.

#include "reader/InputFile.h"
#include "reader/PdfDocument.h"
#include "stamp/OutputWriter.h"
#include "stamp/PageSelection.h"
#include "stamp/PageTree.h"
#include "stamp/RawObjectSource.h"
#include "stamp/RewriteWriter.h"
#include "stamp/Stamp.h"
#include "stamp/StampingPass.h"
#include "tests/stamp/StampTestSupport.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// A filled square of one colour through a transparency state of its own:
// its shared object is that state, its drawing the square at a place that
// may move with the page number.
class CSquareStamp final : public CStamp {
public:
    CSquareStamp(StampLayer layer, std::string colour, int x, int y, int side, int stepPerPage = 0)
        : m_layer(layer), m_colour(std::move(colour)), m_x(x), m_y(y), m_side(side), m_step(stepPerPage)
    {
    }

    void writeResources(COutputWriter& writer, int32_t key) override
    {
        m_name = "GS" + std::to_string(key);
        const int32_t number = writer.dealNumber();
        writer.writeNewObject(number, " 0 obj<</Type/ExtGState/ca 1>>\nendobj\n");
        m_resources = {{"ExtGState", m_name, number}};
    }
    const std::vector<StampResource>& resources() const override { return m_resources; }
    std::string drawing(const StampedPage& page) const override
    {
        const int x = m_x + m_step * (page.pageNumber - 1);
        return "q\n/" + m_name + " gs\n" + m_colour + " rg\n" + std::to_string(x) + " " + std::to_string(m_y) + " "
            + std::to_string(m_side) + " " + std::to_string(m_side) + " re f\nQ\n";
    }
    bool fallsOutside(const StampedPage&) const override { return false; }
    StampLayer layer() const override { return m_layer; }
    bool variesByPageNumber() const override { return m_step != 0; }

private:
    StampLayer m_layer;
    std::string m_colour;  // "r g b"
    int m_x, m_y, m_side, m_step;
    std::string m_name;
    std::vector<StampResource> m_resources;
};

// Runs the pass over the file with the stamps, as the job does, into out.
void stampWith(const std::string& in, const std::string& out, const std::vector<CStamp*>& stamps)
{
    const std::shared_ptr<const CInputFile> file = CInputFile::open(in);
    CPdfDocument document;
    document.open(file);
    CPdfXref& xref = document.xref();
    CRawObjectSource raw(file, in, document.headerOffset(), xref);
    COutputFile output;
    output.open(out, {file->identity()});
    CRewriteWriter writer(output);
    writer.startNewObjectsAt(static_cast<int32_t>(xref.entries().size()));
    writer.begin(raw, xref.entries());
    CPageTree pages(xref);
    pages.load(xref.rootNum, xref.rootGen);
    const CPageSelection selection(StampOptions{}, std::nullopt);
    for (size_t i = 0; i < stamps.size(); ++i) stamps[i]->writeResources(writer, static_cast<int32_t>(7 + i));
    CStampingPass pass({raw, xref, pages, writer, selection, {stamps.begin(), stamps.end()}, file,
                        file->size() - document.headerOffset()},
                       [] {});
    int64_t scans = 0;
    pass.run(false, false, nullptr, scans);
    EXPECT_EQ(pass.stampedPages(), pages.filledPages);
    writer.finish(xref.entries(), OutputTrailer{xref.rootNum, xref.rootGen, 0, 0, "", ""});
    output.close();
}

std::array<int, 3> colourAt(const Image& page, int x, int y)
{
    const uint8_t* p = page.at(x, y);
    return {p[0] > 128 ? 1 : 0, p[1] > 128 ? 1 : 0, p[2] > 128 ? 1 : 0};
}

} // namespace

// Under the content a blue square over the whole page, over it a green one
// at the lower left; the page's own red square in the middle, drawn with a
// save it leaves open and inside a resources object of its own that already
// has an /ExtGState. Readers show blue round the red, green over the red
// where they meet, and both stamps' states are named in the page's one
// /ExtGState dictionary.
TEST(StampList, StampsUnderAndOverThePageShareItsResourcesAndKeepTheirOrder)
{
    if (!haveTool("pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed";
    TempDir dir;
    const std::string in = dir.write("in.pdf", pagesFixture({"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] "
                                                             "/Resources 4 0 R /Contents 5 0 R >>"},
                                                            "", [](PdfBuilder& p) {
                                                                p.object(4, "<< /ExtGState << /Own 6 0 R >> >>");
                                                                p.stream(5, "", "q 1 0 0 rg 30 30 40 40 re f");
                                                                p.object(6, "<< /Type /ExtGState /ca 1 >>");
                                                            })
                                                   .bytes());
    CSquareStamp under(StampLayer::under, "0 0 1", 0, 0, 100);
    CSquareStamp over(StampLayer::over, "0 1 0", 10, 10, 40);
    const std::string out = dir.file("out.pdf");
    stampWith(in, out, {&under, &over});
    expectQpdfClean(out);

    const std::string bytes = readFile(out);
    EXPECT_NE(bytes.find("/ExtGState << /GS7 " + std::to_string(under.resources()[0].objectNumber) + " 0 R  /GS8 "),
              std::string::npos)
        << "one /ExtGState gains both stamps' entries, in the stamps' order";
    const Image page = renderPage(out, 1);
    ASSERT_EQ(page.width, 100);
    EXPECT_EQ(colourAt(page, 90, 10), (std::array<int, 3>{0, 0, 1})) << "the stamp under the content shows round it";
    EXPECT_EQ(colourAt(page, 60, 40), (std::array<int, 3>{1, 0, 0})) << "the page's content covers the stamp under it";
    EXPECT_EQ(colourAt(page, 40, 60), (std::array<int, 3>{0, 1, 0})) << "the stamp over the content covers it";
    EXPECT_EQ(colourAt(page, 15, 85), (std::array<int, 3>{0, 1, 0}));
}

// A stamp whose drawing follows the page number is drawn for each page,
// while pages alike share the drawing of one that does not.
TEST(StampList, ADrawingThatFollowsThePageNumberIsDrawnForEachPage)
{
    if (!haveTool("pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed";
    TempDir dir;
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << >> >>";
    const std::string in = dir.write("in.pdf", pagesFixture({page, page, page}).bytes());
    CSquareStamp moving(StampLayer::over, "1 0 0", 5, 40, 20, 30);
    CSquareStamp fixed(StampLayer::over, "0 0 1", 0, 0, 10);
    const std::string out = dir.file("out.pdf");
    stampWith(in, out, {&moving, &fixed});
    expectQpdfClean(out);
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE("page " + std::to_string(n));
        const Image render = renderPage(out, n);
        ASSERT_EQ(render.width, 100);
        for (int k = 1; k <= 3; ++k) {
            const int x = 15 + 30 * (k - 1);
            EXPECT_EQ(colourAt(render, x, 50)[1] == 0 && colourAt(render, x, 50)[2] == 0, k == n)
                << "the moving square stands where page " << k << " puts it";
        }
        EXPECT_EQ(colourAt(render, 5, 95), (std::array<int, 3>{0, 0, 1}));
    }
}
