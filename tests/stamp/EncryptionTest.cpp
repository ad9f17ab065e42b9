// Encrypted inputs: files qpdf encrypts in every way it can are stamped
// under the same protection, which qpdf reports unchanged and readers open
// with the same passwords; files that cannot be opened or may not be changed
// are refused with a message that says why, and nothing is written.

#include "tests/stamp/StampTestSupport.h"
#include "tests/support/PdfEncryption.h"
#include "tests/support/PngFixture.h"


using namespace tessaro;
using namespace tessaro::test;

namespace {

// Two light pages, the first with a marker string in its own dictionary,
// with another in the document information: strings that must read the same
// after the output is decrypted again. Their content is balanced, which the
// content scan (on its own thread for two pages) can only tell once it has
// decrypted it.
PdfBuilder plainFixture()
{
    PdfBuilder pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 /MediaBox [0 0 200 200] >>");
    pdf.object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << >> /PieceInfo << /Tessaro << "
                  "/LastModified (D:20260101000000) /Private (page marker) >> >> >>");
    pdf.stream(4, "", "q 0.6 0.8 1 rg 0 0 200 200 re f Q\n");
    pdf.object(5, "<< /Title (title marker) /Producer <4d61726b6572> >>");
    pdf.object(6, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R /Resources << >> >>");
    pdf.stream(7, "", "q 0.6 0.8 1 rg 0 0 200 200 re f Q\n");
    pdf.xrefTable("/Root 1 0 R /Info 5 0 R");
    return pdf;
}

struct Kind {
    const char* name;
    std::string qpdfArguments;  // after --encrypt: user, owner, bits, options
    std::string password;       // given to the job
    bool incremental = false;   // the stamp appended to the input's bytes
    std::string picture = redJpeg();
};

// 16 x 8 red PNGs: one of 8-bit RGB, whose compressed data is written as it
// is; one of a palette with its last column transparent and a colour
// profile, whose palette is a string and whose mask and profile are
// streams of their own.
std::string redPng(bool palette)
{
    PngSpec spec;
    spec.width = 16;
    spec.height = 8;
    spec.colorType = palette ? 3 : 2;
    for (int y = 0; y < spec.height; ++y) {
        for (int x = 0; x < spec.width; ++x) {
            if (palette) spec.samples.push_back(x == spec.width - 1 ? 1 : 0);
            else spec.samples.insert(spec.samples.end(), {255, 0, 0});
        }
    }
    if (palette) {
        spec.palette = {{255, 0, 0}, {0, 0, 255}};
        spec.paletteAlpha = {255, 0};
        spec.iccProfile = minimalIccProfile("RGB ");
    }
    return makePng(spec);
}

// Everything after a line qpdf prints before its report of the handler.
std::string encryptionReport(const std::string& path, const std::string& password)
{
    const CommandResult r = runCommand("qpdf --show-encryption --password=" + quote(password) + " " + quote(path));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return r.output;
}

bool redAround(const Image& image, int x, int y)
{
    if (x >= image.width || y >= image.height) return false;
    const uint8_t* p = image.at(x, y);
    return p[0] > 200 && p[1] < 60 && p[2] < 60;
}

// Stamps in with the picture at its path and the password into out: the
// job's message, empty on success.
std::string stampEncrypted(const std::string& in, const std::string& out, const std::string& picture,
                           const std::string& password, bool incremental)
{
    CStampJob job;
    job.inputPath = in;
    job.outputPath = out;
    job.imagePath = picture;
    job.options.password = password;
    job.options.incremental = incremental;
    try {
        job.run();
    } catch (const CPdfException& e) {
        return e.message();
    }
    EXPECT_EQ(job.result().appended, incremental);
    return "";
}

} // namespace

