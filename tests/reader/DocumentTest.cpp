// Opening documents: the header search, short files, reopening, and input
// that is bad in ways a reader must survive.
#include "tests/reader/ReaderTestUtil.h"

#include <gtest/gtest.h>

using namespace tessaro;
using namespace tessaro::test;

TEST(Document, OffsetsCountFromTheHeader)
{
    struct Case {
        const char* name;
        size_t junk;
        bool stream;
        int64_t headerOffset;
    };
    const std::vector<Case> cases = {
        {"300 bytes of junk, classic table", 300, false, 300},
        {"300 bytes of junk, cross-reference stream", 300, true, 300},
        {"junk up to byte 1017", 1017, false, 1017},
        {"no junk", 0, true, 0},
    };
    for (const Case& c : cases) {
        PdfBuilder pdf;
        addPages(pdf);
        if (c.stream) {
            pdf.objectStream(4, {{5, "(five)"}});
            pdf.xrefStream(6, "/Root 1 0 R");
        } else {
            pdf.xrefTable("/Root 1 0 R");
        }
        pdf.junkBeforeHeader(std::string(c.junk, 'j'));
        OpenedPdf opened(pdf);
        EXPECT_EQ(opened.doc.headerOffset(), c.headerOffset) << c.name;
        EXPECT_TRUE(opened.fetch(1).dictionary()->get("Type").isName("Catalog")) << c.name;
        EXPECT_EQ(opened.fetch(3).kind(), kindDictionary) << c.name;
        if (c.stream) {
            EXPECT_EQ(describe(opened.fetch(5)), "s:five") << c.name;
            EXPECT_EQ(readAll(opened.fetch(4)).substr(0, 4), "5 0 ") << c.name;
        }
    }
}

TEST(Document, AHeaderTooLateOrMissingLeavesOffsetsFromTheFileStart)
{
    // The builder's offsets count from byte 0 here: the "header" it is
    // given holds the junk.
    for (const std::string& start : {std::string(1018, 'j') + "%PDF-1.4\n", std::string(2000, 'j') + "%PDF-1.4\n",
                                     std::string("%!PS-Adobe-3.0\n"), std::string()}) {
        PdfBuilder pdf(start);
        addPages(pdf);
        pdf.xrefTable("/Root 1 0 R");
        OpenedPdf opened(pdf);
        EXPECT_EQ(opened.doc.headerOffset(), 0) << start.size();
        EXPECT_EQ(opened.fetch(2).kind(), kindDictionary) << start.size();
    }
}

TEST(Document, ShortFilesAreSearchedWhole)
{
    PdfBuilder pdf("%PDF-1.0\n");
    pdf.object(1, "<< /Pages 2 0 R >>");
    pdf.object(2, "<< /Count 0 >>");
    pdf.xrefTable("/Root 1 0 R");
    ASSERT_LT(pdf.size(), 400);
    OpenedPdf opened(pdf);
    EXPECT_EQ(opened.fetch(2).kind(), kindDictionary);

    // Around the size of the tail that is searched.
    for (const int64_t target : {int64_t{1022}, int64_t{1023}, int64_t{1024}}) {
        PdfBuilder sized;
        addPages(sized);
        sized.object(4, "(" + std::string(static_cast<size_t>(target - sized.size() - 240), 'x') + ")");
        sized.xrefTable("/Root 1 0 R");
        std::string bytes = sized.bytes();
        ASSERT_LE(static_cast<int64_t>(bytes.size()), target);
        bytes += std::string(static_cast<size_t>(target) - bytes.size(), '\n');
        OpenedPdf sizedPdf(bytes);
        EXPECT_EQ(sizedPdf.fetch(3).kind(), kindDictionary) << target;
    }
    EXPECT_EQ(openMessage(""), "PDF file was damaged");
    EXPECT_EQ(openMessage("startxre"), "PDF file was damaged");
}

TEST(Document, ReopeningAndClosing)
{
    TempDir dir;
    auto write = [&](const char* name, const char* marker) {
        PdfBuilder pdf;
        addPages(pdf);
        pdf.object(4, marker);
        pdf.xrefTable("/Root 1 0 R");
        return dir.write(name, pdf.bytes());
    };
    const std::string first = write("first.pdf", "(first)");
    const std::string second = write("second.pdf", "(second)");
    CPdfDocument doc;
    doc.open(first);
    doc.open(second);
    EXPECT_TRUE(doc.opened());
    EXPECT_EQ(describe(doc.xref().fetchObject(4, 0)), "s:second");
    doc.close();
    doc.close();
    EXPECT_FALSE(doc.opened());

    // A failed open leaves the document closed, also when it was open.
    doc.open(first);
    const std::string broken = dir.write("broken.pdf", "%PDF-1.4\nnothing here\n");
    EXPECT_THROW(doc.open(broken), CPdfException);
    EXPECT_FALSE(doc.opened());
    doc.open(first);
    EXPECT_EQ(describe(doc.xref().fetchObject(4, 0)), "s:first");
}

TEST(HostileDocument, DeepNestingInAnObject)
{
    PdfBuilder pdf;
    addPages(pdf);
    pdf.object(4, std::string(100000, '[') + std::string(100000, ']'));
    pdf.object(5, std::string(100000, '['));
    pdf.object(6, "<< /A " + std::string(50000, '[') + " >>\nstream\nHELLO\nendstream");
    // Just within the bound, a stream whose /Length leads back into the same
    // object: every nested fetch parses to that depth again, and the nested
    // fetches end before the stack does.
    pdf.object(7, std::string(CPdfParser::kMaxNestingDepth - 1, '[') + "<< /Length 7 0 R >> stream\nHELLO\nendstream");
    pdf.xrefTable("/Root 1 0 R");
    OpenedPdf opened(pdf);
    for (const int n : {4, 5, 6}) EXPECT_EQ(opened.fetch(n).kind(), kindError) << n;
    EXPECT_EQ(opened.fetch(7).kind(), kindArray);
    EXPECT_EQ(opened.fetch(3).kind(), kindDictionary);
}

