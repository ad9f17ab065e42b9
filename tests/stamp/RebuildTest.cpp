// Files whose cross-reference data lies or is lost: the table is rebuilt from
// the objects the file still holds, the stamp is made on a sound rewrite, and
// the run says the data was rebuilt. Streams whose /Length lies end at their
// "endstream" and are written with the length that holds.

#include "tests/stamp/StampTestSupport.h"

#include <cstdlib>
#include <fstream>

using namespace tessaro;
using namespace tessaro::test;

namespace {

constexpr std::string_view kContent = "0 g 20 120 160 60 re f\n";
constexpr std::string_view kRebuiltWarning = "the file's cross-reference data was damaged and has been rebuilt";

void pageObjects(PdfBuilder& pdf)
{
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>");
    pdf.stream(4, "", kContent);
}

std::string classic()
{
    PdfBuilder pdf;
    pageObjects(pdf);
    pdf.xrefTable("/Root 1 0 R");
    return pdf.bytes();
}

std::string replaced(std::string text, std::string_view from, std::string_view to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The classic file with a content stream of the dictionary given, its
// offsets right: only the stream's length is wrong.
std::string withContentDictionary(const std::string& dictionary)
{
    PdfBuilder pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>");
    pdf.object(4, dictionary + "\nstream\n" + std::string(kContent) + "endstream");
    pdf.object(5, "7");
    pdf.xrefTable("/Root 1 0 R");
    return pdf.bytes();
}

// Counts the pixels where two drawings of a page differ by more than
// anti-aliasing does, leaving out those where the second shows the stamp.
int differencesBesideStamp(const Image& before, const Image& after)
{
    int differences = 0;
    for (int y = 0; y < after.height; ++y) {
        for (int x = 0; x < after.width; ++x) {
            const uint8_t* a = before.at(x, y);
            const uint8_t* b = after.at(x, y);
            if (b[0] > 200 && b[1] < 60 && b[2] < 60) continue;
            if (std::abs(a[0] - b[0]) > 48 || std::abs(a[1] - b[1]) > 48 || std::abs(a[2] - b[2]) > 48) ++differences;
        }
    }
    return differences;
}

std::string cutAt(const std::string& text, std::string_view from, size_t extra = 0)
{
    const size_t at = text.rfind(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.substr(0, at == std::string::npos ? text.size() : at + extra);
}

} // namespace

TEST(Rebuild, DamagedCrossReferenceDataIsRebuiltAndTheStampMade)
{
    struct Case {
        const char* name;
        std::string pdf;
        bool tableRebuilt = true;  // else only a stream's length was wrong
    };
    const std::string good = classic();
    const std::string startxref = good.substr(good.rfind("startxref"));
    const std::vector<Case> cases = {
        {"wrong startxref", replaced(good, startxref, "startxref\n17\n%%EOF\n")},
        {"no startxref", cutAt(good, "startxref")},
        {"every offset shifted", replaced(good, "%PDF-1.4\n", "%PDF-1.4\n% forty bytes that no table counted....\n")},
        {"a /Prev that leads nowhere", [] {
             PdfBuilder pdf;
             pageObjects(pdf);
             pdf.xrefTable("/Root 1 0 R");
             pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Rotate 0 >>");
             pdf.xrefTable("/Root 1 0 R");
             std::string bytes = pdf.bytes();
             const size_t prev = bytes.rfind("/Prev ");
             bytes.replace(prev, bytes.find_first_not_of("0123456789", prev + 6) - prev, "/Prev 99999");
             return bytes;
         }()},
        {"a table cut short", cutAt(good, "\nxref\n", 40)},
        {"a cross-reference stream with a bad /W", [] {
             PdfBuilder pdf;
             pageObjects(pdf);
             pdf.xrefStream(5, "/Root 1 0 R");
             return replaced(pdf.bytes(), "/W [1 4 2]", "/W [1 4]");
         }()},
        {"objects in an object stream, the table lost", [] {
             PdfBuilder pdf;
             pdf.objectStream(6, {{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                  {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>"}});
             pdf.stream(4, "", kContent);
             pdf.xrefStream(5, "/Root 1 0 R");
             return replaced(pdf.bytes(), "/W [1 4 2]", "/W [9 9]");
         }()},
        {"no trailer, the catalog still there", cutAt(good, "trailer")},
        {"a content stream's /Length too long", withContentDictionary("<< /Length 90 >>"), false},
        {"a content stream's /Length too short", withContentDictionary("<< /Length 5 >>"), false},
        {"a content stream without /Length", withContentDictionary("<< >>"), false},
        {"a content stream whose /Length is a wrong indirect number", withContentDictionary("<< /Length 5 0 R >>"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string said;
        const auto run = runStamp(c.pdf, [&said](CStampJob& job) {
            job.progressSink = [&said](std::string_view text) { said += text; };
        });  // runs `qpdf --check` on the output
        ASSERT_EQ(run->error, "");
        EXPECT_EQ(said.find(kRebuiltWarning) != std::string::npos, c.tableRebuilt) << said;
        if (!haveTool("pdftoppm")) continue;
        const Image after = renderPage(run->outputPath, 1);
        ASSERT_EQ(after.width, 200);
        int black = 0;
        int red = 0;
        for (int y = 0; y < after.height; ++y) {
            for (int x = 0; x < after.width; ++x) {
                const uint8_t* p = after.at(x, y);
                if (p[0] < 40 && p[1] < 40 && p[2] < 40) ++black;
                if (p[0] > 200 && p[1] < 60 && p[2] < 60) ++red;
            }
        }
        EXPECT_GT(black, 100) << "the page's own content";
        EXPECT_GT(red, 100) << "the stamp";
        // The page's own content as another reader, repairing the input its
        // own way, draws it.
        if (!haveTool("mutool")) continue;
        const std::string input = run->outputPath + ".input.pdf";
        std::ofstream(input, std::ios::binary) << c.pdf;
        const Image theirs = renderPageWithMutool(input, 1);
        if (theirs.width == 0) continue;  // a file mutool cannot open either
        const Image ours = renderPageWithMutool(run->outputPath, 1);
        ASSERT_EQ(theirs.width, ours.width);
        ASSERT_EQ(theirs.height, ours.height);
        EXPECT_EQ(differencesBesideStamp(theirs, ours), 0);
    }
}

TEST(Rebuild, SoundFilesAreNotRebuiltAndGarbageIsStillRefused)
{
    std::string said;
    const auto sound = runStamp(classic(), [&said](CStampJob& job) {
        job.progressSink = [&said](std::string_view text) { said += text; };
    });
    ASSERT_EQ(sound->error, "");
    EXPECT_EQ(said.find(kRebuiltWarning), std::string::npos);

    // A header and nothing a table could be made of.
    std::string garbage = "%PDF-1.4\n";
    for (int i = 0; i < 20000; ++i) garbage += "obj trailer << >> endobj 1 x obj ";
    EXPECT_EQ(runStamp(garbage)->error, "PDF file was damaged");
}