TEST(Encryption, EveryKindQpdfWritesIsStampedUnderTheSameProtection)
{
    if (!haveTool("qpdf") || !haveTool("pdftoppm")) GTEST_SKIP() << "qpdf and pdftoppm are needed for the encryption checks";
    const Kind kinds[] = {
        {"40-bit RC4, empty user password", "'' owner 40 --", ""},
        {"128-bit RC4", "user owner 128 --use-aes=n --", "user"},
        {"128-bit RC4 with object streams, opened by the owner", "user owner 128 --use-aes=n -- --object-streams=generate",
         "owner"},
        {"128-bit AES, empty user password", "'' owner 128 --use-aes=y --", ""},
        {"128-bit AES, cleartext metadata, object streams", "user owner 128 --use-aes=y --cleartext-metadata -- --object-streams=generate",
         "user"},
        {"256-bit AES (revision 6)", "user owner 256 --", "user"},
        {"256-bit AES with object streams, empty user password", "'' owner 256 -- --object-streams=generate", ""},
        {"256-bit AES, revision 5", "user owner 256 --force-R5 --", "owner"},
        {"128-bit AES, modification withheld, opened by the owner", "user owner 128 --use-aes=y --modify=none --", "owner"},
        {"40-bit RC4, modification withheld, opened by the owner", "user owner 40 --modify=n --", "owner"},
        // Appended updates: a table after a table, and a cross-reference
        // stream after one, whose page comes out of an object stream.
        {"128-bit RC4, appended", "user owner 128 --use-aes=n --", "user", true},
        {"256-bit AES with object streams, appended", "'' owner 256 -- --object-streams=generate", "", true},
        {"128-bit RC4, a PNG's own compressed data", "user owner 128 --use-aes=n --", "user", false, redPng(false)},
        {"256-bit AES, a PNG's palette, mask and profile", "user owner 256 --", "user", false, redPng(true)},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        TempDir dir;
        const std::string plain = dir.write("plain.pdf", plainFixture().bytes());
        const std::string encrypted = dir.file("in.pdf");
        const CommandResult made = runCommand("qpdf --allow-weak-crypto --encrypt " + kind.qpdfArguments + " " + quote(plain) + " " + quote(encrypted));
        ASSERT_EQ(made.exitCode, 0) << made.output;
        const std::string out = dir.file("out.pdf");
        ASSERT_EQ(stampEncrypted(encrypted, out, dir.write("logo", kind.picture), kind.password, kind.incremental), "");
        // An appended update leaves the input's bytes as they were.
        const std::string input = readFile(encrypted);
        EXPECT_EQ(readFile(out).compare(0, input.size(), input) == 0, kind.incremental);
        EXPECT_EQ(encryptionReport(out, kind.password), encryptionReport(encrypted, kind.password));
        const CommandResult check = runCommand("qpdf --check --password=" + quote(kind.password) + " " + quote(out));
        EXPECT_EQ(check.exitCode, 0) << check.output;

        // Decrypted again, the strings read as they were written.
        const std::string decrypted = dir.file("decrypted.pdf");
        const CommandResult decrypt = runCommand("qpdf --decrypt --qdf --object-streams=disable --password=" + quote(kind.password)
                                                 + " " + quote(out) + " " + quote(decrypted));
        ASSERT_EQ(decrypt.exitCode, 0) << decrypt.output;
        const std::string clear = readFile(decrypted);
        EXPECT_NE(clear.find("(page marker)"), std::string::npos);
        EXPECT_NE(clear.find("(title marker)"), std::string::npos);
        EXPECT_NE(clear.find("0.6 0.8 1 rg"), std::string::npos);
        // Content read as balanced gets one save before it: content that
        // could not be decrypted would be fenced in by a run of them.
        EXPECT_EQ(clear.find("q\nq\nq\n"), std::string::npos);

        // The picture stands 20 points in and 10 up, 16 by 8, on the page;
        // pdftoppm shows it from the decrypted file and from the output
        // opened with the user password.
        const Image shown = renderPage(decrypted, 1);
        EXPECT_TRUE(redAround(shown, 28, 200 - 14));
        EXPECT_FALSE(redAround(shown, 100, 100));
        // The last column: red, or the light page where the palette PNG is
        // transparent (its colour there is blue: a lost mask would show it).
        EXPECT_GT(shown.at(35, 200 - 14)[0], 100);
        const std::string user = kind.qpdfArguments.rfind("''", 0) == 0 ? "" : "user";
        const Image opened = renderPageWith(out, 1, "-r 72 -upw " + quote(user));
        EXPECT_TRUE(redAround(opened, 28, 200 - 14));
    }
}

