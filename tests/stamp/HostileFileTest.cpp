// Damaged, odd and crafted inputs that real readers still show: the job must
// copy what they show, never blow the output up, and place the stamp as on a
// sound file.

#include "stamp/ContentNesting.h"
#include "tests/stamp/StampTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// The classic table line of object n as the builder wrote it.
std::string xrefLine(const PdfBuilder& pdf, int n, int64_t shift = 0)
{
    char text[32];
    std::snprintf(text, sizeof text, "%010lld 00000 n", static_cast<long long>(pdf.offsetOf(n) + shift));
    return text;
}

} // namespace

TEST(ContentNesting, SavesAndRestoresAreCountedOnlyWhereTheyAreOperators)
{
    const struct {
        const char* content;
        int64_t depth;
        int64_t lowest;
    } cases[] = {
        {"q 1 0 0 1 5 5 cm Q", 0, 0},
        {"q q 0.5 0 0 0.5 0 0 cm Q", 1, 0},
        {"Q q", 0, -1},
        {"Q Q q", -1, -2},
        {"qq QQ q\nQ", 0, 0},
        {"(q q) Tj [(Q) 3 (q)] TJ q", 1, 0},
        {"(a \\) q (nested q) \\\\) Tj", 0, 0},
        {"<71717171> Tj <</q 1 /Q 2>> BDC /q gs", 0, 0},
        {"% q q q\nq", 1, 0},
        {"BI /W 2 /H 1 /BPC 8 /CS /G ID \x01q Q\x02 EI Q", -1, -1},
        {"BI /W 1 /H 1 ID qEI q EI Q", -1, -1},
        {"q\nBT (unterminated", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        for (const size_t piece : {size_t{1}, size_t{3}, size_t{4096}}) {
            CContentNesting nesting;
            const std::string_view content(c.content);
            for (size_t at = 0; at < content.size(); at += piece) nesting.feed(content.substr(at, piece));
            nesting.finish();
            EXPECT_EQ(nesting.depth(), c.depth) << "in pieces of " << piece;
            EXPECT_EQ(nesting.lowest(), c.lowest) << "in pieces of " << piece;
        }
    }
}

// A content stream whose table entry is two bytes off: readers find it, so
// the page keeps its drawing; the object is copied from where it stands.
TEST(HostileFile, AnObjectAFewBytesOffItsEntryIsFound)
{
    if (!haveTool("pdftoppm")) GTEST_SKIP() << "pdftoppm is needed to see the page";
    PdfBuilder pdf = pagesFixture({"<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << >> >>"}, "",
                                  [](PdfBuilder& p) { p.stream(4, "", "0 0 1 rg 300 400 200 200 re f"); });
    std::string bytes = pdf.bytes();
    for (const int64_t shift : {-2, 3}) {
        SCOPED_TRACE(shift);
        std::string moved = bytes;
        moved.replace(moved.rfind(xrefLine(pdf, 4)), 18, xrefLine(pdf, 4, shift));
        const auto run = runStamp(moved, [](CStampJob& j) { j.options.width = 50; j.options.height = 50; });
        ASSERT_EQ(run->error, "");
        EXPECT_EQ(run->out.object(4).substr(0, 8), "4 0 obj\n");
        const Image page = renderPage(run->outputPath, 1);
        ASSERT_GT(page.width, 0);
        const uint8_t* blue = page.at(400, 792 - 500);
        EXPECT_LT(blue[0], 40);
        EXPECT_GT(blue[2], 200) << "the page's own drawing is there";
    }
}

// Objects without "endobj" end where their value does; each is copied once,
// with the "endobj" it lacks, instead of running on to the next "endobj" in
// the file (which copied the rest of the file once per such object).
TEST(HostileFile, ObjectsWithoutEndobjEndWithTheirValue)
{
    PdfBuilder pdf = pagesFixture({"<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << >> >>"}, "",
                                  [](PdfBuilder& p) {
                                      p.stream(4, "", "0 0 1 rg 10 10 50 50 re f");
                                      for (int n = 5; n < 45; ++n) p.object(n, "<< /Pad (" + std::string(200, 'x') + ") >>");
                                  });
    std::string bytes = pdf.bytes();
    // Blanks in place of every endobj but the catalog's and the root's: the
    // offsets stay as the table states them.
    for (size_t at = bytes.find("endobj", static_cast<size_t>(pdf.offsetOf(3))); at != std::string::npos;
         at = bytes.find("endobj", at)) {
        bytes.replace(at, 6, "      ");
    }
    const auto run = runStamp(bytes);
    ASSERT_EQ(run->error, "");
    EXPECT_LT(run->out.bytes.size(), bytes.size() + 2000) << "no object swallowed the ones after it";
    EXPECT_EQ(run->out.object(4).substr(0, 8), "4 0 obj\n");
    EXPECT_NE(run->out.object(4).find("endstream\nendobj\n"), std::string::npos);
    for (int n = 5; n < 45; ++n) {
        EXPECT_EQ(run->out.copiesOf(n), 1) << n;
        EXPECT_EQ(run->out.object(n), std::to_string(n) + " 0 obj\n<< /Pad (" + std::string(200, 'x') + ") >>\nendobj\n")
            << n;
    }
}

// Objects spread over object streams in turn: each stream is inflated at
// most twice while copying, however small the reader's cache.
TEST(HostileFile, ObjectsSpreadOverObjectStreamsDecodeEachStreamAtMostTwice)
{
    constexpr int kStreams = 5;
    constexpr int kPerStream = 30;
    PdfBuilder pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> >>");
    for (int s = 0; s < kStreams; ++s) {
        std::vector<std::pair<int, std::string>> objects;
        for (int k = 0; k < kPerStream; ++k) objects.emplace_back(10 + k * kStreams + s, "(" + std::string(300, 'a' + s) + ")");
        pdf.objectStream(500 + s, objects);
    }
    pdf.xrefStream(600, "/Root 1 0 R");
    const auto run = runStamp(pdf, [](CStampJob& j) { j.tuning.objectStreamBudget = 20000; });  // two streams fit
    ASSERT_EQ(run->error, "");
    EXPECT_LE(run->objectStreamDecodes, 2 * kStreams);
    for (int n = 10; n < 10 + kStreams * kPerStream; ++n) {
        EXPECT_EQ(run->out.copiesOf(n), 1) << n;
        EXPECT_EQ(run->out.object(n), std::to_string(n) + " 0 obj\r(" + std::string(300, 'a' + (n - 10) % kStreams) + ")\nendobj\r")
            << n;
    }
}

// Offsets past 2 GiB: a sparse file whose objects after the catalog start
// beyond them (the blanks between are NUL bytes, which PDF reads as white
// space).
TEST(HostileFile, FilesOverTwoGigabytesAreRead)
{
    TempDir dir;
    const std::string path = dir.file("big.pdf");
    constexpr int64_t kFar = (int64_t{1} << 31) + 12345;
    std::vector<std::pair<int, int64_t>> offsets;
    {
        std::ofstream out(path, std::ios::binary);
        out << "%PDF-1.4\n";
        offsets.emplace_back(1, static_cast<int64_t>(out.tellp()));
        out << "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
        // An object right after the catalog, so that no parser reading ahead
        // of it walks the gigabytes of blanks.
        offsets.emplace_back(5, static_cast<int64_t>(out.tellp()));
        out << "5 0 obj\nnull\nendobj\n";
        out.seekp(kFar);
        const char* const objects[] = {
            "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n",
            "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << >> >>\nendobj\n",
            "4 0 obj\n<< /Length 24 >>\nstream\n0 0 1 rg 9 9 90 90 re f\nendstream\nendobj\n",
        };
        for (int n = 2; n <= 4; ++n) {
            offsets.emplace_back(n, static_cast<int64_t>(out.tellp()));
            out << objects[n - 2];
        }
        const auto xref = static_cast<int64_t>(out.tellp());
        std::sort(offsets.begin(), offsets.end());
        out << "xref\n0 6\n0000000000 65535 f \n";
        for (const auto& [n, at] : offsets) {
            char line[24];
            std::snprintf(line, sizeof line, "%010lld 00000 n \n", static_cast<long long>(at));
            out << line;
        }
        out << "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" << xref << "\n%%EOF\n";
        ASSERT_TRUE(out.good()) << "the file system refused a sparse file";
    }
    ASSERT_GT(std::filesystem::file_size(path), uint64_t{kFar});
    const std::string jpeg = dir.write("logo.jpg", redJpeg());
    const std::string outPath = dir.file("out.pdf");
    CStampJob job;
    job.inputPath = path;
    job.imagePath = jpeg;
    job.outputPath = outPath;
    ASSERT_NO_THROW(job.run());
    EXPECT_EQ(job.result().stampedPages, 1);
    EXPECT_LT(std::filesystem::file_size(outPath), uint64_t{100000}) << "only the objects are copied";
    expectQpdfClean(outPath);
    const OutputPdf out = OutputPdf::parse(readFile(outPath));
    EXPECT_NE(out.object(4).find("0 0 1 rg 9 9 90 90 re f"), std::string::npos);
}

// References past the input's table (a trailer's /Info, a page's annotation)
// never come to name one of the new objects, and /Info is written only when
// the output has that object.
TEST(HostileFile, DanglingReferencesNeverReachNewObjects)
{
    PdfBuilder pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> /Annots [7 0 R 9 0 R] >>");
    pdf.xrefTable("/Root 1 0 R /Info 6 0 R");  // the table has objects 0 to 3
    const auto run = runStamp(pdf);
    ASSERT_EQ(run->error, "");
    EXPECT_EQ(run->out.trailer.find("/Info"), std::string::npos);
    for (const int n : {6, 7, 9}) EXPECT_FALSE(run->out.inUse(n)) << n << " stays free";
    EXPECT_EQ(run->extGStateNum, 4);
    EXPECT_EQ(run->imageNum, 5);
    EXPECT_TRUE(run->out.inUse(8)) << "the numbers between are used";
}

// Each page's saves and restores come out the same whether its content is
// scanned on the scanner's thread or on the job's own, for every way content
// is stored: plain, deflated, arrays of both, a filter needing the reader's
// own decoding, one it cannot decode, damaged data, a stream two pages
// share. Pages are listed in the opposite order to their object numbers, the
// order in which they are copied.
TEST(HostileFile, ContentIsScannedAlikeOnEitherThread)
{
    std::string damaged = deflate("q q q");
    damaged.back() ^= 0x5A;  // a wrong checksum: every byte inflates, then the data is reported damaged
    const struct {
        const char* contents;  // the page's /Contents, or none
        int saves;
        int restores;
    } pages[] = {
        {"20 0 R", 1, 2},          // plain "q 1 0 0 1 5 5 cm"
        {"21 0 R", 3, 2},          // deflated "Q Q q"
        {"[20 0 R 21 0 R]", 2, 2}, // both: q, then Q Q q
        {"22 0 R", 1, 3},          // deflated with a predictor that changes nothing: "q q"
        {"23 0 R", 25, 13},        // a filter the reader cannot decode: fenced in
        {"24 0 R", 25, 16},        // damaged after its last byte, "q q q": fenced in
        {"25 0 R", 1, 2},          // shared with the next page: "q"
        {"25 0 R", 1, 2},
        {"26 0 R", 1, 3},          // an array object: [20 0 R 20 0 R]
        {nullptr, 1, 1},
    };
    const int count = static_cast<int>(std::size(pages));
    PdfBuilder pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int i = count - 1; i >= 0; --i) kids += std::to_string(3 + i) + " 0 R ";
    pdf.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " /MediaBox [0 0 612 792] >>");
    for (int i = 0; i < count; ++i) {
        pdf.object(3 + i, std::string("<< /Type /Page /Parent 2 0 R /Resources << >>")
                              + (pages[i].contents ? std::string(" /Contents ") + pages[i].contents : "") + " >>");
    }
    pdf.stream(20, "", "q 1 0 0 1 5 5 cm");
    pdf.stream(21, "/Filter /FlateDecode", deflate("Q Q q"));
    pdf.stream(22, "/Filter /FlateDecode /DecodeParms << /Predictor 2 /Columns 1 >>", deflate("q q"));
    pdf.stream(23, "/Filter /DCTDecode", "q q q q");
    pdf.stream(24, "/Filter [/FlateDecode]", damaged);
    pdf.stream(25, "", "q");
    pdf.object(26, "[20 0 R 20 0 R]");
    pdf.xrefTable("/Root 1 0 R");

    for (const bool onWorker : {true, false}) {
        SCOPED_TRACE(onWorker ? "on the scanner's thread" : "on the job's thread");
        // The input's own streams are damaged on purpose: qpdf would say so of the output too.
        const auto run = runStamp(pdf, [&](CStampJob& j) { j.tuning.scanOnWorker = onWorker; }, redJpeg(), Validate::no);
        ASSERT_EQ(run->error, "");
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE("page object " + std::to_string(3 + i));
            const std::string opening = run->out.object(run->opening(i));
            const std::string stamp = run->out.object(run->stampStream(i));
            const size_t data = opening.find("stream\n") + 7;
            int saves = 0;
            for (size_t at = data; opening.compare(at, 2, "q\n") == 0; at += 2) ++saves;
            int restores = 0;
            for (size_t at = stamp.find("stream\n") + 7; stamp.compare(at, 3, "\nQ\n") == 0; at += 2) ++restores;
            EXPECT_EQ(saves, pages[i].saves);
            EXPECT_EQ(restores, pages[i].restores);
        }
    }
}

