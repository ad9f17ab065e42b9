// The output's frame: the bytes before the first object, the numbering of
// new objects, the cross-reference table and the trailer.

#include "reader/InputFile.h"
#include "reader/PdfDocument.h"
#include "stamp/OutputFile.h"
#include "stamp/RewriteWriter.h"
#include "stamp/RawObjectSource.h"
#include "tests/stamp/StampTestSupport.h"

using namespace tessaro;
using namespace tessaro::test;

namespace {

// The /ID the trailer gives an input that had none: a fresh pair, both
// elements the same 16 bytes in hex. Records a failure for anything else.
std::string freshIdPair(const std::string& trailer)
{
    const size_t at = trailer.find("/ID [");
    if (at == std::string::npos) return "(none)";
    const std::string id = trailer.substr(at + 4, trailer.find(']', at) - at - 3);
    const bool pair = id.size() == 71 && id.substr(1, 34) == id.substr(36, 34) && id[1] == '<' && id[34] == '>';
    EXPECT_TRUE(pair) << id;
    return id;
}

const std::string kBinaryLine = "%\xE2\xE3\xCF\xD3\n";

// The input's text of object n, as the builder wrote it.
std::string inputObject(const PdfBuilder& pdf, int n, std::string_view junk = "")
{
    const auto start = static_cast<size_t>(pdf.offsetOf(n)) + junk.size();
    return pdf.bytes().substr(start, pdf.bytes().find("endobj", start) + 7 - start);
}

void addPage(PdfBuilder& pdf)
{
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>");
    pdf.object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << >> >>");
    pdf.stream(4, "", "0 0 m 10 10 l S");
}

} // namespace