TEST(Encryption, FilesThatCannotBeOpenedOrChangedAreRefusedAndNothingIsWritten)
{
    if (!haveTool("qpdf")) GTEST_SKIP() << "qpdf is needed to encrypt the fixtures";
    // A file of another security handler, written here: qpdf makes none.
    PdfBuilder publicKey;
    publicKey.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    publicKey.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] >>");
    publicKey.object(3, "<< /Type /Page /Parent 2 0 R >>");
    publicKey.object(4, "<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s5 /V 4 /R 4 /Recipients [<00>] >>");
    publicKey.xrefTable("/Root 1 0 R /Encrypt 4 0 R /ID [<0123456789ABCDEF0123456789ABCDEF><0123456789ABCDEF0123456789ABCDEF>]");

    const std::string needed = "PDF file is encrypted and needs a password to open it";
    const std::string wrong = "PDF file is encrypted and the password given is wrong";
    const std::string withheld =
        "PDF file is encrypted and its permissions do not allow changing its content; the owner password allows it";
    using ErrorKind = CPdfException::Kind;
    struct Case {
        const char* name;
        std::string qpdfArguments;  // empty: the public-key file
        std::string password;
        std::string message;
        ErrorKind kind;
    };
    const Case cases[] = {
        {"no password for a user password", "user owner 256 --", "", needed, ErrorKind::password},
        {"a wrong password, RC4", "user owner 128 --use-aes=n --", "guess", wrong, ErrorKind::password},
        {"a wrong password, AES-256", "user owner 256 --", "guess", wrong, ErrorKind::password},
        {"a wrong password where the empty one opens", "'' owner 128 --use-aes=y --", "guess", wrong, ErrorKind::password},
        {"modification withheld, opened by the empty user password", "'' owner 256 --modify=none --", "", withheld,
         ErrorKind::unsupported},
        {"modification withheld, opened by the user password", "user owner 128 --use-aes=y --modify=none --", "user",
         withheld, ErrorKind::unsupported},
        {"the public-key handler", "", "",
         "PDF file is encrypted with the security handler /Adobe.PubSec (adbe.pkcs7.s5), which this program cannot open; "
         "it opens files protected by passwords (the standard handler)", ErrorKind::unsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = publicKey.bytes();
        if (!c.qpdfArguments.empty()) {
            TempDir dir;
            const std::string plain = dir.write("plain.pdf", plainFixture().bytes());
            const CommandResult made =
                runCommand("qpdf --allow-weak-crypto --encrypt " + c.qpdfArguments + " " + quote(plain) + " " + quote(dir.file("in.pdf")));
            ASSERT_EQ(made.exitCode, 0) << made.output;
            bytes = readFile(dir.file("in.pdf"));
        }
        const auto run = runStamp(bytes, [&](CStampJob& job) { job.options.password = c.password; });
        EXPECT_EQ(run->error, c.message);
        EXPECT_EQ(run->errorKind, c.kind);
        EXPECT_FALSE(run->outputExists);
        // The command says the same and exits 1.
        const CommandResult cli = runCommand(quote(PDFTESSARO_CLI) + " " + quote(run->inputPath) + " "
                                             + quote(run->dir.file("cli.pdf")) + " -j " + quote(run->imagePath));
        if (c.password.empty()) {
            EXPECT_EQ(cli.exitCode, 1) << cli.output;
            EXPECT_NE(cli.output.find(c.message), std::string::npos) << cli.output;
            EXPECT_FALSE(fileExists(run->dir.file("cli.pdf")));
        }
    }
}