namespace {

// A page of a blue square, its content stream 4 written by body (the
// dictionary, "stream" and the data, as the object's text), with the
// table the builder writes: the damage of each case is made on its bytes.
PdfBuilder squarePage(const std::string& contentObject, const std::string& trailerEntries = "/Root 1 0 R",
                      const std::string& kids = "[3 0 R] /Count 1")
{
    PdfBuilder pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids " + kids + " >>");
    pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << >> >>");
    pdf.object(4, contentObject);
    pdf.object(5, "<< /Title (five) >>");
    pdf.xrefTable(trailerEntries);
    return pdf;
}

constexpr std::string_view kSquare = "0 0 1 rg 20 20 100 100 re f";

std::string streamText(std::string_view dictionary, std::string_view data, std::string_view end = "\nendstream")
{
    return std::string(dictionary) + "\nstream\n" + std::string(data) + std::string(end);
}

// The page encrypted by qpdf with an empty user password.
std::string encryptedSquare(const std::string& qpdfArguments)
{
    TempDir dir;
    const std::string plain = dir.write("plain.pdf", squarePage(streamText("<< /Length 27 >>", kSquare)).bytes());
    const CommandResult made = runCommand("qpdf --allow-weak-crypto --encrypt '' owner " + qpdfArguments + " -- "
                                          + quote(plain) + " " + quote(dir.file("in.pdf")));
    EXPECT_EQ(made.exitCode, 0) << made.output;
    return readFile(dir.file("in.pdf"));
}

// Cut off before its table: trailer, /ID and startxref are lost.
std::string encryptedCutOff(const std::string& qpdfArguments)
{
    const std::string bytes = encryptedSquare(qpdfArguments);
    return bytes.substr(0, bytes.rfind("\nxref\n") + 1);
}

// Its encryption dictionary's "<<" damaged into "E<".
std::string encryptionOpeningDamaged()
{
    std::string bytes = encryptedSquare("256");
    const size_t at = bytes.find("<<", bytes.rfind(" obj", bytes.find("/Filter /Standard")));
    bytes[at] = 'E';
    return bytes;
}

std::string encryptionShown(const std::string& path)
{
    return runCommand("qpdf --show-encryption " + quote(path)).output;
}

} // namespace

