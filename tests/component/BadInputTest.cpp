// Hostile and broken inputs through the whole job: each gives a clear
// message, leaves no output behind, and ends in bounded time and memory.
// Every run happens in a child process under a time limit (and, outside the
// sanitizer build, a memory limit), so a hang or a crash fails the test
// instead of stopping it.
#include "component/PDFTessaroCom.h"
#include "reader/PdfDocument.h"
#include "reader/PdfException.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/PngFixture.h"
#include "tests/support/TestSupport.h"

#include <csignal>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// A hang is ended by SIGALRM, whose default action kills the child, so the parent reports "killed
// by signal 14" on Linux instead of waiting on.
constexpr unsigned kTimeLimitSeconds = 60;        // far beyond any of these runs
// 2048 << 20 is 2,147,483,648 bytes, or 2 GiB. A table allocated up front for a /Size of
// 2147483647 at two bytes or more an entry does not fit, so believing such a number shows up as a
// failure.
constexpr rlim_t kMemoryLimit = 2048ULL << 20;    // address space of a run outside the sanitizer build

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // AddressSanitizer reserves far more address space than it uses
#else
constexpr bool kSanitized = false;
#endif

// One child run as the parent sees it. When finished is true, result is the whole text the body
// returned, and for a stamping run an empty text means success. When it is false, how says why,
// and result may hold whatever arrived before the child ended.
struct Outcome {
    bool finished = false;  // exited normally within the limits
    std::string result;
    std::string how;        // what went wrong when not finished
};

// Runs body in a child process and brings back its text.
Outcome isolated(const std::function<std::string()>& body, const std::function<void()>& limits = {})
{
    // The pipe has to exist before the fork so that both processes share it. It is the child's way
    // back to the parent: variables the body changes are changed in the child's copy of memory and
    // are lost when it exits.
    int fds[2];
    if (pipe(fds) != 0) return {false, "", "pipe failed"};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // The time and memory limits are set after the fork, so they bind the child and leave the
        // test program itself unrestricted.
        alarm(kTimeLimitSeconds);
        if (!kSanitized) {
            const rlimit memory{kMemoryLimit, kMemoryLimit};
            setrlimit(RLIMIT_AS, &memory);
        }
        // The caller's own limits come after the general ones and before the body, so they hold
        // for the whole run.
        if (limits) limits();
        // Progress texts go to standard output by default. Sending them to /dev/null keeps them
        // out of the test report, and the result travels through the pipe, which this does not
        // touch.
        if (!freopen("/dev/null", "w", stdout)) _exit(3);
        const std::string text = body();
        // A pipe may accept less than it was offered, so the loop continues from the first byte
        // not yet written.
        for (size_t done = 0; done < text.size();) {
            const ssize_t n = write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0) _exit(4);
            done += static_cast<size_t>(n);
        }
        // _exit skips the exit handlers and the stdio buffers inherited from the parent. A plain
        // exit could print the parent's pending test output a second time.
        _exit(0);
    }
    // The parent must give up its copy of the writing end. While that copy is open, read below
    // would not see end of file, even after the child is gone.
    close(fds[1]);
    Outcome outcome;
    char buffer[4096];
    // Reading to the end comes before waitpid: a child whose text is larger than the pipe's buffer
    // blocks in write until someone reads, and waiting for it first would deadlock both.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) outcome.result.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Success needs a normal exit with status 0. Status 3 means standard output could not be
    // redirected, and 4 that the result could not be sent.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) outcome.finished = true;
    else if (WIFSIGNALED(status)) outcome.how = "killed by signal " + std::to_string(WTERMSIG(status));
    else outcome.how = "exit status " + std::to_string(WEXITSTATUS(status));
    return outcome;
}