// Files encrypted with a revision before AES-256 whose trailer has no /ID
// (their key is made from an empty first element) or an indirect one
// (poppler and mupdf resolve it; qpdf does not, and refuses that input):
// the output names the same /ID, none or the strings it resolves to, so that
// qpdf, poppler and mupdf open it with the input's passwords, rewritten and
// appended to alike, and draw the stamp, whose objects are encrypted under
// that key.
TEST(Encryption, FilesWithoutIdKeepTheirKeyAndOpenWithTheirPasswords)
{
    if (!haveTool("qpdf") || !haveTool("pdftoppm") || !haveTool("mutool")) {
        GTEST_SKIP() << "qpdf, pdftoppm and mutool are needed for the encryption checks";
    }
    const std::string id = std::string("\x01\x00\xFE", 3) + "tessaro id";
    struct Case {
        const char* name;
        int revision;
        std::string user;
        bool indirectId;
    };
    const Case cases[] = {
        {"40-bit RC4 (revision 2), empty user password", 2, "", false},
        {"128-bit RC4 (revision 3), user password", 3, "user", false},
        {"128-bit AES (revision 4), empty user password", 4, "", false},
        {"128-bit RC4 (revision 3), an indirect /ID with a zero byte", 3, "user", true},
    };
    for (const Case& c : cases) {
        const TestEncryption encryption(c.revision, c.user, "owner", c.indirectId ? id : "");
        PdfBuilder pdf;
        pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] >>");
        pdf.object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << >> >>");
        pdf.stream(4, "", encryption.streamData(4, "q 0 0 1 rg 100 100 50 50 re f Q\n"));
        pdf.object(5, "<< /Title " + encryption.string(5, "title marker") + " >>");
        pdf.object(6, encryption.dictionary());
        if (c.indirectId) pdf.object(7, "[<0100FE" + std::string("7465737361726F206964") + "> <00>]");
        pdf.xrefTable(std::string("/Root 1 0 R /Info 5 0 R /Encrypt 6 0 R") + (c.indirectId ? " /ID 7 0 R" : ""));
        for (const bool incremental : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (incremental ? ", appended" : ", rewritten"));
            TempDir dir;
            const std::string in = dir.write("in.pdf", pdf.bytes());
            // The fixture is sound: poppler opens it with the password.
            const Image before = renderPageWith(in, 1, "-r 72 -upw " + quote(c.user));
            ASSERT_GT(before.height, 0);
            ASSERT_GT(before.at(120, 200 - 120)[2], 200);
            const std::string output = dir.file("out.pdf");
            ASSERT_EQ(stampEncrypted(in, output, dir.write("logo.jpg", redJpeg()), c.user, incremental), "");
            const std::string out = readFile(output);
            const std::string written = incremental ? out.substr(pdf.bytes().size()) : out;
            if (c.indirectId) {
                EXPECT_NE(written.find("/ID [<0100FE7465737361726F206964> <00>]"), std::string::npos) << written;
            } else {
                EXPECT_EQ(written.find("/ID"), std::string::npos) << "no /ID stays no /ID";
            }
            // qpdf warns of an encrypted file without /ID, the input too, and
            // finds nothing else; it reads the output's direct /ID where it
            // refused the input's indirect one.
            const CommandResult checkIn = runCommand("qpdf --check --password=" + quote(c.user) + " " + quote(in));
            const CommandResult check = runCommand("qpdf --check --password=" + quote(c.user) + " " + quote(output));
            EXPECT_EQ(check.exitCode, c.indirectId ? 0 : checkIn.exitCode) << check.output;
            EXPECT_EQ(check.output.find("WARNING"), check.output.find("WARNING: " + output + " (trailer"))
                << check.output;
            EXPECT_EQ(check.output.find("WARNING", check.output.find("WARNING") + 1), std::string::npos) << check.output;
            const CommandResult info = runCommand("pdfinfo -upw " + quote(c.user) + " " + quote(output));
            EXPECT_NE(info.output.find("Title:           title marker"), std::string::npos) << info.output;
            const Image poppler = renderPageWith(output, 1, "-r 72 -upw " + quote(c.user));
            const Image mupdf = renderPageWithMutool(output, 1, 72, c.user);
            for (const Image* shown : {&poppler, &mupdf}) {
                EXPECT_TRUE(redAround(*shown, 28, 200 - 14)) << "the stamp";
                ASSERT_GT(shown->height, 0);
                EXPECT_GT(shown->at(120, 200 - 120)[2], 200) << "the page's own content";
                EXPECT_LT(shown->at(120, 200 - 120)[0], 60);
            }
        }
    }
}