// copyHeader on its own, so that a table with no usable offset can be given.
TEST(OutputFrame, HeaderCopyIsEverythingBeforeTheFirstObjectFromTheHeaderOn)
{
    using Entries = std::vector<XrefEntry>;
    const Entries noUsableOffset = {{0, 65535, kXrefFree}, {3, 0, kXrefInUse}, {7, 0, kXrefCompressed},
                                    {999999, 0, kXrefInUse}, {0, 0, kXrefFree}};
    struct Case {
        const char* name;
        std::string header;
        std::string junk;      // bytes before the header
        std::string preamble;  // bytes between the header and the first object
        const Entries* entries;  // the table to copy for, or the file's own
        std::string expected;
    };
    const Case cases[] = {
        {"usual header", "%PDF-1.4\n" + kBinaryLine, "", "", nullptr, "%PDF-1.4\n" + kBinaryLine},
        {"own version, CR LF lines", "%PDF-1.3\r\n%\xE2\xE3\xCF\xD3\r\n", "", "", nullptr,
         "%PDF-1.3\r\n%\xE2\xE3\xCF\xD3\r\n"},
        {"junk before the header", "%PDF-1.4\n" + kBinaryLine, "MIME junk\r\n\r\n", "", nullptr,
         "%PDF-1.4\n" + kBinaryLine},
        {"bytes before the first object", "%PDF-1.4\n" + kBinaryLine, "", "% made by hand\n9 0 obj\n(old)\nendobj\n",
         nullptr, "%PDF-1.4\n" + kBinaryLine + "% made by hand\n9 0 obj\n(old)\nendobj\n"},
        {"no usable offset: header and binary line", "%PDF-1.4\n" + kBinaryLine, "", "", &noUsableOffset,
         "%PDF-1.4\n" + kBinaryLine},
        {"no usable offset, no binary line", "%PDF-1.7\n", "junk", "", &noUsableOffset, "%PDF-1.7\n"},
        // Readers refuse an output whose header names no version.
        {"a header without a version", "%PDF-\n" + kBinaryLine, "", "", nullptr, "%PDF-1.7\n" + kBinaryLine},
        {"a header without a minor version", "%PDF-1\r\n" + kBinaryLine, "", "", nullptr, "%PDF-1.7\r\n" + kBinaryLine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfBuilder pdf(c.header);
        pdf.raw(c.preamble);
        addPage(pdf);
        pdf.xrefTable("/Root 1 0 R");
        if (!c.junk.empty()) pdf.junkBeforeHeader(c.junk);
        TempDir dir;
        const std::string in = dir.write("in.pdf", pdf.bytes());
        CPdfDocument document;
        document.open(in);
        CRawObjectSource raw(CInputFile::open(in), in, document.headerOffset(), document.xref());
        COutputFile out;
        out.open(dir.file("out.pdf"), {});
        CRewriteWriter writer(out);
        XrefTable given;
        if (c.entries) {
            for (size_t n = 0; n < c.entries->size(); ++n) given.at(n) = (*c.entries)[n];
        }
        writer.copyHeader(raw, c.entries ? given : document.xref().entries());
        out.close();
        EXPECT_EQ(readFile(dir.file("out.pdf")), c.expected);
    }
}

// Byte-level frame of a whole job: numbering of the new objects, every line
// of the table, generations of copied objects and of /Root and /Info.
TEST(OutputFrame, TableAndTrailerNameEveryObjectWithItsGeneration)
{
    PdfBuilder pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>", 1);  // catalog of generation 1
    pdf.object(2, "<< /Type /Pages /Kids [3 0 R 9 0 R] /Count 2 /MediaBox [0 0 612 792] >>");
    pdf.object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << >> >>");
    pdf.stream(4, "", "0 0 m 10 10 l S");
    // 5 is free: never written
    pdf.object(6, "<< /Title (frame) >>", 2);  // information dictionary of generation 2
    pdf.object(7, "(an old object of generation 3)", 3);
    pdf.object(8, "42");
    pdf.object(9, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << >> >>");
    pdf.xrefTable("/Root 1 1 R /Info 6 2 R");

    const auto run = runStamp(pdf);
    ASSERT_EQ(run->error, "");
    const OutputPdf& out = run->out;

    // New objects from the input's table size up: state, image, then two
    // streams per stamped page.
    EXPECT_EQ(run->extGStateNum, 10);
    EXPECT_EQ(run->imageNum, 11);
    ASSERT_EQ(out.xref.size(), 16u);
    EXPECT_EQ(out.bytes.substr(0, 9 + kBinaryLine.size() + 9), "%PDF-1.4\n" + kBinaryLine + "10 0 obj<");
    EXPECT_EQ(out.object(10), "10 0 obj<</Type/ExtGState/ca 1.00>>\nendobj\n");
    EXPECT_EQ(out.object(12), "12 0 obj\n<<\n/Length 2>>\nstream\nq\nendstream\nendobj\n");
    EXPECT_EQ(out.object(14), "14 0 obj\n<<\n/Length 2>>\nstream\nq\nendstream\nendobj\n");
    EXPECT_EQ(out.object(13).substr(0, 20), "13 0 obj\n<<\n/Length ");
    EXPECT_EQ(out.object(15).substr(0, 20), "15 0 obj\n<<\n/Length ");

    EXPECT_EQ(out.bytes.substr(static_cast<size_t>(out.xrefAt), 10), "xref\n0 16\r");
    EXPECT_EQ(out.rawLines[0], "0000000000 65535 f \r");
    EXPECT_EQ(out.rawLines[5], "0000000000 00000 f \r");
    const int generations[16] = {65535, 1, 0, 0, 0, 0, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int n = 1; n < 16; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(out.xref[static_cast<size_t>(n)].generation, generations[n]);
        EXPECT_EQ(out.xref[static_cast<size_t>(n)].inUse, n != 5);
        if (n != 5) {
            const std::string header = std::to_string(n) + " " + std::to_string(generations[n]) + " obj";
            EXPECT_EQ(out.object(n).substr(0, header.size()), header);
        }
    }
    // Untouched objects are the input's bytes.
    for (int n : {1, 4, 6, 7, 8}) EXPECT_EQ(out.object(n), inputObject(pdf, n)) << n;

    EXPECT_EQ(out.trailer, "trailer\n<<\n/Size 16\n/Root 1 1 R\n/Info 6 2 R\n/ID " + freshIdPair(out.trailer)
                               + "\n>>\nstartxref\n" + std::to_string(out.xrefAt) + "\n%%EOF");
}

TEST(OutputFrame, NoInfoGivesATrailerOfSizeAndRootOnly)
{
    PdfBuilder pdf;
    addPage(pdf);
    pdf.xrefTable("/Root 1 0 R");
    const auto run = runStamp(pdf);
    ASSERT_EQ(run->error, "");
    EXPECT_EQ(run->out.trailer,
              "trailer\n<<\n/Size 9\n/Root 1 0 R\n/ID " + freshIdPair(run->out.trailer) + "\n>>\nstartxref\n"
                  + std::to_string(run->out.xrefAt) + "\n%%EOF");
}

// One key names both resources; it stays within what the names were made
// for (a random part below 32768 plus the milliseconds).
TEST(OutputFrame, OneKeyInRangeNamesBothResources)
{
    PdfBuilder pdf;
    addPage(pdf);
    pdf.xrefTable("/Root 1 0 R");
    for (int i = 0; i < 3; ++i) {
        CStampJob job;
        TempDir dir;
        job.inputPath = dir.write("in.pdf", pdf.bytes());
        job.imagePath = dir.write("logo.jpg", redJpeg());
        job.outputPath = dir.file("out.pdf");
        job.run();
        EXPECT_GE(job.result().stampKey, 0);
        EXPECT_LE(job.result().stampKey, 32767 + 999);
        EXPECT_EQ(job.result().gsName, "GS" + std::to_string(job.result().stampKey));
        EXPECT_EQ(job.result().imName, "Im" + std::to_string(job.result().stampKey));
        const std::string out = readFile(job.outputPath);
        EXPECT_NE(out.find("/" + job.result().imName + " " + std::to_string(job.result().imageNum) + " 0 R"), std::string::npos);
        EXPECT_NE(out.find("/" + job.result().gsName + " gs\n"), std::string::npos);
    }
}