// Runs one stamping job in a child of its own and returns its message. The output file outlives
// the child, so the caller can check for it afterwards. The lambda may capture by reference
// because isolated waits for the child before it returns.
Outcome stamp(const std::string& input, const std::string& output, const std::string& image,
              const std::function<void()>& limits = {})
{
    return isolated([&] {
        PDFTessaroCom com;
        return com.getPDFTessaroFile(input.c_str(), output.c_str(), image.c_str(), "");
    }, limits);
}

// The messages of the reader and the engine.
bool isSystemMessage(const std::string& text)
{
    // These are fragments looked for anywhere in the text, so a message that goes on to name a
    // path still matches. A new message that broken input can cause has to be added here, or
    // expectCleanEnd rejects it.
    static const char* const messages[] = {
        "PDF file was damaged", "PDF file is encrypted", "Couldn't parse an xref", "Trailer dictionary is wrong type",
        "Size of xref Stream is wrong type", "W item of xref Stream is wrong", "Index item of xref Stream is wrong type",
        "Unexpected EOF while reading xref stream section", "Wrong type of xref entry", "Corrupted PDF file",
        "Missing 'endstream'", "Can't open file", "Input file open error\n", "\nCan't stamp page object",
        "\nInput file read error", "\nImage file has"};
    for (const char* m : messages) {
        if (text.find(m) != std::string::npos) return true;
    }
    return false;
}