// With SOURCE_DATE_EPOCH set a run's IVs are derived, not drawn: from the
// picture's bytes, every setting and the file key. Two pictures of one byte
// size, or one setting changed, give outputs that share no IV of a new
// stream; the same run twice gives the same bytes.
TEST(Encryption, ReproducibleRunsShareNoIvAcrossDifferentData)
{
    if (!haveTool("qpdf")) GTEST_SKIP() << "qpdf is needed to encrypt the fixtures";
    // Two JPEGs of one size that differ in a comment's bytes only.
    auto commented = [](char mark) {
        std::string jpeg = redJpeg();
        return jpeg.insert(2, std::string("\xFF\xFE\x00\x06", 4) + std::string(4, mark));
    };
    const std::string pictureA = commented('A');
    const std::string pictureB = commented('B');
    ASSERT_EQ(pictureA.size(), pictureB.size());
    const ScopedVariable epoch("SOURCE_DATE_EPOCH", "1700000000");
    for (const char* arguments : {"user owner 128 --use-aes=y --", "user owner 256 --"}) {
        SCOPED_TRACE(arguments);
        TempDir dir;
        const std::string plain = dir.write("plain.pdf", plainFixture().bytes());
        const CommandResult made = runCommand("qpdf --encrypt " + std::string(arguments) + " " + quote(plain) + " "
                                              + quote(dir.file("in.pdf")));
        ASSERT_EQ(made.exitCode, 0) << made.output;
        const std::string input = readFile(dir.file("in.pdf"));
        // The first 16 bytes of every new stream's data: its IV.
        auto ivsOf = [&](const std::string& picture, int32_t opacity) {
            const auto run = runStamp(input, [&](CStampJob& job) {
                job.options.password = "user";
                job.options.opacity = opacity;
            }, picture, Validate::no);
            EXPECT_EQ(run->error, "");
            std::vector<std::string> ivs;
            for (int n = run->extGStateNum; n < static_cast<int>(run->out.xref.size()); ++n) {
                const std::string object = run->out.object(n);
                const size_t data = object.find("stream\n");
                if (data != std::string::npos && object.size() >= data + 7 + 16) ivs.push_back(object.substr(data + 7, 16));
            }
            EXPECT_GE(ivs.size(), 5u) << "the image and two streams for each of two pages";
            return std::pair{ivs, run->out.bytes};
        };
        const auto [ivsA, bytesA] = ivsOf(pictureA, 100);
        const auto [ivsB, bytesB] = ivsOf(pictureB, 100);
        const auto [ivsHalf, bytesHalf] = ivsOf(pictureA, 50);
        const auto [ivsAgain, bytesAgain] = ivsOf(pictureA, 100);
        EXPECT_TRUE(bytesA == bytesAgain) << "the same run twice writes the same bytes";
        for (const auto* other : {&ivsB, &ivsHalf}) {
            for (const std::string& iv : *other) {
                EXPECT_EQ(std::find(ivsA.begin(), ivsA.end(), iv), ivsA.end()) << "an IV used again for other data";
            }
        }
    }
}

