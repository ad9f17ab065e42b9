// The page tree walk: pages in order, each with the box placement measures
// from, on trees that are nested, indirect, compressed or damaged.

#include "reader/PdfDocument.h"
#include "stamp/PageTree.h"
#include "tests/stamp/StampTestSupport.h"

#include <cstdio>
#include <cstring>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// An expected row of the page table. A box left out is a default PageBox, which these cases take
// as Letter, 0 0 612 792, and a turn left out is 0.
struct Row {
    int32_t objectNumber;
    PageBox box = {};
    int32_t rotate = 0;
};

const PageBox kA4{0, 0, 595, 842};

struct Case {
    const char* name;
    // The catalog has to come first when compressed is set, because walk writes the first entry as
    // a plain object and packs all the others.
    std::vector<std::pair<int, std::string>> objects;  // catalog 1 and root node 2 included
    std::vector<Row> rows;
    // What the tree reports as its count, which follows the root's /Count where that is an
    // integer. It may therefore be larger than the number of rows.
    int32_t pageCount;
    bool compressed = false;  // everything but the catalog in an object stream
};

// The fixture, opened, with its tree loaded; the document outlives the tree.
struct Walked {
    // Members are destroyed in reverse order: the tree goes before the document whose table it was
    // built on, and the directory with the file goes last. Reordering these fields would break
    // that.
    TempDir dir;
    CPdfDocument document;
    std::unique_ptr<CPageTree> tree;
    // The message of a failed load, empty when the load succeeded.
    std::string error;
};

// Builds the fixture, opens it and loads its tree. Only the load is guarded, so a fixture that
// cannot even be opened throws into the test instead of passing for a damaged tree. The result
// lives on the heap, so the document keeps its address when it is handed back.
std::unique_ptr<Walked> walk(const Case& c)
{
    PdfBuilder pdf;
    if (c.compressed) {
        pdf.object(1, c.objects.front().second);
        // Objects in an object stream can be found only through a cross-reference stream, so this
        // branch writes one in place of the classic table. The numbers 50 and 51 have to stay
        // clear of those in the case.
        pdf.objectStream(50, {c.objects.begin() + 1, c.objects.end()});
        pdf.xrefStream(51, "/Root 1 0 R");
    } else {
        for (const auto& [n, body] : c.objects) pdf.object(n, body);
        pdf.xrefTable("/Root 1 0 R");
    }
    auto walked = std::make_unique<Walked>();
    walked->document.open(walked->dir.write("in.pdf", pdf.bytes()));
    walked->tree = std::make_unique<CPageTree>(walked->document.xref());
    try {
        walked->tree->load(walked->document.xref().rootNum, walked->document.xref().rootGen);
    } catch (const CPdfException& e) {
        // Kept and not thrown on, so that a test can compare the text, with the empty string
        // standing for success.
        walked->error = e.message();
    }
    return walked;
}

} // namespace

