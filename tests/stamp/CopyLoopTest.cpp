// The copy loop: which pages are stamped, how every other object is carried
// over (whole, once, from object streams too), and what is left out.

#include "tests/stamp/StampTestSupport.h"

#include <cstring>
#include <set>

using namespace tessaro;
using namespace tessaro::test;

namespace {

std::string inputObject(const PdfBuilder& pdf, int n, size_t junk = 0)
{
    const auto start = static_cast<size_t>(pdf.offsetOf(n)) + junk;
    const size_t streamAt = pdf.bytes().find("stream", start);
    size_t end = pdf.bytes().find("endobj", start);
    if (streamAt < end) end = pdf.bytes().find("endobj", pdf.bytes().find("endstream", streamAt));
    return pdf.bytes().substr(start, end + 7 - start);
}

// Pages 3 to 12, all drawing stream 13.
PdfBuilder tenPages()
{
    return pagesFixture(std::vector<std::string>(10, "<< /Type /Page /Parent 2 0 R /Contents 13 0 R /Resources << >> >>"),
                        "", [](PdfBuilder& pdf) { pdf.stream(13, "", "0 0 m 9 9 l S"); });
}

} // namespace

TEST(CopyLoop, PageSelectionByRangeFromTheEndAndNth)
{
    struct Case {
        const char* name;
        Configure configure;
        std::set<int> stamped;
    };
    const PdfBuilder pdf = tenPages();
    const Case cases[] = {
        {"every page by default", {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"a range", [](CStampJob& j) { j.options.startPage = 3; j.options.endPage = 5; }, {3, 4, 5}},
        {"nth 2: odd pages", [](CStampJob& j) { j.options.nth = 2; }, {1, 3, 5, 7, 9}},
        {"nth 3 leaves every third", [](CStampJob& j) { j.options.nth = 3; }, {1, 2, 4, 5, 7, 8, 10}},
        {"nth 2 from page 2", [](CStampJob& j) { j.options.startPage = 2; j.options.nth = 2; }, {2, 4, 6, 8, 10}},
        {"from the end: start 0, send 2", [](CStampJob& j) { j.options.useend = true; j.options.startPage = 0; j.options.send = 2; }, {8, 9, 10}},
        {"from the end: end 0, eend 1", [](CStampJob& j) { j.options.useend = true; j.options.endPage = 0; j.options.eend = 1; }, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"useend with both set leaves the range", [](CStampJob& j) { j.options.useend = true; j.options.startPage = 2; j.options.endPage = 4; j.options.send = 5; }, {2, 3, 4}},
        {"send beyond the count starts at the first page", [](CStampJob& j) { j.options.useend = true; j.options.startPage = 0; j.options.send = 20; }, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"end 0 without useend stamps nothing", [](CStampJob& j) { j.options.endPage = 0; }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = runStamp(pdf, c.configure);
        ASSERT_EQ(run->error, "");
        std::set<int> stamped;
        for (int page = 1; page <= 10; ++page) {
            if (run->out.object(page + 2) != inputObject(pdf, page + 2)) stamped.insert(page);
        }
        EXPECT_EQ(stamped, c.stamped);
        // Two new streams per stamped page, numbered in page order.
        EXPECT_EQ(run->out.xref.size(), 14 + 2 + 2 * c.stamped.size());
        int k = 0;
        for (int page : c.stamped) {
            const std::string edited = "/Contents[" + std::to_string(run->opening(k)) + " 0 R  13 0 R  "
                + std::to_string(run->stampStream(k)) + " 0 R ]";
            EXPECT_NE(run->out.object(page + 2).find(edited), std::string::npos) << page;
            ++k;
        }
    }
}

// Objects held in object streams come out as plain objects of generation 0;
// the object streams are left out, and so is nothing else.
TEST(CopyLoop, PagesAndResourcesInObjectStreamsAreStampedAsPlainObjects)
{
    PdfBuilder pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.stream(4, "", "0 0 m 9 9 l S");
    pdf.objectStream(20, {{2, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 /MediaBox [0 0 612 792] >>"},
                          {3, "<< /Type /Page /Parent 2 0 R /Resources 5 0 R /Contents 4 0 R >>"},
                          {5, "<< /Font << >> >>"},
                          {6, "<< /Type /Page /Parent 2 0 R /Resources 5 0 R /Contents 4 0 R >>"}});
    pdf.xrefStream(21, "/Root 1 0 R");
    const auto run = runStamp(pdf);
    ASSERT_EQ(run->error, "");
    const OutputPdf& out = run->out;

    EXPECT_FALSE(out.inUse(20)) << "the object stream is left out";
    EXPECT_EQ(out.rawLines[20], "0000000000 00000 f \r");
    EXPECT_TRUE(out.inUse(21)) << "the old cross-reference stream is an ordinary object";
    for (int n : {2, 3, 5, 6}) EXPECT_EQ(out.xref[static_cast<size_t>(n)].generation, 0) << n;
    EXPECT_EQ(out.object(2), "2 0 obj\r<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 /MediaBox [0 0 612 792] >>\nendobj\r");
    EXPECT_EQ(out.object(3), run->fill("3 0 obj\r<< /Type /Page /Parent 2 0 R /Resources 5 0 R "
                                       "/Contents[{Q} 0 R  4 0 R  {S} 0 R ]>>\nendobj\r"));
    EXPECT_EQ(out.object(5), run->fill("5 0 obj\r<</XObject << /{IM} {I} 0 R >>/ExtGState << /{GS} {G} 0 R >> "
                                       "/Font << >> >>\nendobj\r"));
    EXPECT_EQ(out.copiesOf(5), 1) << "shared resources are written once";
}

// Shared resources carry the inserts once; the table names the copy that
// carries them, also where an unchanged copy went out first.
TEST(CopyLoop, SharedObjectsAreEditedOnceAndTheTableNamesTheEditedCopy)
{
    struct Case {
        const char* name;
        PdfBuilder pdf;
        int shared;
        int copies;  // how often it is in the output
        const char* edited;
    };
    auto pages = [](const std::vector<std::string>& kids, const std::string& rootExtra) {
        std::string list;
        for (const std::string& kid : kids) list += kid + " 0 R ";
        return "<< /Type /Pages /Kids [" + list + "] /Count " + std::to_string(kids.size())
            + " /MediaBox [0 0 612 792]" + rootExtra + " >>";
    };
    PdfBuilder after;  // the resources object after the pages
    after.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    after.object(2, pages({"3", "4", "5"}, ""));
    for (int n : {3, 4, 5}) after.object(n, "<< /Type /Page /Parent 2 0 R /Contents 8 0 R /Resources 9 0 R >>");
    after.stream(8, "", "0 0 m 9 9 l S");
    after.object(9, "<< /ProcSet [/PDF] >>");
    after.xrefTable("/Root 1 0 R");

    PdfBuilder before;  // the resources object before the pages: copied unchanged first
    before.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    before.object(2, pages({"4", "5", "6"}, ""));
    before.object(3, "<< /ProcSet [/PDF] >>");
    for (int n : {4, 5, 6}) before.object(n, "<< /Type /Page /Parent 2 0 R /Contents 8 0 R /Resources 3 0 R >>");
    before.stream(8, "", "0 0 m 9 9 l S");
    before.xrefTable("/Root 1 0 R");

    PdfBuilder xobjects;  // a shared /XObject dictionary by reference
    xobjects.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    xobjects.object(2, pages({"3", "4"}, ""));
    for (int n : {3, 4}) xobjects.object(n, "<< /Type /Page /Parent 2 0 R /Contents 8 0 R /Resources << /XObject 9 0 R >> >>");
    xobjects.stream(8, "", "0 0 m 9 9 l S");
    xobjects.object(9, "<< >>");
    xobjects.xrefTable("/Root 1 0 R");

    PdfBuilder inherited;  // resources held by the root node
    inherited.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    inherited.object(2, pages({"3", "4"}, " /Resources << >>"));
    for (int n : {3, 4}) inherited.object(n, "<< /Type /Page /Parent 2 0 R /Contents 8 0 R >>");
    inherited.stream(8, "", "0 0 m 9 9 l S");
    inherited.xrefTable("/Root 1 0 R");

    const Case cases[] = {
        {"resources after the pages", after, 9, 1, "9 0 obj\n<</XObject << /{IM} {I} 0 R >>/ExtGState << /{GS} {G} 0 R >> /ProcSet [/PDF] >>\nendobj\n"},
        {"resources before the pages", before, 3, 2, "3 0 obj\n<</XObject << /{IM} {I} 0 R >>/ExtGState << /{GS} {G} 0 R >> /ProcSet [/PDF] >>\nendobj\n"},
        {"a shared /XObject dictionary", xobjects, 9, 1, "9 0 obj\n<< /{IM} {I} 0 R  >>\nendobj\n"},
        {"resources inherited from the root node", inherited, 2, 2,
         "2 0 obj\n<< /Type /Pages /Kids [3 0 R 4 0 R ] /Count 2 /MediaBox [0 0 612 792] /Resources <</XObject << /{IM} {I} 0 R >>/ExtGState << /{GS} {G} 0 R >> >> >>\nendobj\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = runStamp(c.pdf);
        ASSERT_EQ(run->error, "");
        EXPECT_EQ(run->out.copiesOf(c.shared), c.copies);
        EXPECT_EQ(run->out.object(c.shared), run->fill(c.edited));
    }
}

// Objects are cut whole, found where the table says, and left out only when
// they are object streams or the linearization dictionary.
TEST(CopyLoop, ObjectsAreCopiedWholeAndOnlyObjectStreamsAndLinearizationAreLeftOut)
{
    const std::string embedded = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
    for (const std::string junk : {"", "From: mail gateway\r\n\r\n"}) {
        SCOPED_TRACE(junk.empty() ? "from the first byte" : "junk before the header");
        PdfBuilder pdf;
        pdf.object(1, "<< /Linearized 1 /L 2000 /O 4 /E 900 /N 1 /T 1500 /H [600 120] >>");
        pdf.object(2, "<< /Type /Catalog /Pages 3 0 R /Names << /EmbeddedFiles << /Names [(a.pdf) 7 0 R] >> >> >>");
        pdf.object(3, "<< /Type /Pages /Kids [4 0 R] /Count 1 /MediaBox [0 0 612 792] >>");
        pdf.object(4, "<< /Type /Page /Parent 3 0 R /Contents 5 0 R /Resources << /Font << /F1 8 0 R >> >> >>");
        pdf.stream(5, "", "BT /F1 12 Tf 10 10 Td (endobj ObjStm) Tj ET");
        pdf.stream(6, "/Type /EmbeddedFile", embedded);
        pdf.object(7, "<< /Type /Filespec /F (a.pdf) /EF << /F 6 0 R >> /Desc (/Type /ObjStm) >>");
        pdf.object(8, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontFile 9 0 R >>");
        pdf.stream(9, "/Length1 12", "ObjStm bytes");  // font program bytes that happen to read ObjStm
        pdf.object(10, "<< /Length 11 0 R >>\nstream\n" + embedded + "\nendstream");  // /Length by reference
        pdf.object(11, std::to_string(embedded.size()));
        pdf.objectStream(12, {{13, "(held)"}});
        // "endobj" inside strings ends no object either.
        pdf.object(15, "<< /Title (How endobj ends an object) /Subject <656e646f626a> /Keywords (\\) endobj) >>");
        pdf.stream(16, "/Note (endobj)", "data");
        pdf.xrefStream(14, "/Root 2 0 R /Info 15 0 R");
        if (!junk.empty()) pdf.junkBeforeHeader(junk);

        const auto run = runStamp(pdf);
        ASSERT_EQ(run->error, "");
        const OutputPdf& out = run->out;
        EXPECT_EQ(out.bytes.substr(0, 9), "%PDF-1.4\n");
        EXPECT_FALSE(out.inUse(1)) << "the linearization dictionary is left out";
        EXPECT_EQ(out.bytes.find("/Linearized"), std::string::npos);
        EXPECT_FALSE(out.inUse(12)) << "the object stream is left out";
        EXPECT_EQ(out.object(13), "13 0 obj\r(held)\nendobj\r");
        for (int n : {2, 3, 5, 6, 7, 8, 9, 10, 11, 15, 16}) {
            EXPECT_EQ(out.object(n), inputObject(pdf, n, junk.size())) << "object " << n << " is copied whole";
            EXPECT_EQ(out.copiesOf(n), 1) << n;
        }
    }
}

// Where /Length does not end the data, the first "endobj" ends the object:
// it never swallows the objects after it. The data ends at its "endstream",
// and the copy says so in its /Length.
TEST(CopyLoop, UnusableLengthFallsBackToTheFirstEndobj)
{
    PdfBuilder pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.object(3, "<< /Type /Page /Parent 2 0 R /Resources << >> >>");
    pdf.object(4, "<< /Length 9999 >>\nstream\nabc\nendstream");
    pdf.object(5, "<< /Length 1 >>\nstream\nabc\nendstream");
    pdf.object(6, "(after)");
    // 7 is listed at 6's offset: its own header stands a few bytes on, where
    // readers find it.
    pdf.object(7, "(seven)");
    pdf.xrefTable("/Root 1 0 R");
    auto line = [&pdf](int n) {
        char text[32];
        std::snprintf(text, sizeof text, "%010lld 00000 n", static_cast<long long>(pdf.offsetOf(n)));
        return std::string(text);
    };
    std::string bytes = pdf.bytes();
    bytes.replace(bytes.rfind(line(7)), line(7).size(), line(6));

    const auto run = runStamp(bytes, {}, redJpeg(), Validate::no);
    ASSERT_EQ(run->error, "");
    for (int n : {6, 7}) EXPECT_EQ(run->out.object(n), inputObject(pdf, n)) << n;
    EXPECT_EQ(run->out.object(4), "4 0 obj\n<< /Length 3 >>\nstream\nabc\nendstream\nendobj\n");
    EXPECT_EQ(run->out.object(5), "5 0 obj\n<< /Length 3 >>\nstream\nabc\nendstream\nendobj\n");
}

// A page that is not stamped draws nothing of the stamp, also where it
// shares its contents array with a stamped page.
TEST(CopyLoop, AnUnstampedPageSharingAContentsArrayStaysUnstamped)
{
    const PdfBuilder pdf = pagesFixture(std::vector<std::string>(2, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>"), "",
                                        [](PdfBuilder& p) {
                                            p.object(5, "[6 0 R]");
                                            p.stream(6, "", "0 0 m 9 9 l S");
                                        });
    const auto run = runStamp(pdf, [](CStampJob& job) { job.options.endPage = 1; });
    ASSERT_EQ(run->error, "");
    EXPECT_EQ(run->out.object(4), inputObject(pdf, 4));
    EXPECT_EQ(run->out.object(5), inputObject(pdf, 5));
    EXPECT_NE(run->out.object(3).find(run->fill("/Contents [{Q} 0 R 6 0 R {S} 0 R ]")), std::string::npos);
}

// A later update's version of an object is the one copied.
TEST(CopyLoop, IncrementalUpdatesCopyTheNewestVersion)
{
    PdfBuilder pdf = pagesFixture({"<< /Type /Page /Parent 2 0 R /Resources << >> /Contents 4 0 R >>"}, "",
                                  [](PdfBuilder& p) { p.stream(4, "", "0 0 m 9 9 l S"); });
    pdf.object(4, "<< /Length 3 >>\nstream\nnew\nendstream");
    pdf.object(5, "(added)");
    pdf.xrefTable("/Root 1 0 R");
    const auto run = runStamp(pdf);
    ASSERT_EQ(run->error, "");
    EXPECT_EQ(run->out.object(4), "4 0 obj\n<< /Length 3 >>\nstream\nnew\nendstream\nendobj\n");
    EXPECT_EQ(run->out.copiesOf(4), 1);
    EXPECT_EQ(run->out.object(5), "5 0 obj\n(added)\nendobj\n");
}

// Numbers a file names without objects behind them cost neither memory nor
// output: the output's table ends at the highest number written, and an
// object far above the others starts a subsection of its own.
TEST(CopyLoop, TablesFollowTheObjectsPresentNotTheNumbersNamed)
{
    constexpr int kFar = 8'388'607;
    constexpr size_t kMaxOutput = 64 * 1024;  // the fixture and the picture; a free line per number is 160 MB
    auto fixture = [] {
        PdfBuilder pdf;
        pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>");
        pdf.object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << >> >>");
        pdf.stream(4, "", "0 0 m 10 10 l S");
        return pdf;
    };
    struct Case {
        const char* name;
        std::string input;
        bool farWritten;  // object kFar is in use and copied
    };
    std::vector<Case> cases;
    {
        PdfBuilder pdf = fixture();
        pdf.object(kFar, "(far)");
        pdf.xrefTable("/Root 1 0 R");
        cases.push_back({"subsection 8388607 1 in use", pdf.bytes(), true});
        char line[32];
        std::snprintf(line, sizeof line, "%010lld 00000 n\r\n", static_cast<long long>(pdf.offsetOf(kFar)));
        std::string freeLine = pdf.bytes();
        freeLine.replace(freeLine.rfind(line), 20, "0000000000 65535 f\r\n");
        cases.push_back({"subsection 8388607 1 free", freeLine, false});
    }
    {
        // A newer cross-reference stream of entries no byte wide.
        PdfBuilder pdf = fixture();
        const int64_t table = pdf.xrefTable("/Root 1 0 R");
        const int64_t at = pdf.size();
        pdf.raw("50 0 obj\n<< /Type /XRef /Size 8388607 /W [0 0 0] /Index [0 8388607] /Root 1 0 R /Prev "
                + std::to_string(table) + " /Length 0 >>\nstream\n\nendstream\nendobj\nstartxref\n"
                + std::to_string(at) + "\n%%EOF\n");
        cases.push_back({"stream with /W [0 0 0] /Index [0 8388607]", pdf.bytes(), false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = runStamp(c.input);
        ASSERT_EQ(run->error, "");
        EXPECT_LT(run->out.bytes.size(), kMaxOutput);
        // The first subsection ends at the last object written below the gap.
        EXPECT_LT(run->out.xref.size(), 16u);
        const bool farSection = run->out.bytes.find("\r8388607 ", static_cast<size_t>(run->out.xrefAt)) != std::string::npos;
        EXPECT_EQ(farSection, c.farWritten);
        EXPECT_EQ(run->out.bytes.find("(far)") != std::string::npos, c.farWritten);
    }
}

// Padding after an object of an object stream (up to the next object, or
// to the end of the data) is not part of it.
TEST(CopyLoop, ObjectsFromObjectStreamsEndAfterTheirValue)
{
    constexpr size_t kPadding = 1 << 20;
    const std::string padding(kPadding, ' ');
    PdfBuilder pdf = pagesFixture({"<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << >> >>"}, "",
                                  [&](PdfBuilder& pdf) {
                                      pdf.stream(4, "", "0 0 m 10 10 l S");
                                      pdf.objectStream(20, {{10, "(middle)" + padding}, {11, "[12 0 R]" + padding},
                                                            {12, "<< /Last true >>" + padding}});
                                      pdf.xrefStream(30, "/Root 1 0 R");
                                  });
    const auto run = runStamp(pdf);
    ASSERT_EQ(run->error, "");
    EXPECT_LT(run->out.bytes.size(), kPadding);
    EXPECT_EQ(run->out.object(10), "10 0 obj\r(middle) endobj\r");
    EXPECT_EQ(run->out.object(11), "11 0 obj\r[12 0 R] endobj\r");
    EXPECT_EQ(run->out.object(12), "12 0 obj\r<< /Last true >> endobj\r");
}

// Pages that alternate between two object streams larger than the cache's
// budget: each stream is inflated a bounded number of times, not once per
// page.
TEST(CopyLoop, ObjectStreamsLargerThanTheBudgetAreInflatedABoundedNumberOfTimes)
{
    constexpr int kPages = 16;
    constexpr int64_t kBudget = 16 * 1024;
    const std::string filler = "(" + std::string(4 * kBudget, 'x') + ")";
    PdfBuilder pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    std::vector<std::pair<int, std::string>> held[2];
    for (int i = 0; i < kPages; ++i) {
        kids += std::to_string(10 + i) + " 0 R ";
        held[i % 2].emplace_back(10 + i, "<< /Type /Page /Parent 2 0 R /Contents 3 0 R /Resources << >> >>");
    }
    pdf.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " /MediaBox [0 0 612 792] >>");
    pdf.stream(3, "", "0 0 m 10 10 l S");
    held[0].emplace_back(40, filler);
    held[1].emplace_back(41, filler);
    pdf.objectStream(30, held[0]);
    pdf.objectStream(31, held[1]);
    pdf.xrefStream(50, "/Root 1 0 R");
    const auto run = runStamp(pdf, [&](CStampJob& job) { job.tuning.objectStreamBudget = kBudget; });
    ASSERT_EQ(run->error, "");
    EXPECT_EQ(run->out.copiesOf(40), 1);
    EXPECT_LE(run->objectStreamDecodes, 2 * CPdfXref::kDecodesBeforeKept);
}

// An object whose table offset is 3 KB early is found by a search of the
// whole file; one that is nowhere fails the run instead of vanishing.
TEST(CopyLoop, AMisplacedObjectIsFoundOrTheRunFails)
{
    constexpr int64_t kEarly = 3000;
    struct Case {
        const char* name;
        bool headerKept;
        std::string error;
    };
    const Case cases[] = {
        {"3 KB early", true, ""},
        {"not in the file", false, "Corrupted PDF file: object 5 0 is not in the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfBuilder pdf;
        pdf.object(1, "<< /Type /Catalog /Pages 2 0 R /Extra 5 0 R >>");
        pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>");
        pdf.object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << >> >>");
        pdf.stream(4, "", "0 0 m 10 10 l S");
        pdf.raw("% " + std::string(static_cast<size_t>(kEarly), 'x') + "\n");
        pdf.object(5, "<< /Note (found again) >>");
        pdf.xrefTable("/Root 1 0 R");
        std::string bytes = pdf.bytes();
        char stated[32], early[32];
        std::snprintf(stated, sizeof stated, "%010lld 00000 n", static_cast<long long>(pdf.offsetOf(5)));
        std::snprintf(early, sizeof early, "%010lld 00000 n", static_cast<long long>(pdf.offsetOf(5) - kEarly));
        bytes.replace(bytes.rfind(stated), std::strlen(stated), early);
        if (!c.headerKept) bytes.replace(static_cast<size_t>(pdf.offsetOf(5)), 7, "5 0 xbj");
        const auto run = runStamp(bytes);
        EXPECT_EQ(run->error, c.error);
        if (c.error.empty()) {
            EXPECT_EQ(run->out.object(5), "5 0 obj\n<< /Note (found again) >>\nendobj\n");
        } else {
            EXPECT_FALSE(run->outputExists);
        }
    }
}