// Passwords as typed, in UTF-8, open files whose writer hashed them in the
// standard's encodings: qpdf writes a Latin password as PDFDocEncoding for
// revisions 2 to 4 and a CJK one, which PDFDocEncoding lacks, as its UTF-8
// bytes; revision 6 takes UTF-8, with SASLprep's spaces mapped. Each file
// is opened by the command with --password and stamped.
TEST(Encryption, PasswordsInEveryEncodingTheStandardAsks)
{
    if (!haveTool("qpdf")) GTEST_SKIP() << "qpdf is needed to encrypt the fixtures";
    struct Case {
        const char* name;
        std::string made;   // the user password qpdf is given
        std::string typed;  // the one the command is given
    };
    const Case cases[] = {
        {"ASCII", "secret", "secret"},
        {"Latin letters", "d\xC3\xA9j\xC3\xA0 \xC3\xBC", "d\xC3\xA9j\xC3\xA0 \xC3\xBC"},
        {"CJK", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
    };
    struct Method {
        const char* name;
        std::string arguments;  // after the two passwords
    };
    const Method methods[] = {
        {"revision 2", "40 --"},
        {"revision 3", "128 --use-aes=n --"},
        {"revision 4", "128 --use-aes=y --"},
        {"revision 6", "256 --"},
    };
    TempDir dir;
    const std::string plain = dir.write("plain.pdf", plainFixture().bytes());
    const std::string logo = dir.write("logo.jpg", redJpeg());
    auto stamped = [&](const std::string& made, const std::string& method, const std::string& typed) {
        const std::string in = dir.file("in.pdf");
        const std::string out = dir.file("out.pdf");
        std::remove(out.c_str());
        // qpdf warns of a password revisions 2 to 4 cannot hold as PDFDocEncoding (exit 3).
        const CommandResult made_ = runCommand("qpdf --allow-weak-crypto --encrypt " + quote(made) + " owner " + method
                                               + " " + quote(plain) + " " + quote(in));
        EXPECT_TRUE(made_.exitCode == 0 || made_.exitCode == 3) << made_.output;
        const CommandResult run = runCommand(quote(PDFTESSARO_CLI) + " -q " + quote(in) + " " + quote(out) + " -j "
                                             + quote(logo) + " --password " + quote(typed));
        return run.exitCode == 0 && fileExists(out) ? std::string() : run.output;
    };
    for (const Method& method : methods) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(method.name) + ", " + c.name);
            EXPECT_EQ(stamped(c.made, method.arguments, c.typed), "");
        }
    }
    // The password as given is tried too: Latin-1 bytes for a file whose
    // PDFDocEncoding password they are; and SASLprep's mapping turns a
    // no-break space into the space the writer hashed, and drops a soft
    // hyphen.
    EXPECT_EQ(stamped("d\xC3\xA9j\xC3\xA0", "128 --use-aes=n --", "d\xE9j\xE0"), "");
    EXPECT_EQ(stamped("my password", "256 --", "my\xC2\xA0pass\xC2\xADword"), "");
    EXPECT_NE(stamped("my password", "256 --", "my passwort"), "") << "a wrong password is still wrong";
}

// AES-256 seals /P in /Perms under the file key: a /P widened afterwards (to
// allow changes the writer withheld) is refused as withheld permissions
// are, unless the owner password opens the file.
TEST(Encryption, PermissionsWidenedAfterEncryptionAreRefusedUnlessTheOwnerOpens)
{
    if (!haveTool("qpdf")) GTEST_SKIP() << "qpdf is needed to encrypt the fixtures";
    struct Case {
        const char* name;
        std::string qpdfArguments;
        std::string password;
        bool refused;
    };
    const Case cases[] = {
        {"revision 6, the user password", "user owner 256 --modify=none --", "user", true},
        {"revision 5, the user password", "user owner 256 --force-R5 --modify=none --", "user", true},
        {"revision 6, the owner password", "user owner 256 --modify=none --", "owner", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string plain = dir.write("plain.pdf", plainFixture().bytes());
        const CommandResult made =
            runCommand("qpdf --encrypt " + c.qpdfArguments + " " + quote(plain) + " " + quote(dir.file("in.pdf")));
        ASSERT_EQ(made.exitCode, 0) << made.output;
        // Everything allowed, in as many bytes as qpdf's value: the offsets stay.
        std::string bytes = readFile(dir.file("in.pdf"));
        const size_t p = bytes.find("/P -");
        ASSERT_NE(p, std::string::npos);
        const size_t digits = bytes.find_first_not_of("0123456789", p + 4) - (p + 4);
        ASSERT_GE(digits, 1u);
        bytes.replace(p + 4, digits, std::string(digits - 1, '0') + "4");
        const auto run = runStamp(bytes, [&](CStampJob& job) { job.options.password = c.password; }, redJpeg(), Validate::no);
        if (c.refused) {
            EXPECT_EQ(run->error, "PDF file is encrypted and its permissions (/P) are not the ones its encryption seals "
                                  "(/Perms); the owner password allows changing its content");
            EXPECT_EQ(run->errorKind, CPdfException::Kind::unsupported);
            EXPECT_FALSE(run->outputExists);
        } else {
            // qpdf warns of the mismatch the output keeps, as of the input's.
            EXPECT_EQ(run->error, "");
            const CommandResult checkIn = runCommand("qpdf --check --password=owner " + quote(run->inputPath));
            const CommandResult check = runCommand("qpdf --check --password=owner " + quote(run->outputPath));
            EXPECT_EQ(check.exitCode, checkIn.exitCode) << check.output;
            EXPECT_EQ(check.output.find("WARNING"), check.output.find("WARNING: " + run->outputPath + " (encryption"))
                << check.output;
        }
    }
}
