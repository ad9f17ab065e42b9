// Append-only output (signed inputs keep their signatures), the trailer's
// /ID, and reproducible output. Checked with real readers: qpdf --check,
// pdfsig and a pdftoppm render.

#include "reader/PdfDocument.h"
#include "reader/PdfException.h"
#include "stamp/StampJob.h"
#include "tests/reader/ReaderTestUtil.h"
#include "tests/stamp/StampTestSupport.h"
#include "tests/support/PdfSigning.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>  // setenv, unsetenv: the reproducible runs read SOURCE_DATE_EPOCH

namespace tessaro::test {
namespace {

// Refers to the pages node as object 2 and the content as object 4, so a fixture using it must
// number them that way; the fixtures here store it as object 3.
constexpr char kPage[] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << >> >>";
// A blue square from (300, 300) to (400, 400), well clear of the stamp, so the page's own drawing
// can never satisfy the check for red.
constexpr char kContent[] = "0 0 1 rg 300 300 100 100 re f";

// A 100 x 60 stamp at (20, 10): its middle is red in a render.
void bigStamp(CStampJob& job)
{
    job.options.width = 100;
    job.options.height = 60;
}

// What one run left behind, copied out so that a test can check it after the job object is gone.
// An empty error means run() returned without a CPdfException; bytes stays empty when there is no
// output file.
struct Outcome {
    std::string error;
    std::string progress;
    std::vector<std::string> warnings;
    bool appended = false;
    bool written = false;
    std::string bytes;
};

// Runs one job from in to out and turns a CPdfException into text in the result; any other
// exception escapes and fails the test. It also writes logo.jpg into dir, which later checks count
// on: the refusal test counts the folder's files, and the command line run reuses the picture.
Outcome stampFile(const std::string& in, const std::string& out, const TempDir& dir,
                  const std::function<void(CStampJob&)>& configure = {})
{
    Outcome result;
    CStampJob job;
    job.inputPath = in;
    job.outputPath = out;
    job.imagePath = dir.write("logo.jpg", redJpeg());
    // Pieces are joined with nothing between them, so a search in progress sees the text exactly
    // as the job sent it.
    job.progressSink = [&](std::string_view text) { result.progress += text; };
    bigStamp(job);
    // Runs after the defaults, so a test can override any of them. An empty std::function must be
    // skipped, as calling it would throw.
    if (configure) configure(job);
    try {
        job.run();
    } catch (const CPdfException& e) {
        result.error = e.message();
    }
    // Read whether or not run() threw, so a failed run still reports its warnings.
    result.warnings = job.result().warnings;
    result.appended = job.result().appended;
    // Looked up on disk rather than inferred from the error: a refused run has to show that it
    // left no file behind.
    result.written = fileExists(out);
    if (result.written) result.bytes = readFile(out);
    return result;
}

// The output is valid to qpdf and shows the stamp on its first page.
void expectStampShown(const std::string& path)
{
    expectQpdfClean(path);
    const Image page = renderPage(path, 1);
    // Guards the row computed below, which would be negative for an empty image. The assertion
    // leaves only this helper; the calling test goes on.
    ASSERT_GT(page.height, 70);
    // The stamp covers x 20 to 120 and y 10 to 70, so its middle is (70, 40) in points. Image rows
    // count down from the top, hence height - 40: row 752 on a page 792 pixels high.
    const uint8_t* middle = page.at(70, page.height - 40);
    // Bounds rather than exact values, since JPEG coding and rendering may shift the colour a
    // little. White paper passes the red test but fails the green and blue ones.
    EXPECT_GT(middle[0], 200);
    EXPECT_LT(middle[1], 60);
    EXPECT_LT(middle[2], 60);
}

// The offset in the file's newest section: the last startxref counts, as each update adds its own.
// The 9 skips the keyword, and stoll skips the line break and stops after the digits. The keyword
// must be present.
int64_t startxrefOf(const std::string& pdf)
{
    return std::stoll(pdf.substr(pdf.rfind("startxref") + 9));
}

// Demands strictly more bytes than the prefix, so an output that is a mere copy of the input, with
// nothing appended, does not pass.
bool startsWith(const std::string& bytes, const std::string& prefix)
{
    return bytes.size() > prefix.size() && bytes.compare(0, prefix.size(), prefix) == 0;
}

// A one-page document, then an update that signs it: a signature field on
// the page with its value, the catalog naming the form.
// A catalog, its page tree and one page with its content, objects 1 to 4.
void addOnePage(PdfBuilder& pdf)
{
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.object(3, kPage);
    pdf.stream(4, "", kContent);
}

// Built as two revisions: the plain page, then an update that replaces the catalog and adds the
// field and its signature dictionary. Only then does signPdf run, over the finished bytes. The
// first /ID element is the same in both trailers and the second changes, as in an ordinary update.
std::string signedFixture(const TempDir& dir, const std::string& catalogExtra = "", const std::string& sigExtra = "")
{
    PdfBuilder pdf;
    addOnePage(pdf);
    pdf.xrefTable("/Root 1 0 R /ID [<0011223344556677> <0011223344556677>]");
    // An update replaces an object whole, so /Type and /Pages have to be repeated beside the new
    // form. /SigFlags 3 sets both standard bits: signatures exist, and the file should be changed
    // by appending only.
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] /SigFlags 3 >> " + catalogExtra + " >>");
    // Field and widget in one dictionary. The empty rectangle gives it nothing to draw, so a
    // render shows just the content and the stamp. The flags are 4 + 128: print and locked.
    pdf.object(5, "<< /FT /Sig /T (Signature1) /V 6 0 R /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /F 132 >>");
    pdf.object(6, signatureDictionary(sigExtra));
    pdf.xrefTable("/Root 1 0 R /ID [<0011223344556677> <8899AABBCCDDEEFF>]");
    return signPdf(pdf.bytes(), dir);
}

// One match anywhere in the report is enough, which suits files with a single signature; it does
// not prove that every signature in a file is valid.
bool signatureValid(const std::string& path)
{
    return pdfsigReport(path).find("Signature is Valid") != std::string::npos;
}

TEST(AppendOnly, SignedFileIsAppendedToAndItsSignatureStaysValid)
{
    if (!haveSigningTools() || !haveTool("qpdf") || !haveTool("pdftoppm")) {
        GTEST_SKIP() << "openssl, pdfsig, qpdf and pdftoppm are needed";
    }
    TempDir dir;
    const std::string input = signedFixture(dir);
    const std::string in = dir.write("signed.pdf", input);
    // Checked before stamping, so that a failure after it points to the stamping and not to the
    // fixture.
    ASSERT_TRUE(signatureValid(in)) << pdfsigReport(in);

    const Outcome out = stampFile(in, dir.file("out.pdf"), dir);
    ASSERT_EQ(out.error, "");
    EXPECT_TRUE(out.appended);
    // Neither incremental nor fullRewrite is set here: the job has to choose appending by itself
    // because the input is signed, and say so.
    EXPECT_NE(out.progress.find("signatures"), std::string::npos) << out.progress;
    EXPECT_TRUE(out.warnings.empty());
    // A signature's /ByteRange holds offsets from the start of the file, so it can stay valid only
    // if the bytes it covers neither move nor change.
    EXPECT_TRUE(startsWith(out.bytes, input)) << "the input's bytes come first, unchanged";
    EXPECT_TRUE(signatureValid(dir.file("out.pdf"))) << pdfsigReport(dir.file("out.pdf"));
    expectStampShown(dir.file("out.pdf"));
}

TEST(AppendOnly, SignedCorpusFileKeepsItsSignature)
{
    const std::filesystem::path file = corpusDir() / "pdfjs-bug854315.pdf";
    // With an empty corpusDir() the path above is a bare file name, which exists() would look for
    // in the working directory; hence the separate test for emptiness.
    if (corpusDir().empty() || !std::filesystem::exists(file)) GTEST_SKIP() << "the corpus file is absent";
    if (!haveTool("pdfsig") || !haveTool("qpdf")) GTEST_SKIP() << "pdfsig and qpdf are needed";
    TempDir dir;
    const Outcome out = stampFile(file.string(), dir.file("out.pdf"), dir);
    ASSERT_EQ(out.error, "");
    EXPECT_TRUE(out.appended);
    EXPECT_TRUE(startsWith(out.bytes, readFile(file.string())));
    EXPECT_TRUE(signatureValid(dir.file("out.pdf"))) << pdfsigReport(dir.file("out.pdf"));
    expectQpdfClean(dir.file("out.pdf"));
    // The page's size is not known here, so the input's own render supplies the height that the
    // output must match.
    const Image before = renderPage(file.string(), 1);
    const Image after = renderPage(dir.file("out.pdf"), 1);
    ASSERT_EQ(after.height, before.height);
    const uint8_t* middle = after.at(70, after.height - 40);
    EXPECT_GT(middle[0], 200);
    EXPECT_LT(middle[1], 60);
}

TEST(AppendOnly, SignedFileRewrittenWholeOnRequestWarns)
{
    if (!haveSigningTools()) GTEST_SKIP() << "openssl and pdfsig are needed";
    TempDir dir;
    const std::string in = dir.write("signed.pdf", signedFixture(dir));
    const Outcome out = stampFile(in, dir.file("out.pdf"), dir, [](CStampJob& job) { job.options.fullRewrite = true; });
    ASSERT_EQ(out.error, "");
    EXPECT_FALSE(out.appended);
    ASSERT_EQ(out.warnings.size(), 1u);
    EXPECT_NE(out.warnings[0].find("no longer validate"), std::string::npos);
    // A warning has to reach both channels with the same text: the result's list, and the progress
    // with a prefix.
    EXPECT_NE(out.progress.find("warning: " + out.warnings[0]), std::string::npos);
    expectQpdfClean(dir.file("out.pdf"));
}

// Inputs whose table has to be rebuilt are appended to all the same where
// they must be: a signed file followed by an unsigned update whose
// startxref is 7 bytes off (the signature still validates), and a sound
// file followed by 4 KB of zero bytes stamped with incremental. The update
// lists every object and leads back to nothing; the signed file is
// rewritten whole only when fullRewrite asks.
TEST(AppendOnly, InputsWithARebuiltTableAreStillAppendedTo)
{
    if (!haveSigningTools() || !haveTool("qpdf") || !haveTool("pdftoppm")) {
        GTEST_SKIP() << "openssl, pdfsig, qpdf and pdftoppm are needed";
    }
    TempDir fixtures;
    std::string damaged = signedFixture(fixtures);
    {
        // Has to be read before anything is appended, as startxrefOf takes the last one in the
        // file. /Prev below then leads correctly to the signed revision; only the update's own
        // startxref is wrong.
        const int64_t prev = startxrefOf(damaged);
        const size_t objectAt = damaged.size();
        damaged += "7 0 obj\n<< /Title (a later update) >>\nendobj\n";
        const size_t xrefAt = damaged.size();
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \r\n", objectAt);
        // /Size 8 is the highest object number, 7, plus one. In "xref\n7 1\n" an offset of 7 falls
        // on the count "1", past the keyword, so no section can be read at the place startxref
        // names.
        damaged += "xref\n7 1\n" + std::string(line) + "trailer\n<< /Size 8 /Root 1 0 R /Info 7 0 R /Prev "
            + std::to_string(prev) + " /ID [<0011223344556677> <FFEEDDCCBBAA9988>] >>\nstartxref\n"
            + std::to_string(xrefAt + 7) + "\n%%EOF\n";
    }
    PdfBuilder sound;
    addOnePage(sound);
    sound.xrefTable("/Root 1 0 R");
    // The zeros leave startxref more than 4,096 bytes before the end of the file. The string must
    // be built from a count, since a literal of zero bytes would end at the first one.
    const std::string zeros = sound.bytes() + std::string(4096, '\0');
    // Objects 2 and 3 exist only inside object stream 6. A classic table has no kind of entry for
    // that, so the section listing them has to be a cross-reference stream.
    PdfBuilder compressed;
    compressed.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    compressed.stream(4, "", kContent);
    compressed.objectStream(6, {{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"}, {3, kPage}});
    compressed.xrefStream(7, "/Root 1 0 R");
    const std::string compressedZeros = compressed.bytes() + std::string(4096, '\0');
    struct Case {
        const char* name;
        std::string input;
        bool incremental;
        bool fullRewrite;
        bool signedInput;
        // Empty for the rewritten case, which leaves the loop before the mark is used. "xref\n0 "
        // is a table whose first subsection starts at object 0.
        const char* sectionMark;  // what the appended section holds
    };
    // The signed input is appended to with both options off, while the unsigned ones need
    // incremental.
    const Case cases[] = {
        {"signed, a damaged later update", damaged, false, false, true, "xref\n0 "},
        {"signed, a damaged later update, rewritten on request", damaged, true, true, true, ""},
        {"4 KB of zero bytes after the end, incremental", zeros, true, false, false, "xref\n0 "},
        // Objects in object streams are listed by a stream.
        {"object streams, 4 KB of zero bytes after the end, incremental", compressedZeros, true, false, false,
         "/Type /XRef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string in = dir.write("in.pdf", c.input);
        if (c.signedInput) {
            ASSERT_TRUE(signatureValid(in)) << pdfsigReport(in);
        }
        const Outcome out = stampFile(in, dir.file("out.pdf"), dir, [&](CStampJob& job) {
            job.options.incremental = c.incremental;
            job.options.fullRewrite = c.fullRewrite;
        });
        ASSERT_EQ(out.error, "");
        // Also guards the index below: the warning about the rebuilt table is expected first in
        // every case.
        ASSERT_FALSE(out.warnings.empty());
        EXPECT_NE(out.warnings[0].find("rebuilt"), std::string::npos) << out.warnings[0];
        expectStampShown(dir.file("out.pdf"));
        if (c.fullRewrite) {
            // Both asked for: the rewrite wins, and says so on standard
            // error even when the progress is silenced.
            EXPECT_FALSE(out.appended);
            ASSERT_EQ(out.warnings.size(), 3u);
            EXPECT_NE(out.warnings[1].find("full rewrite"), std::string::npos) << out.warnings[1];
            EXPECT_NE(out.warnings[2].find("no longer validate"), std::string::npos);
            // stampFile has already put logo.jpg in this folder, so the command can use it. -q
            // silences the progress, yet the warning has to appear in the captured output.
            const CommandResult cli = runCommand(quote(PDFTESSARO_CLI) + " -q --incremental --full-rewrite " + quote(in) + " "
                                                 + quote(dir.file("cli.pdf")) + " -j " + quote(dir.file("logo.jpg")));
            EXPECT_EQ(cli.exitCode, 0);
            EXPECT_NE(cli.output.find("warning: " + out.warnings[1]), std::string::npos) << cli.output;
            // The checks below hold for appended output only.
            continue;
        }
        EXPECT_TRUE(out.appended);
        EXPECT_EQ(out.warnings.size(), 1u);
        EXPECT_TRUE(startsWith(out.bytes, c.input)) << "the input's bytes come first, unchanged";
        // Searching only the appended bytes matters: the damaged input has a /Prev in its own
        // trailer, which a search of the whole output would find.
        const std::string update = out.bytes.substr(c.input.size());
        EXPECT_EQ(update.find("/Prev"), std::string::npos) << "no section of the input's to lead back to";
        EXPECT_NE(update.find(c.sectionMark), std::string::npos) << "the update lists every object";
        if (c.signedInput) {
            EXPECT_TRUE(signatureValid(dir.file("out.pdf"))) << pdfsigReport(dir.file("out.pdf"));
        }
        CPdfDocument reread;
        // The input needed its table rebuilt; the output must not, because the complete listing at
        // its end now has a correct startxref.
        reread.open(dir.file("out.pdf"));
        EXPECT_FALSE(reread.xref().rebuilt()) << "the update's section is read as written";
    }
}

// A certification whose permissions forbid changing pages refuses the
// stamp unless the caller allows it; then the stamp is appended.
TEST(AppendOnly, CertifiedFileRefusedUnlessAllowed)
{
    const std::string reference
        = "/Reference [<< /Type /SigRef /TransformMethod /DocMDP /TransformParams << /Type /TransformParams /P 1 /V /1.2 >> >>]";
    struct Case {
        const char* name;
        std::string sigExtra;
        bool allow;
        bool refused;
    };
    // In the PDF standard /P 1 permits no change, 2 form filling and signing, 3 annotations as
    // well, and a missing /P means 2. A stamp changes the page's content, which none of them
    // covers. The replacements work on copies, so reference stays intact for the other rows.
    const Case cases[] = {
        {"P 1 refused", reference, false, true},
        {"P 1 allowed: appended", reference, true, false},
        {"P 3 refused", std::string(reference).replace(reference.find("/P 1"), 4, "/P 3"), false, true},
        {"no /P: 2, refused", std::string(reference).replace(reference.find("/P 1"), 4, ""), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        PdfBuilder pdf;
        // The certification is found through the catalog's /Perms. No form field is needed, and
        // signPdf is not called, so this test runs without the signing tools.
        pdf.object(1, "<< /Type /Catalog /Pages 2 0 R /Perms << /DocMDP 6 0 R >> >>");
        pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        pdf.object(3, kPage);
        pdf.stream(4, "", kContent);
        pdf.object(6, signatureDictionary(c.sigExtra));
        pdf.xrefTable("/Root 1 0 R");
        const std::string in = dir.write("certified.pdf", pdf.bytes());
        const Outcome out = stampFile(in, dir.file("out.pdf"), dir, [&](CStampJob& job) { job.options.allowCertifiedChange = c.allow; });
        if (c.refused) {
            EXPECT_NE(out.error.find("certified"), std::string::npos) << out.error;
            EXPECT_FALSE(out.written);
            // A temporary file left behind by the refused run would make the count 3.
            EXPECT_EQ(folderListing(dir.path()).size(), 2u) << "nothing but the input and the picture";
        } else {
            ASSERT_EQ(out.error, "");
            // incremental is not set: an allowed change to a certified file must be appended
            // without being asked for.
            EXPECT_TRUE(out.appended);
            EXPECT_TRUE(startsWith(out.bytes, pdf.bytes()));
            expectQpdfClean(dir.file("out.pdf"));
        }
    }
}

// --incremental on unsigned inputs of every section form: each output
// begins with its input, passes qpdf, shows the stamp, is read by our own
// reader, and takes a second stamp the same way.
TEST(AppendOnly, IncrementalOutputOfEverySectionForm)
{
    if (!haveTool("qpdf") || !haveTool("pdftoppm")) GTEST_SKIP() << "qpdf and pdftoppm are needed";
    struct Case {
        const char* name;
        // May write several revisions; whatever it adds last is the newest section, the one the
        // update has to point back to.
        std::function<void(PdfBuilder&)> build;
        const char* sectionMark;  // what the appended section starts with
    };
    const Case cases[] = {
        {"classic table", [](PdfBuilder& pdf) {
             pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
             pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
             pdf.object(3, kPage);
             pdf.stream(4, "", kContent);
             pdf.object(5, "<< /Title (info) >>");
             pdf.xrefTable("/Root 1 0 R /Info 5 0 R");
         }, "xref\n"},
        {"cross-reference stream, page in an object stream", [](PdfBuilder& pdf) {
             pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
             pdf.stream(4, "", kContent);
             pdf.objectStream(6, {{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"}, {3, kPage}});
             pdf.xrefStream(7, "/Root 1 0 R");
         }, "/Type /XRef"},
        {"updated twice, the page replaced by the second update", [](PdfBuilder& pdf) {
             pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
             pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
             // Superseded: this revision's page is 100 points square and has no content. The last
             // update's object 3 is the one in force.
             pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
             pdf.xrefTable("/Root 1 0 R");
             pdf.stream(4, "", kContent);
             pdf.xrefTable("/Root 1 0 R");
             pdf.object(3, kPage);
             pdf.xrefTable("/Root 1 0 R");
         }, "xref\n"},
        // Readers of tables alone see the table; readers of streams follow
        // /Prev to the hybrid section and its hidden stream still.
        {"hybrid: a table with a hidden stream holding the page", [](PdfBuilder& pdf) {
             pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
             pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
             pdf.stream(4, "", kContent);
             pdf.objectStream(5, {{3, kPage}});
             // The single row describes object 3, as /Index [3 1] says: type 2, held in object
             // stream 5 at index 0. The returned offset is needed twice below, for object 6's own
             // row and for /XRefStm.
             const int64_t hidden = appendXrefStream(pdf, 6, "/Type /XRef /Size 7 /W [1 2 1] /Index [3 1]",
                                                     encodeXrefRows({{2, 5, 0}}, 1, 2, 1), false);
             auto line = [](int64_t offset, int generation, char kind) {
                 char text[24];
                 // Exactly 20 bytes: 10 digits, a space, 5 digits, a space, the letter and CR LF.
                 // Readers find rows by multiplying, so the width must not vary. The buffer also
                 // has room for the closing zero.
                 std::snprintf(text, sizeof text, "%010lld %05d %c\r\n", static_cast<long long>(offset), generation, kind);
                 return std::string(text);
             };
             // Taken before the table is written, as startxref must name the table's first byte.
             const int64_t at = pdf.size();
             // The subsections list 0 to 2 and 4 to 6 and leave out object 3, so the page can be
             // reached only through /XRefStm. Object 0 heads the free list with generation 65535,
             // as the format requires.
             pdf.raw("xref\n0 3\n" + line(0, 65535, 'f') + line(pdf.offsetOf(1), 0, 'n') + line(pdf.offsetOf(2), 0, 'n')
                     + "4 3\n" + line(pdf.offsetOf(4), 0, 'n') + line(pdf.offsetOf(5), 0, 'n') + line(hidden, 0, 'n')
                     + "trailer\n<< /Size 7 /Root 1 0 R /XRefStm " + std::to_string(hidden) + " >>\nstartxref\n"
                     + std::to_string(at) + "\n%%EOF\n");
         }, "xref\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        PdfBuilder pdf;
        c.build(pdf);
        const std::string in = dir.write("in.pdf", pdf.bytes());
        const auto incremental = [](CStampJob& job) { job.options.incremental = true; };
        const Outcome first = stampFile(in, dir.file("once.pdf"), dir, incremental);
        ASSERT_EQ(first.error, "");
        EXPECT_TRUE(first.appended);
        ASSERT_TRUE(startsWith(first.bytes, pdf.bytes()));
        // The search starts where the input ends, because the input's own section would match the
        // mark as well.
        EXPECT_NE(first.bytes.find(c.sectionMark, pdf.bytes().size()), std::string::npos);
        expectStampShown(dir.file("once.pdf"));
        CPdfDocument reread;
        reread.open(dir.file("once.pdf"));
        EXPECT_FALSE(reread.xref().rebuilt()) << "the update's section is read as written";
        // The update must lead back to the input's newest section. For the input updated twice
        // that is the third table, from which the older ones are reached in turn.
        EXPECT_NE(first.bytes.find("/Prev " + std::to_string(startxrefOf(pdf.bytes())),
                                   pdf.bytes().size()), std::string::npos);

        // Stamps the first output again, so the job has to read and extend a section that it wrote
        // itself.
        const Outcome second = stampFile(dir.file("once.pdf"), dir.file("twice.pdf"), dir, incremental);
        ASSERT_EQ(second.error, "");
        EXPECT_TRUE(startsWith(second.bytes, first.bytes));
        expectStampShown(dir.file("twice.pdf"));
    }
}

// The /ID array of the output's newest trailer.
std::string outputId(const std::string& bytes)
{
    // The last match belongs to the newest trailer. The slice runs from the opening bracket
    // through the closing one, so "/ID [<00> <11>]" gives "[<00> <11>]". No element may contain a
    // closing bracket, as the first one found ends the slice.
    const size_t at = bytes.rfind("/ID [");
    if (at == std::string::npos) return {};
    return bytes.substr(at + 4, bytes.find(']', at) - at - 3);
}

// The first element of the input's /ID is kept as written (a zero byte and
// escapes included: encryption keys are made from it); the second is new.
// An input without one gets a fresh pair.
TEST(TrailerId, FirstElementKeptSecondNew)
{
    struct Case {
        const char* name;
        std::string trailerId;  // in the input
        bool incremental;
        std::string first;      // expected first element; empty: a fresh one, the same as the second
    };
    const Case cases[] = {
        {"hex with a zero byte, rewritten", "/ID [<00AB00CD00EF> <00AB00CD00EF>]", false, "<00AB00CD00EF>"},
        {"hex with a zero byte, appended", "/ID [<00AB00CD00EF> <1234>]", true, "<00AB00CD00EF>"},
        {"literal with escapes", "/ID [(a\\)b\\000c) (x)]", false, "(a\\)b\\000c)"},
        {"no /ID, rewritten", "", false, ""},
        {"no /ID, appended", "", true, ""},
        {"not an array", "/ID 5", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        PdfBuilder pdf;
        pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        pdf.object(3, kPage);
        pdf.stream(4, "", kContent);
        pdf.xrefTable("/Root 1 0 R " + c.trailerId);
        const std::string in = dir.write("in.pdf", pdf.bytes());
        const Outcome out = stampFile(in, dir.file("out.pdf"), dir, [&](CStampJob& job) { job.options.incremental = c.incremental; });
        ASSERT_EQ(out.error, "");
        const std::string id = outputId(out.bytes);
        // The elements are separated by a space. Starting the search at the expected element's
        // length passes over any space within it: <00AB00CD00EF> has 14 characters and fills
        // positions 1 to 14, so the separator is found at 15.
        const size_t split = id.find(' ', c.first.empty() ? 1 : c.first.size());
        ASSERT_NE(split, std::string::npos) << id;
        const std::string first = id.substr(1, split - 1);
        // The 2 leaves out the separator and the closing bracket.
        const std::string second = id.substr(split + 1, id.size() - split - 2);
        // 32 hex digits and the two angle brackets make 34.
        EXPECT_EQ(second.size(), 34u) << "16 bytes in hex: " << second;
        if (c.first.empty()) {
            EXPECT_EQ(first, second);
        } else {
            EXPECT_EQ(first, c.first);
            EXPECT_NE(second, c.first);
        }
        expectQpdfClean(dir.file("out.pdf"));
    }
}

// With SOURCE_DATE_EPOCH set two runs write the same bytes, rewritten or
// appended; without it the names and /ID differ from run to run.
TEST(Reproducible, SourceDateEpochMakesRunsAlike)
{
    PdfBuilder pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.object(3, kPage);
    pdf.stream(4, "", kContent);
    pdf.xrefTable("/Root 1 0 R /ID [<0011> <0011>]");
    TempDir dir;
    const std::string in = dir.write("in.pdf", pdf.bytes());
    for (const bool incremental : {false, true}) {
        SCOPED_TRACE(incremental ? "appended" : "rewritten");
        // The two outputs have different names, so equal bytes also show that the output path does
        // not leak into the file. The braces make the first run finish before the second starts.
        auto twice = [&](const char* name) {
            const auto set = [&](CStampJob& job) { job.options.incremental = incremental; };
            return std::pair{stampFile(in, dir.file(std::string(name) + "1.pdf"), dir, set).bytes,
                             stampFile(in, dir.file(std::string(name) + "2.pdf"), dir, set).bytes};
        };
        // The last argument replaces a value already present in the environment. The setting holds
        // for the whole process, so it is removed right after the two runs, before any assertion
        // on their results can leave the test.
        ASSERT_EQ(setenv("SOURCE_DATE_EPOCH", "1700000000", 1), 0);
        const auto [a, b] = twice("epoch");
        ASSERT_EQ(unsetenv("SOURCE_DATE_EPOCH"), 0);
        // Failed runs give empty bytes, and two empty strings would compare equal below.
        ASSERT_FALSE(a.empty());
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both PDF files in full on a
        // mismatch.
        EXPECT_TRUE(a == b) << "two runs with SOURCE_DATE_EPOCH differ";
        const auto [c, d] = twice("clock");
        ASSERT_FALSE(c.empty());
        EXPECT_NE(outputId(c), outputId(d));
        EXPECT_FALSE(c == d);
    }
}

} // namespace
} // namespace tessaro::test