// A small valid file with a classic cross-reference table. Its two pages share content stream 4,
// one naming it directly and the other through an array, and the second page has no /Resources, so
// both forms of each entry get damaged in turn.
std::string simplePdf()
{
    PdfBuilder pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>");
    pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /F1 6 0 R >> >> /Contents 4 0 R >>");
    pdf.stream(4, "", "BT /F1 12 Tf 20 20 Td (Hello) Tj ET");
    pdf.object(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents [4 0 R] >>");
    pdf.object(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    pdf.xrefTable("/Root 1 0 R");
    return pdf.bytes();
}

// The counterpart of simplePdf for the newer file structure: catalog, page tree and page sit
// inside object stream 10, and the cross-reference data is itself a stream. PredictorParameters
// depends on the text "/Columns 7" appearing in it.
std::string compressedPdf()
{
    PdfBuilder pdf;
    pdf.objectStream(10, {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                          {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                          {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R >>"}});
    pdf.stream(4, "/Filter /FlateDecode", deflate("0 0 1 rg 10 10 100 100 re f"));
    pdf.xrefStream(11, "/Root 1 0 R", true, 12);
    return pdf.bytes();
}

// The files a test needs. dir must stay the first member: members are initialised in declaration
// order, and logo and out are both made from it. out is just a path here; nothing is created at it
// until a job writes there.
struct Workspace {
    TempDir dir;
    std::string logo = dir.write("logo.jpg", makeJpeg(16, 8, 3, {0, 200, 0}));
    std::string out = dir.file("out.pdf");
};

// qpdf --check exits 0 when clean, 3 with warnings, 2 with errors.
int qpdfSeverity(const std::string& pdf)
{
    // The exit codes are mapped to a scale that rises with the damage, which 0, 3, 2 do not do by
    // themselves, so that two files can be compared with <=. An unexpected code counts as the
    // worst.
    switch (runCommand("qpdf --check " + quote(pdf)).exitCode) {
    case 0: return 0;
    case 3: return 1;
    default: return 2;
    }
}

// A run on a broken input either stamps, and the output carries no damage
// beyond the input's own (its objects are copied byte for byte, damage
// included), or gives one of our messages and leaves nothing.
void expectCleanEnd(const Outcome& o, const std::string& input, const std::string& out, bool mustFail)
{
    // A failed ASSERT leaves this helper but not the test that called it, so the remaining cases
    // still run.
    ASSERT_TRUE(o.finished) << o.how;
    if (o.result.empty()) {
        EXPECT_FALSE(mustFail);
        EXPECT_TRUE(fileExists(out));
        if (haveTool("qpdf")) {
            // The output may be as bad as the input but no worse: an input with warnings (1)
            // allows an output of 0 or 1, and 2 fails.
            EXPECT_LE(qpdfSeverity(out), qpdfSeverity(input));
        }
    } else {
        EXPECT_TRUE(isSystemMessage(o.result)) << o.result;
        EXPECT_FALSE(fileExists(out));
    }
    // The next case uses the same path. A file left over from this one would make a later failed
    // run look as if it had written output.
    std::remove(out.c_str());
}

} // namespace

// The message stays the library's own; the failure's kind tells what no
// message can: a file that is no PDF at all from a damaged one.
TEST(BadInput, InputsThatAreNoPdfFiles)
{
    using Failure = PDFTessaroCom::Failure;
    // The cases separate three failure kinds: something that is no regular file, a file without a
    // PDF header, and a file with the header but no usable content. The last two share one
    // message, so the kind is what tells them apart.
    Workspace ws;
    // Opening a pipe that has no writer normally blocks, and /dev/zero has no end. A job that
    // opened or read them like ordinary files would run into the time limit.
    const std::string fifo = ws.dir.file("fifo.pdf");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string input;
        std::string message;
        Failure failure;
    } cases[] = {
        {"empty file", ws.dir.write("empty.pdf", ""), "PDF file was damaged", Failure::notPdf},
        {"directory", ws.dir.path().string(), "Input file open error\n", Failure::unreadable},
        {"pipe", fifo, "Input file open error\n", Failure::unreadable},
        {"device", "/dev/zero", "Input file open error\n", Failure::unreadable},
        {"picture", ws.logo, "PDF file was damaged", Failure::notPdf},
        {"text", ws.dir.write("notes.pdf", "Dear reader,\n"), "PDF file was damaged", Failure::notPdf},
        {"a header and nothing more", ws.dir.write("header.pdf", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"),
         "PDF file was damaged", Failure::damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = isolated([&] {
            PDFTessaroCom com;
            // Starts as none, so a callback that was not called shows up as a mismatch with the
            // expected kind.
            Failure failure = Failure::none;
            com.setFileCallback([&](const PDFTessaroCom::FileOutcome& outcome) { failure = outcome.failure; });
            const std::string result = com.getPDFTessaroFile(c.input.c_str(), ws.out.c_str(), ws.logo.c_str(), "");
            // The kind is known in the child alone, so it is appended to the message as a number
            // and crosses the pipe with it. The expected text below is put together in the same
            // way.
            return result + std::to_string(static_cast<int>(failure));
        });
        ASSERT_TRUE(o.finished) << o.how;
        EXPECT_EQ(o.result, c.message + std::to_string(static_cast<int>(c.failure)));
        EXPECT_FALSE(fileExists(ws.out));
    }
}

TEST(BadInput, TruncatedAndFlippedFiles)
{
    Workspace ws;
    for (const std::string& original : {simplePdf(), compressedPdf()}) {
        // Part 0 gives an empty file and part 31 leaves off about the last thirty-second. With 640
        // bytes, part 5 keeps 640 * 5 / 32 = 100 of them. Either ending is accepted, since a cut
        // near the end may be repairable.
        for (int part = 0; part < 32; ++part) {
            SCOPED_TRACE("cut at " + std::to_string(part) + "/32");
            const std::string input = ws.dir.write("cut.pdf", original.substr(0, original.size() * part / 32));
            expectCleanEnd(stamp(input, ws.out, ws.logo), input, ws.out, false);
        }
        for (unsigned seed = 1; seed <= 24; ++seed) {
            SCOPED_TRACE("flipped with seed " + std::to_string(seed));
            // The standard fixes the numbers mt19937 gives for a seed, so the seed named in a
            // failure's trace is enough to produce the same damaged file again.
            std::mt19937 random(seed);
            std::string bytes = original;
            // Up to eight single bits change and the length stays the same. A draw of 3 gives the
            // mask 1 << 3 = 8. The same bit drawn twice is restored.
            for (int flips = 0; flips < 8; ++flips) bytes[random() % bytes.size()] ^= static_cast<char>(1u << (random() % 8));
            const std::string input = ws.dir.write("flipped.pdf", bytes);
            expectCleanEnd(stamp(input, ws.out, ws.logo), input, ws.out, false);
        }
    }
}

TEST(BadInput, HostileStructures)
{
    Workspace ws;
    auto pages = [](PdfBuilder& pdf, std::string_view kids, int count = 1) {
        pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.object(2, "<< /Type /Pages /Kids " + std::string(kids) + " /Count " + std::to_string(count) + " >>");
    };
    struct Case {
        const char* name;
        std::function<std::string()> make;
        bool mustFail;
    } cases[] = {
        {"/Prev loop", [&] {
             PdfBuilder pdf;
             pages(pdf, "[3 0 R]");
             pdf.object(3, "<< /Type /Page /Parent 2 0 R >>");
             const int64_t at = pdf.xrefTable("/Root 1 0 R");
             std::string bytes = pdf.bytes();
             const size_t trailer = bytes.rfind("/Root 1 0 R");
             bytes.insert(trailer, "/Prev " + std::to_string(at) + " ");
             return bytes;
         }, false},
        {"kids lead back to the root", [&] {
             PdfBuilder pdf;
             pages(pdf, "[3 0 R 4 0 R]", 2);
             pdf.object(3, "<< /Type /Page /Parent 2 0 R >>");
             pdf.object(4, "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R 4 0 R] /Count 1 >>");
             pdf.xrefTable("/Root 1 0 R");
             return pdf.bytes();
         }, false},
        {"kids name a free object", [&] {
             PdfBuilder pdf;
             pages(pdf, "[3 0 R 4 0 R]", 2);
             pdf.object(3, "<< /Type /Page /Parent 2 0 R >>");
             pdf.object(5, "<< >>");
             pdf.xrefTable("/Root 1 0 R");
             return pdf.bytes();
         }, false},
        {"kids name a number past the table", [&] {
             PdfBuilder pdf;
             pages(pdf, "[3 0 R 99 0 R]", 2);
             pdf.object(3, "<< /Type /Page /Parent 2 0 R >>");
             pdf.xrefTable("/Root 1 0 R");
             return pdf.bytes();
         }, false},
        {"100,000 nested brackets", [&] {
             PdfBuilder pdf;
             pages(pdf, "[3 0 R]");
             pdf.object(3, "<< /Type /Page /Parent 2 0 R /Deep " + std::string(100000, '[') + std::string(100000, ']') + " >>");
             pdf.xrefTable("/Root 1 0 R");
             return pdf.bytes();
         }, false},
        {"/Size 2147483647", [&] {
             PdfBuilder pdf;
             pages(pdf, "[3 0 R]");
             pdf.object(3, "<< /Type /Page /Parent 2 0 R >>");
             pdf.xrefStream(4, "/Root 1 0 R");
             std::string bytes = pdf.bytes();
             const size_t size = bytes.find("/Size 5");
             bytes.replace(size, 7, "/Size 2147483647");
             return bytes;
         }, false},  // the unreadable stream's table is rebuilt from the objects
        {"/Length past the end of the file", [&] {
             PdfBuilder pdf;
             pages(pdf, "[3 0 R]");
             pdf.object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
             pdf.object(4, "<< /Length 999999999 >>\nstream\nq Q\nendstream");
             pdf.xrefTable("/Root 1 0 R");
             return pdf.bytes();
         }, false},
        {"object stream that lists itself", [&] {
             PdfBuilder pdf;
             pdf.objectStream(10, {{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                   {3, "<< /Type /Page /Parent 2 0 R >>"}, {10, "<< /Length 5 >>"}});
             pdf.xrefStream(11, "/Root 1 0 R");
             return pdf.bytes();
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = ws.dir.write("hostile.pdf", c.make());
        expectCleanEnd(stamp(input, ws.out, ws.logo), input, ws.out, c.mustFail);
    }
}

TEST(BadInput, PredictorParameters)
{
    Workspace ws;
    // Zero, negative and largest values for the three factors of a row's size. With the default 8
    // bits and one colour, 2147483647 columns make 17,179,869,176 bits, far more than 32 bits can
    // hold.
    for (const char* params : {"/Columns 0", "/Columns -1", "/Columns 2147483647", "/Colors 0", "/Colors -1",
                               "/Colors 2147483647", "/BitsPerComponent 0", "/BitsPerComponent -1",
                               "/BitsPerComponent 2147483647"}) {
        SCOPED_TRACE(params);
        std::string bytes = compressedPdf();
        const size_t at = bytes.find("/Columns 7");
        // Without a match, at + 10 would wrap round to 9 and the first insertion would land near
        // the start of the file.
        ASSERT_NE(at, std::string::npos);
        // "/Columns 7" is ten characters, so this goes right behind it. It is done before the
        // insertion in front, which would shift the position. With a copy on both sides, a reader
        // that lets the last key win meets the bad value too.
        bytes.insert(at + 10, std::string(" ") + params);  // the first of a key wins: put it in front
        bytes.insert(at, std::string(params) + " ");
        const std::string input = ws.dir.write("predictor.pdf", bytes);
        // The cross-reference stream cannot be decoded; the table is rebuilt
        // from the objects, so the run may stamp, but only cleanly.
        expectCleanEnd(stamp(input, ws.out, ws.logo), input, ws.out, false);
    }
}

// Each broken picture is refused with its own message and a kind that
// tells damage from what cannot be drawn; nothing is written.
TEST(BadInput, BrokenPictures)
{
    using Failure = PDFTessaroCom::Failure;
    Workspace ws;
    const std::string input = ws.dir.write("in.pdf", simplePdf());
    const std::string jpeg = readFile(ws.logo);
    std::string lying = jpeg;  // the first segment after SOI claims to run past the end
    lying[4] = '\x7F';
    lying[5] = '\xFF';
    std::string twelveBit = jpeg;
    twelveBit[twelveBit.find("\xFF\xC0") + 4] = 12;  // the frame's sample precision
    PngSpec spec;
    spec.samples = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
    const std::string png = makePng(spec);
    const std::string neither = "Image file is neither a JPEG nor a PNG picture";
    const std::string noFrame = "Image file has no usable JPEG frame header";
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;  // before the picture's name
        Failure failure;
    } cases[] = {
        {"empty", "", neither, Failure::unsupported},
        {"not a JPEG", "GIF89a not a jpeg at all", neither, Failure::unsupported},
        {"cut short", jpeg.substr(0, 40), noFrame, Failure::damaged},
        {"segment length past the end", lying.substr(0, 200), noFrame, Failure::damaged},
        {"start of image only", "\xFF\xD8", noFrame, Failure::damaged},
        {"12-bit samples", twelveBit, "Image file has 12-bit samples; only 8-bit JPEG pictures can be drawn",
         Failure::unsupported},
        {"PNG cut short", png.substr(0, 40), "Image file is a damaged PNG picture (the file ends early)",
         Failure::damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string image = ws.dir.write("bad.jpg", c.bytes);
        const Outcome o = isolated([&] {
            PDFTessaroCom com;
            Failure failure = Failure::none;
            com.setFileCallback([&](const PDFTessaroCom::FileOutcome& outcome) { failure = outcome.failure; });
            const std::string result = com.getPDFTessaroFile(input.c_str(), ws.out.c_str(), image.c_str(), "");
            return result + std::to_string(static_cast<int>(failure));
        });
        ASSERT_TRUE(o.finished) << o.how;
        EXPECT_EQ(o.result, "\n" + c.message + ": '" + image + "'\n" + std::to_string(static_cast<int>(c.failure)));
        EXPECT_FALSE(fileExists(ws.out));
    }
}

// A small PNG that decodes to half a gigabyte, drawn by a list of eight lines
// on four threads, with room for the decoded picture and less than a third
// more: the lines share one decoding, made one row at a time.
TEST(BadInput, PictureBombInAList)
{
    if (kSanitized) GTEST_SKIP() << "the sanitizer build cannot cap the address space";
    constexpr int kSide = 8000;                            // pixels: within the pixel limit
    constexpr rlim_t kDecodedBytes = rlim_t{kSide} * kSide * 8;  // RGBA, sixteen bits a sample
    constexpr int kLines = 8;
    Workspace ws;
    const std::string bomb = ws.dir.write("bomb.png", makeTransparentPng(kSide, kSide));
    std::string lines;
    for (int i = 0; i < kLines; ++i) lines += ws.dir.write("in" + std::to_string(i) + ".pdf", simplePdf()) + "\n";
    const std::string list = ws.dir.write("list.txt", lines);
    const std::string out = ws.dir.file("stamped");
    const Outcome o = isolated(
        [&] {
            PDFTessaroCom com;
            com.put_jobs(4);
            int stamped = 0;
            com.setFileCallback([&](const PDFTessaroCom::FileOutcome& outcome) { stamped += outcome.result.empty(); });
            const std::string result = com.getPDFTessaroFile(list.c_str(), ("-f" + out).c_str(), bomb.c_str(), "");
            return result + std::to_string(stamped);
        },
        [] {
            std::ifstream statm("/proc/self/statm");
            rlim_t pages = 0;
            statm >> pages;
            const rlim_t used = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
            const rlim_t cap = used + kDecodedBytes * 13 / 10;
            const rlimit memory{cap, cap};
            setrlimit(RLIMIT_AS, &memory);
        });
    ASSERT_TRUE(o.finished) << o.how;
    EXPECT_EQ(o.result, std::to_string(kLines));
    EXPECT_EQ(qpdfSeverity(out + "/in0.pdf"), 0);
}

TEST(BadInput, OutputThatCannotBeWritten)
{
    Workspace ws;
    const std::string input = ws.dir.write("in.pdf", simplePdf());
    // One path lies in a folder that does not exist. The other is in /proc, where new files cannot
    // be created even by root, so the case also holds when the tests run with full rights.
    for (const std::string& output : {ws.dir.file("missing/out.pdf"), std::string("/proc/tessaro-out.pdf")}) {
        SCOPED_TRACE(output);
        const Outcome o = stamp(input, output, ws.logo);
        ASSERT_TRUE(o.finished) << o.how;
        EXPECT_EQ(o.result, "\nOutput file create error: '" + output + "'\n");
    }
}

// A full disk, played by a file-size limit: writes past it fail with EFBIG
// once SIGXFSZ is ignored. The failure is reported and the partial output removed.
TEST(BadInput, FullDisk)
{
    Workspace ws;
    const std::string input = ws.dir.write("in.pdf", simplePdf());
    // Large enough to hold the header, small enough to stop before the end.
    const std::string big = ws.dir.write("big.jpg", makeJpeg(512, 512, 3, {10, 20, 30}) + std::string(20000, '\0'));
    const Outcome o = stamp(input, ws.out, big, [] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit size{4096, 4096};
        // The limit covers regular files and not pipes, so the child can still send its message
        // back to the parent.
        setrlimit(RLIMIT_FSIZE, &size);
    });
    ASSERT_TRUE(o.finished) << o.how;
    EXPECT_EQ(o.result, "\nOutput file write error: '" + ws.out + "'\n");
    EXPECT_FALSE(fileExists(ws.out));
}

// Caps the process's address space this far above what it uses now
// (outside the sanitizer build, whose reservations a cap would take).
void capAddressSpace(rlim_t roomBytes)
{
    if (kSanitized) return;
    std::ifstream statm("/proc/self/statm");
    rlim_t pages = 0;
    statm >> pages;
    const rlim_t cap = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + roomBytes;
    const rlimit memory{cap, cap};
    setrlimit(RLIMIT_AS, &memory);
}

// A damaged file made of one object header repeated, behind a small
// document: the rebuild's index of headers keeps only the newest of a
// number defined again and again, so what it costs is bounded by its named
// limits, not by the file's size (it took 2.6 times the file's size, 330 MB
// for this one). The child's address space is capped above its own.
TEST(BadInput, AFileOfOneHeaderRepeatedIsRebuiltInBoundedMemory)
{
    constexpr int64_t kBombBytes = 128LL << 20;
    constexpr rlim_t kRoomBytes = 96ULL << 20;  // the index's 16 MB and the reader's buffers, many times over
    Workspace ws;
    const std::string input = ws.dir.file("bomb.pdf");
    {
        std::ofstream out(input, std::ios::binary);
        out << simplePdf();
        const std::string block = [] {
            std::string text;
            for (int i = 0; i < 8192; ++i) text += "9 0 obj\n";
            return text;
        }();
        for (int64_t written = 0; written < kBombBytes; written += static_cast<int64_t>(block.size())) out << block;
        ASSERT_TRUE(out.good());
    }
    const Outcome o = isolated(
        [&] {
            try {
                CPdfDocument doc;
                doc.open(input);
                const CPdfXref& xref = doc.xref();
                return std::string(xref.rebuilt() ? "rebuilt" : "read") + ", root " + std::to_string(xref.rootNum) + ", "
                    + std::to_string(xref.entries().size()) + " entries";
            } catch (const CPdfException& e) {
                return e.message();
            }
        },
        [] { capAddressSpace(kRoomBytes); });
    ASSERT_TRUE(o.finished) << o.how;
    EXPECT_EQ(o.result, "rebuilt, root 1, 10 entries");
}

// Memory that runs out inside the reader is one of our messages, saying
// where, not an unexpected exception: an object stream that inflates to
// 64 MB, read with an address space that has 32 MB to spare, once through
// a sound table and once while the table is rebuilt.
TEST(BadInput, MemoryRunningOutInTheReaderSaysWhere)
{
    if (kSanitized) GTEST_SKIP() << "the sanitizers' address space cannot be capped";
    constexpr size_t kInflatedBytes = 64 << 20;
    constexpr rlim_t kRoomBytes = 32 << 20;
    PdfBuilder pdf;
    pdf.objectStream(10, {{1, "<< /Type /Catalog /Pages 2 0 R /Pad (" + std::string(kInflatedBytes, ' ') + ") >>"},
                          {2, "<< /Type /Pages /Kids [] /Count 0 >>"}});
    pdf.xrefStream(11, "/Root 1 0 R");
    std::string rebuilt = pdf.bytes();
    rebuilt.replace(rebuilt.find("/W [1 4 2]"), 10, "/W [9 9]  ");
    const struct {
        const char* name;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"a sound table", pdf.bytes(), "Memory ran out while decoding a stream of object 10"},
        {"a table rebuilt", rebuilt, "Memory ran out while rebuilding the cross-reference data"},
    };
    Workspace ws;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = ws.dir.write("in.pdf", c.bytes);
        const Outcome o = isolated(
            [&] {
                try {
                    CPdfDocument doc;
                    doc.open(input);
                    return std::string("opened");
                } catch (const CPdfException& e) {
                    return e.message();
                } catch (const std::bad_alloc&) {
                    return std::string("std::bad_alloc");
                }
            },
            [] { capAddressSpace(kRoomBytes); });
        ASSERT_TRUE(o.finished) << o.how;
        EXPECT_EQ(o.result, c.message);
    }
}