// Files that qpdf or mupdf open are stamped, the same whatever the
// placement (content scanned for its saves or not), and the output passes
// `qpdf --check`; an encrypted file whose key cannot be found any more is
// refused saying why, never written unencrypted.
TEST(HostileFile, FilesOtherReadersOpenAreStampedWhateverThePlacement)
{
    const std::string square = streamText("<< /Length 27 >>", kSquare);
    struct Case {
        const char* name;
        std::function<std::string()> make;
        std::string error;
        std::function<void(const StampRun&)> check;
    };
    const Case cases[] = {
        {"a table line with the impossible generation 65536: that object reads as null", [&] {
             const PdfBuilder pdf = squarePage(square, "/Root 1 0 R /Info 5 0 R");
             std::string bytes = pdf.bytes();
             const std::string line = xrefLine(pdf, 5);
             bytes.replace(bytes.rfind(line), line.size(), line.substr(0, 11) + "65536 n");
             return bytes;
         }, "", [](const StampRun& run) {
             EXPECT_FALSE(run.out.inUse(5));
             EXPECT_EQ(run.out.trailer.find("/Info"), std::string::npos);
         }},
        {"a kid past the table that the file holds: the table is rebuilt", [&] {
             const PdfBuilder pdf = squarePage(square, "/Root 1 0 R", "[3 0 R 8 0 R] /Count 2");
             return pdf.bytes() + "8 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>\nendobj\n";
         }, "", [](const StampRun& run) {
             EXPECT_TRUE(run.out.inUse(8));
             EXPECT_NE(run.out.object(8).find(run.imName), std::string::npos) << "page 8 stamped too";
         }},
        {"a /Length naming an object past the table: the data ends at endstream",
         [&] { return squarePage(streamText("<< /Length 9 0 R >>", kSquare)).bytes(); }, "",
         [](const StampRun& run) { EXPECT_NE(run.out.object(4).find("/Length 27"), std::string::npos) << run.out.object(4); }},
        {"a /Length of 2^63 - 1", [&] { return squarePage(streamText("<< /Length 9223372036854775807 >>", kSquare)).bytes(); },
         "", [](const StampRun& run) { EXPECT_NE(run.out.object(4).find("/Length 27"), std::string::npos); }},
        {"a stream without endstream: it ends where its object does",
         [&] { return squarePage(streamText("<< /Length 27 >>", kSquare, "")).bytes(); }, "",
         [](const StampRun& run) { EXPECT_NE(run.out.object(4).find(std::string(kSquare) + "\nendstream\nendobj"), std::string::npos); }},
        {"a file cut off inside its content stream: the data runs to its end", [&] {
             const std::string bytes = squarePage(square).bytes();
             return bytes.substr(0, bytes.find("100 100 re f"));
         }, "", [](const StampRun& run) {
             EXPECT_NE(run.out.object(4).find("/Length 15 >>\nstream\n0 0 1 rg 20 20 \nendstream"), std::string::npos)
                 << run.out.object(4);
         }},
        {"a file cut off inside its content stream, whose /Length ends sooner: the /Length holds", [&] {
             const std::string bytes = squarePage(streamText("<< /Length 9 >>", kSquare)).bytes();
             return bytes.substr(0, bytes.find("100 100 re f"));
         }, "", [](const StampRun& run) {
             EXPECT_NE(run.out.object(4).find("/Length 9 >>\nstream\n0 0 1 rg \nendstream"), std::string::npos)
                 << run.out.object(4);
         }},
        {"a stream whose /Length runs into endobj, without endstream",
         [&] { return squarePage(streamText("<< /Length 30 >>", kSquare, "")).bytes(); }, "",
         [](const StampRun& run) { EXPECT_NE(run.out.object(4).find("/Length 27"), std::string::npos) << run.out.object(4); }},
        {"an attached PDF whose objects have the document's numbers, the table lost", [&] {
             PdfBuilder inner;
             inner.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
             inner.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
             inner.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 50 50] >>");
             inner.xrefTable("/Root 1 0 R");
             PdfBuilder pdf;
             pdf.object(1, "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(inner.pdf) 5 0 R] >> >> >>");
             pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
             pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << >> >>");
             pdf.object(4, square);
             pdf.object(5, "<< /Type /Filespec /F (inner.pdf) /EF << /F 6 0 R >> >>");
             pdf.stream(6, "/Type /EmbeddedFile", inner.bytes());
             pdf.xrefTable("/Root 1 0 R");
             const std::string bytes = pdf.bytes();
             return bytes.substr(0, bytes.rfind("startxref")) + "startxref\n17\n%%EOF\n";
         }, "", [](const StampRun& run) {
             EXPECT_NE(run.out.object(3).find("/MediaBox [0 0 200 200]"), std::string::npos) << run.out.object(3);
             EXPECT_NE(run.out.object(6).find("/MediaBox [0 0 50 50]"), std::string::npos) << "the attachment is whole";
             EXPECT_NE(run.out.object(1).find("/EmbeddedFiles"), std::string::npos);
         }},
        {"an AES-256 file cut off before its table: stamped under the same protection",
         [] { return haveTool("qpdf") ? encryptedCutOff("256") : std::string(); }, "", [](const StampRun& run) {
             EXPECT_NE(encryptionShown(run.outputPath).find("R = 6"), std::string::npos);
         }},
        {"an encryption dictionary whose \"<<\" is damaged: its keys are read, and written with one",
         [] { return haveTool("qpdf") ? encryptionOpeningDamaged() : std::string(); }, "", [](const StampRun& run) {
             EXPECT_NE(encryptionShown(run.outputPath).find("R = 6"), std::string::npos);
             EXPECT_EQ(readFile(run.outputPath).find("E< "), std::string::npos);
         }},
        {"an RC4 file cut off before its table, its /ID lost with it",
         [] { return haveTool("qpdf") ? encryptedCutOff("128 --use-aes=n") : std::string(); },
         "PDF file is encrypted and damaged: the /ID its key is made from was lost with its trailer", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = c.make();
        if (bytes.empty()) continue;  // qpdf, which makes the encrypted input, is not installed
        for (const bool under : {false, true}) {
            SCOPED_TRACE(under ? "under the page" : "over the page");
            const auto run = runStamp(bytes, [&](CStampJob& job) { job.options.under = under; });
            EXPECT_EQ(run->error, c.error);
            EXPECT_EQ(run->outputExists, c.error.empty());
            if (run->error.empty() && c.check) c.check(*run);
        }
    }
}