TEST(PageTree, PagesInTreeOrderWithTheNearestCropBoxElseMediaBox)
{
    const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    auto page = [](const std::string& extra = "") { return "<< /Type /Page /Parent 2 0 R " + extra + " >>"; };
    // A CropBox from any level wins over a MediaBox, even a nearer one: the page with MediaBox [0
    // 0 300 400] gets the node's 595 by 842. A short box keeps the defaults for what it lacks, so
    // [10 20] becomes 10 20 612 792. A /Rotate of 90.0 is no integer and gives 0, not the node's
    // 90.
    const Case cases[] = {
        {"flat, no boxes: Letter", {{1, catalog}, {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"}, {3, page()}, {4, page()}},
         {{3}, {4}}, 2},
        {"nested nodes, depth first",
         {{1, catalog}, {2, "<< /Type /Pages /Kids [5 0 R 9 0 R] /Count 3 >>"},
          {5, "<< /Type /Pages /Kids [6 0 R 7 0 R] /Count 2 >>"}, {6, page()}, {7, page()}, {9, page()}},
         {{6}, {7}, {9}}, 3},
        {"/Kids given by reference to an array",
         {{1, catalog}, {2, "<< /Type /Pages /Kids 12 0 R /Count 2 >>"}, {3, page()}, {4, page()}, {12, "[3 0 R 4 0 R]"}},
         {{3}, {4}}, 2},
        {"a node without /Type is known by its /Kids",
         {{1, catalog}, {2, "<< /Kids [5 0 R] /Count 1 >>"}, {5, "<< /Kids [3 0 R] >>"}, {3, page()}}, {{3}}, 1},
        {"the generation written in /Kids is ignored",
         {{1, catalog}, {2, "<< /Type /Pages /Kids [3 1 R] /Count 1 >>"}, {3, page()}}, {{3}}, 1},
        {"A4 MediaBox on the root",
         {{1, catalog}, {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 595 842] >>"}, {3, page()}},
         {{3, kA4}}, 1},
        {"the page's MediaBox over the node's",
         {{1, catalog}, {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 595 842] >>"},
          {3, page("/MediaBox [0 0 300 400]")}},
         {{3, {0, 0, 300, 400}}}, 1},
        {"a node's CropBox over the page's MediaBox; a sibling keeps its own CropBox",
         {{1, catalog}, {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /CropBox [0 0 595 842] >>"},
          {3, page("/MediaBox [0 0 300 400]")}, {4, page("/CropBox [10 10 200 300]")}},
         {{3, kA4}, {4, {10, 10, 200, 300}}}, 2},
        {"short and fractional boxes",
         {{1, catalog}, {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"}, {3, page("/CropBox [10 20]")},
          {4, page("/CropBox [-10.5 .5 600 800]")}},
         {{3, {10, 20, 612, 792}}, {4, {-10.5f, 0.5f, 600, 800}}}, 2},
        {"reversed corners make the same rectangle",
         {{1, catalog}, {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"}, {3, page("/MediaBox [612 792 0 0]")},
          {4, page("/CropBox [600 10 20 700]")}},
         {{3, {0, 0, 612, 792}}, {4, {20, 10, 600, 700}}}, 2},
        {"a box by reference is followed; a box inside a nested dictionary is not the page's",
         {{1, catalog}, {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"}, {3, page("/MediaBox 8 0 R")},
          {4, page("/PieceInfo << /X << /CropBox [1 1 2 2] >> >>")}, {8, "[0 0 595 842]"}},
         {{3, kA4}, {4}}, 2},
        {"/Count smaller than the tree: the rest are not listed",
         {{1, catalog}, {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 2 >>"}, {3, page()}, {4, page()}, {5, page()}},
         {{3}, {4}}, 2},
        {"/Count larger than the tree",
         {{1, catalog}, {2, "<< /Type /Pages /Kids [3 0 R] /Count 5 >>"}, {3, page()}}, {{3}}, 5},
        {"no /Count: the pages found are counted",
         {{1, catalog}, {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] >>"}, {3, page()}, {4, page()}}, {{3}, {4}}, 2},
        {"a /Count that is not an integer counts as none",
         {{1, catalog}, {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count (2) >>"}, {3, page()}, {4, page()}},
         {{3}, {4}}, 2},
        {"a loop back to the root is not followed",
         {{1, catalog}, {2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 1 >>"}, {3, page()},
          {5, "<< /Type /Pages /Kids [2 0 R 5 0 R] >>"}},
         {{3}}, 1},
        {"a page listed twice is two rows",
         {{1, catalog}, {2, "<< /Type /Pages /Kids [3 0 R 3 0 R 4 0 R] /Count 3 >>"}, {3, page()}, {4, page()}},
         {{3}, {3}, {4}}, 3},
        {"a node with no kids",
         {{1, catalog}, {2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 1 >>"}, {3, page()}, {5, "<< /Type /Pages >>"}},
         {{3}}, 1},
        {"/Rotate is inherited from the nearest node that has it",
         {{1, catalog}, {2, "<< /Type /Pages /Kids [5 0 R 7 0 R 8 0 R 9 0 R] /Count 4 /Rotate 90 >>"},
          {5, "<< /Type /Pages /Kids [6 0 R] /Count 1 /Rotate 180 >>"}, {6, page()}, {7, page("/Rotate 270")},
          {8, page()}, {9, page("/Rotate 90.0")}},
         {{6, {}, 180}, {7, {}, 270}, {8, {}, 90}, {9, {}, 0}}, 4},
        {"everything in an object stream",
         {{1, catalog}, {2, "<< /Type /Pages /Kids [5 0 R 4 0 R] /Count 2 /CropBox [0 0 595 842] >>"},
          {5, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"}, {3, page()}, {4, page("/CropBox [1 2 3 4]")}},
         {{3, kA4}, {4, {1, 2, 3, 4}}}, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto walked = walk(c);
        ASSERT_EQ(walked->error, "");
        const CPageTree* tree = walked->tree.get();
        EXPECT_EQ(tree->pageCount, c.pageCount);
        // Has to be an ASSERT: the loops below index the table by the expected rows.
        ASSERT_EQ(tree->pageTable.size(), c.rows.size());
        // filledPages counts the rows really found, whereas pageCount may only repeat /Count. With
        // /Count 5 over a single page they are 1 and 5.
        EXPECT_EQ(tree->filledPages, static_cast<int32_t>(c.rows.size()));
        for (size_t i = 0; i < c.rows.size(); ++i) {
            const PageEntry& row = tree->pageTable[i];
            EXPECT_EQ(row.objectNumber, c.rows[i].objectNumber) << i;
            const PageBox& b = c.rows[i].box;
            // The box is reached through the tree and not read from the row, because rows with the
            // same box may share one.
            const PageBox& box = tree->boxOf(row);
            EXPECT_EQ(std::vector<float>({box.llx, box.lly, box.urx, box.ury}),
                      std::vector<float>({b.llx, b.lly, b.urx, b.ury}))
                << i;
            EXPECT_EQ(row.rotate, c.rows[i].rotate) << i;
        }
        // A page listed twice is found at its first row.
        for (size_t i = 0; i < c.rows.size(); ++i) {
            // Looks for the first expected row with the same object number. It stops at row i at
            // the latest, which matches itself; for the rows 3, 3, 4 the results are 0, 0 and 2.
            size_t first = 0;
            while (c.rows[first].objectNumber != c.rows[i].objectNumber) ++first;
            EXPECT_EQ(tree->pageIndexOf(c.rows[i].objectNumber), static_cast<int32_t>(first));
        }
        EXPECT_EQ(tree->pageIndexOf(2), std::nullopt);  // the root node is no page
    }
}

// Pages share box rows: sizes that come back after many others, and sizes
// that differ in a fraction only, must still give each page its own.
TEST(PageTree, EveryPageKeepsItsBoxWhenManySizesAlternate)
{
    // The page count of 0 is a placeholder that this test does not compare. The root node is added
    // after the loop, when its /Kids are known.
    Case c{"many sizes", {{1, "<< /Type /Catalog /Pages 2 0 R >>"}}, {}, 0};
    // Eleven boxes, some of them close on purpose: 612 and 612.5 wide, or starting at 0 and at
    // 0.25. A lookup that rounded to whole points would give one page the box of another.
    const std::vector<PageBox> sizes = {
        {0, 0, 612, 792}, {0, 0, 595, 842}, {0, 0, 612.5f, 792}, {0.25f, 0, 612, 792}, {10, 10, 300, 400},
        {0, 0, 842, 595}, {1, 2, 3, 4}, {0, 0, 100, 100}, {0, 0, 200, 200}, {0, 0, 300, 300}, {0, 0, 400, 400},
    };
    std::string kids;
    for (int i = 0; i < 40; ++i) {
        // Through all sizes, then back and forth among them.
        const PageBox& box = sizes[static_cast<size_t>(i < 11 ? i : (i * 7) % 11)];
        // From page 11 on the step of 7 through 11 sizes gives 0, 7, 3, 10 and so on. As 7 and 11
        // have no common factor, neighbouring pages always differ and every size comes back after
        // the others. The page objects are 10 to 49, clear of the catalog and the root.
        const int number = 10 + i;
        char text[160];
        std::snprintf(text, sizeof text, "<< /Type /Page /Parent 2 0 R /MediaBox [%g %g %g %g] >>", box.llx, box.lly, box.urx, box.ury);
        c.objects.emplace_back(number, text);
        c.rows.push_back({number, box});
        kids += std::to_string(number) + " 0 R ";
    }
    c.objects.emplace_back(2, "<< /Type /Pages /Kids [" + kids + "] /Count 40 >>");
    const auto walked = walk(c);
    ASSERT_EQ(walked->error, "");
    ASSERT_EQ(walked->tree->pageTable.size(), c.rows.size());
    for (size_t i = 0; i < c.rows.size(); ++i) {
        const PageBox& got = walked->tree->boxOf(walked->tree->pageTable[i]);
        const PageBox& want = c.rows[i].box;
        // Comparing bytes demands the very same floating-point values, so a box that is merely
        // close does not pass.
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << i << ": " << got.llx << " " << got.urx;
    }
}

TEST(PageTree, DamagedTreesFail)
{
    const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    // Without a usable root node there is no tree to walk, so these fail, unlike a missing kid
    // further down, which is passed over. Rows and count are left empty because only the message
    // is compared.
    const Case cases[] = {
        {"a catalog without /Pages", {{1, "<< /Type /Catalog >>"}, {2, "<< /Type /Pages /Kids [] /Count 0 >>"}}, {}, 0},
        {"/Pages that is no reference", {{1, "<< /Type /Catalog /Pages << /Kids [] >> >>"}}, {}, 0},
        {"a root node that is missing", {{1, catalog}, {3, "<< /Type /Page >>"}}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(walk(c)->error, "PDF file was damaged");
    }
}

// Kids that are no page (an object the file lacks, one past the table, a
// number, a font dictionary) are passed over as readers pass over them: the
// tree's real pages are found, in order, and nothing else is listed.
TEST(PageTree, KidsThatAreNoPageArePassedOver)
{
    const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    const std::string page = "<< /Type /Page /Parent 2 0 R >>";
    // In the first case object 8 is there to stretch the table past 7, which makes 7 a gap inside
    // the table, while 70 lies beyond its end. The count still follows /Count: 3 with two rows,
    // and 2 with none at all when no kid is a page.
    const Case cases[] = {
        {"a kid that is a free object", {{1, catalog}, {2, "<< /Type /Pages /Kids [3 0 R 7 0 R 4 0 R] /Count 3 >>"},
          {3, page}, {4, page}, {8, "null"}}, {{3}, {4}}, 3},
        {"a kid beyond the table", {{1, catalog}, {2, "<< /Type /Pages /Kids [3 0 R 70 0 R] /Count 2 >>"}, {3, page}},
         {{3}}, 2},
        {"a kid that is a number", {{1, catalog}, {2, "<< /Type /Pages /Kids [5 0 R 3 0 R] /Count 2 >>"}, {3, page}, {5, "42"}},
         {{3}}, 2},
        {"a font among the kids; a page without /Type still counts",
         {{1, catalog}, {2, "<< /Type /Pages /Kids [3 0 R 5 0 R 6 0 R] /Count 3 >>"}, {3, page},
          {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}, {6, "<< /Parent 2 0 R /MediaBox [0 0 595 842] >>"}},
         {{3}, {6, kA4}}, 3},
        {"only kids that are no page", {{1, catalog}, {2, "<< /Type /Pages /Kids [7 0 R 5 0 R] /Count 2 >>"}, {5, "42"}},
         {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Walked> walked = walk(c);
        ASSERT_EQ(walked->error, "");
        ASSERT_EQ(walked->tree->pageTable.size(), c.rows.size());
        for (size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(walked->tree->pageTable[i].objectNumber, c.rows[i].objectNumber);
            const PageBox& box = walked->tree->boxOf(walked->tree->pageTable[i]);
            // The upper right corner is enough to tell the two boxes used here apart, 612 by 792
            // and 595 by 842.
            EXPECT_EQ(box.urx, c.rows[i].box.urx);
            EXPECT_EQ(box.ury, c.rows[i].box.ury);
        }
        EXPECT_EQ(walked->tree->pageCount, c.pageCount);
    }
}

namespace {

// A chain of levels nodes above one page: the catalog is 1, the nodes 2
// on, the page last.
PdfBuilder chain(int levels)
{
    PdfBuilder pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    for (int i = 0; i < levels; ++i) {
        // Node 2 + i names 3 + i as its only kid, so the last node points at 2 + levels, the page.
        // With 300 levels the nodes are 2 to 301, the page is 302 and its content 303.
        pdf.object(2 + i, "<< /Type /Pages /Kids [" + std::to_string(3 + i) + " 0 R] /Count 1 >>");
    }
    pdf.object(2 + levels, "<< /Type /Page /MediaBox [0 0 612 792] /Contents " + std::to_string(3 + levels) + " 0 R >>");
    pdf.stream(3 + levels, "", "0 0 m 10 10 l S");
    pdf.xrefTable("/Root 1 0 R");
    return pdf;
}

} // namespace

// However deep a page lies it is found, counted and stamped. Only a tree
// deeper than the bound fails, and says how deep it may be.
TEST(PageTree, PagesDeepDownAreFoundAndStamped)
{
    // Both depths have to fit within the bound the job itself uses. A depth of 5000 would also
    // strain a walk that called itself once for each level.
    for (const int levels : {300, 5000}) {
        SCOPED_TRACE(levels);
        const PdfBuilder pdf = chain(levels);
        TempDir dir;
        CStampJob job;
        job.inputPath = dir.write("in.pdf", pdf.bytes());
        job.imagePath = dir.write("logo.jpg", redJpeg());
        job.outputPath = dir.file("out.pdf");
        ASSERT_NO_THROW(job.run());
        EXPECT_EQ(job.result().pageCount, 1);
        EXPECT_EQ(job.result().stampedPages, 1);
        expectQpdfClean(job.outputPath);
        const OutputPdf out = OutputPdf::parse(readFile(job.outputPath));
        // The page, object 2 + levels, has to be written anew with a /Contents array that begins
        // with the object right after the image. This shows that the stamp reached the deep page
        // itself and not just the counters.
        EXPECT_NE(out.object(2 + levels).find("/Contents[" + std::to_string(job.result().imageNum + 1) + " 0 R"), std::string::npos);
    }

    const PdfBuilder pdf = chain(40);
    TempDir dir;
    CPdfDocument document;
    document.open(dir.write("in.pdf", pdf.bytes()));
    // The bound counts nodes and not the page below them: 40 nodes pass with a bound of 40 and
    // fail with 39. The two runs hold the limit from both sides.
    for (const auto& [bound, error] : std::vector<std::pair<int32_t, std::string>>{
             {40, ""}, {39, "PDF file was damaged: its page tree is more than 39 levels deep"}}) {
        // Each bound gets a tree of its own over the same open document, so nothing found in one
        // walk carries over to the next.
        CPageTree tree(document.xref(), bound);
        std::string message;
        try {
            tree.load(document.xref().rootNum, document.xref().rootGen);
        } catch (const CPdfException& e) {
            message = e.message();
        }
        EXPECT_EQ(message, error) << bound;
        if (error.empty()) {
            EXPECT_EQ(tree.filledPages, 1);
        }
    }
}