TEST(HostileDocument, ReferencesThatBranchAtEveryLevelEnd)
{
    // Each fetch of these objects needs two more fetches of the same object:
    // without a bound on the fetches one fetch makes, 2^32 parses.
    PdfBuilder pdf;
    addPages(pdf);
    pdf.object(4, "<< /Length 5 /Filter 4 0 R /DecodeParms 4 0 R >>\nstream\nHELLO\nendstream");
    pdf.object(5, "[<< /Length 5 0 R >> stream\nA\nendstream << /Length 5 0 R >> stream\nB\nendstream]");
    pdf.object(6, "<< /Length 5 /Filter [6 0 R] /DecodeParms [6 0 R] >>\nstream\nHELLO\nendstream");
    // An object stream whose objects are streams with such lengths.
    pdf.objectStream(7, {{8, "<< /Length 8 0 R >> stream\nA\nendstream"}, {9, "[8 0 R 9 0 R]"}});
    pdf.xrefStream(10, "/Root 1 0 R");
    OpenedPdf opened(pdf);
    EXPECT_EQ(opened.fetch(4).kind(), kindError);
    EXPECT_EQ(opened.fetch(5).kind(), kindArray);
    EXPECT_EQ(opened.fetch(6).kind(), kindError);
    EXPECT_NO_THROW(opened.fetch(8));
    EXPECT_EQ(describe(opened.fetch(9)), "[8 0 R 9 0 R]");
    // A fetch after all that has its whole allowance again.
    EXPECT_EQ(opened.fetch(3).kind(), kindDictionary);
}

TEST(HostileDocument, NumbersBeyond32Bits)
{
    PdfBuilder pdf;
    addPages(pdf);
    pdf.object(4, "[99999999999 -99999999999 4294967297 99999999999 0 R]");
    pdf.xrefTable("/Root 1 0 R");
    OpenedPdf opened(pdf);
    EXPECT_EQ(describe(opened.fetch(4)), "[i:2147483647 i:-2147483648 i:2147483647 2147483647 0 R]");
}

TEST(HostileDocument, LengthsBeyondTheFile)
{
    // A length past the file's end is no length: the data ends at its
    // "endstream", or at its object's "endobj" where "endstream" is missing
    // too. With neither keyword after it, the file cut off inside the
    // object, the length holds as far as the file reaches.
    PdfBuilder pdf;
    addPages(pdf);
    pdf.object(4, "<< /Length 2147483647 >>\nstream\nHELLO\nendstream");
    pdf.object(5, "<< /Length 2147483647 /Filter /FlateDecode >>\nstream\nHELLO\nendstream");
    pdf.object(6, "<< /Length 99999999999 >>\nstream\nHELLO\nendstream");
    pdf.object(7, "<< /Length 99999999999 >>\nstream\nHELLO");
    pdf.object(8, "<< /Length 3 >>\nstream\nHELLO");
    pdf.object(9, "<< /Length 9223372036854775807 >>\nstream\nHELLO");
    pdf.xrefTable("/Root 1 0 R");
    std::string bytes = pdf.bytes();
    for (const int n : {8, 9}) bytes.replace(bytes.find("endobj", static_cast<size_t>(pdf.offsetOf(n))), 6, "      ");
    OpenedPdf opened(bytes);
    EXPECT_EQ(readAll(opened.fetch(4)), "HELLO");
    EXPECT_EQ(opened.fetch(5).kind(), kindStream);
    EXPECT_EQ(readAll(opened.fetch(6)), "HELLO");
    EXPECT_EQ(readAll(opened.fetch(7)), "HELLO");
    EXPECT_EQ(readAll(opened.fetch(8)), "HEL");
    const std::string toTheEnd = readAll(opened.fetch(9));
    EXPECT_EQ(toTheEnd.substr(0, 5), "HELLO");
    EXPECT_EQ(toTheEnd.size(), bytes.size() - bytes.find("HELLO", static_cast<size_t>(pdf.offsetOf(9))));
}

TEST(HostileDocument, StructuralValuesTakenFromTheFileAreChecked)
{
    // Offsets and numbers in the cross-reference data that point nowhere
    // give null objects, never reads outside the file.
    PdfBuilder pdf;
    addPages(pdf);
    const int64_t at = pdf.size();
    const char* f = "%lld %d %c\r\n";
    std::string table = "xref\n0 8\n0 65535 f\r\n";
    for (int n = 1; n <= 3; ++n) table += std::to_string(pdf.offsetOf(n)) + " 0 n\r\n";
    table += "4294967295 0 n\r\n";   // the largest offset
    table += "-5 0 n\r\n";           // negative
    table += "99999999999 0 n\r\n";  // beyond 32 bits
    char line[32];
    std::snprintf(line, sizeof line, f, static_cast<long long>(at), 0, 'n');
    table += line;                   // the table's own offset
    pdf.raw(table + "trailer\n<< /Size 8 /Root 1 0 R >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n");
    OpenedPdf opened(pdf);
    for (const int n : {4, 5, 6, 7}) EXPECT_EQ(opened.fetch(n).kind(), kindNull) << n;
    EXPECT_EQ(opened.fetch(1).kind(), kindDictionary);
}
