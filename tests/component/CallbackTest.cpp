// Where the automation object sends its progress texts, and what its file
// callback hears, through the public interface as a program uses it.
#include "component/PDFTessaroCom.h"
#include "tests/component/ComponentTestSupport.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TestSupport.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <unistd.h>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// What the process writes to its standard output while body runs.
std::string standardOutputOf(const std::function<void()>& body)
{
    // The redirection is made on the file descriptor, so it catches what is written through stdio
    // and what goes straight to the descriptor. The order of flushes and dup2 calls decides where
    // buffered text lands.
    TempDir dir;
    const std::string path = dir.file("stdout");
    // Text buffered before this point belongs to the real output; unflushed, it would end up in
    // the file and in the returned string.
    std::fflush(stdout);
    // This duplicate is the only way back to the real output once dup2 has replaced the
    // descriptor.
    const int saved = dup(STDOUT_FILENO);
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, STDOUT_FILENO);
    // Descriptor 1 keeps the file open by itself from here on.
    close(file);
    body();
    // What body left in the stdio buffer must go out while the descriptor still leads to the file,
    // or it would be missing from the result and show up on the real output.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    return readFile(path);
}

// One outcome in a form that outlives the callback. The defaulted comparison lets whole vectors be
// checked at once, order included.
struct Heard {
    std::string input;
    std::string output;
    std::string result;
    int32_t pageCount;
    int32_t stampedPages;
    bool operator==(const Heard&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints readable values when a comparison
// fails.
std::ostream& operator<<(std::ostream& out, const Heard& h)
{
    return out << "{'" << h.input << "', '" << h.output << "', '" << h.result << "', " << h.pageCount << ", "
               << h.stampedPages << "}";
}

} // namespace

TEST(PDFTessaroComProgress, GoesToStandardOutputToACallbackOrNowhere)
{
    TempDir dir;
    const std::string in = dir.write("in.pdf", pdfWithPages(1, "/MediaBox [0 0 200 200]"));
    const std::string logo = dir.write("logo.jpg", makeJpeg(8, 8, 3, {0, 0, 255}));
    const std::string out = dir.file("out.pdf");
    // The job's texts end their line when it ends, so that whatever the
    // caller writes next starts a line of its own.
    const std::string texts = "Input file: '" + in + "', image file: '" + logo + "', output file: '" + out + "'\nProcessing\n";
    struct Case {
        const char* name;
        // The callbacks set here keep a reference to heard, so the job has to run while that
        // string is alive.
        std::function<void(PDFTessaroCom&, std::string& heard)> setUp;
        bool onStandardOutput;
        bool toCallback;
    } cases[] = {
        {"a new object writes to standard output", [](PDFTessaroCom&, std::string&) {}, true, false},
        {"a callback hears every text",
         [](PDFTessaroCom& com, std::string& heard) {
             com.setProgressCallback([&heard](std::string_view text) { heard += text; });
         },
         false, true},
        {"an empty callback sends them nowhere", [](PDFTessaroCom& com, std::string&) { com.setProgressCallback(nullptr); },
         false, false},
        {"and back to standard output",
         [](PDFTessaroCom& com, std::string& heard) {
             com.setProgressCallback([&heard](std::string_view text) { heard += text; });
             com.setProgressToStandardOutput();
         },
         true, false},
        {"quiet silences standard output", [](PDFTessaroCom& com, std::string&) { com.put_quiet(1); }, false, false},
        {"quiet silences a callback",
         [](PDFTessaroCom& com, std::string& heard) {
             com.setProgressCallback([&heard](std::string_view text) { heard += text; });
             // A value of -1 must count as on, just as 1 does.
             com.put_quiet(-1);
         },
         false, false},
        {"quiet off gives the callback back",
         [](PDFTessaroCom& com, std::string& heard) {
             // The callback is set while quiet is already on, so it must be remembered through the
             // silence and not dropped.
             com.put_quiet(1);
             com.setProgressCallback([&heard](std::string_view text) { heard += text; });
             com.put_quiet(0);
         },
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDFTessaroCom com;
        std::string heard;
        c.setUp(com, heard);
        // A starting value that is not empty, so that the check for "" below passes only if the
        // call really assigned its answer.
        std::string result = "not run";
        const std::string written = standardOutputOf([&] { result = com.getPDFTessaroFile(in.c_str(), out.c_str(), logo.c_str(), ""); });
        EXPECT_EQ(result, "");
        // Both destinations are checked in each case, so texts that go to the wrong one, or to
        // both, fail.
        EXPECT_EQ(written, c.onStandardOutput ? texts : "");
        EXPECT_EQ(heard, c.toCallback ? texts : "");
    }
}

// A callback that throws fails that file's job like any unexpected failure,
// and leaves no output behind.
TEST(PDFTessaroComProgress, ACallbackThatThrowsFailsTheJob)
{
    TempDir dir;
    const std::string in = dir.write("in.pdf", pdfWithPages(1, "/MediaBox [0 0 200 200]"));
    const std::string logo = dir.write("logo.jpg", makeJpeg(8, 8, 3, {0, 0, 255}));
    PDFTessaroCom com;
    com.setProgressCallback([](std::string_view) { throw std::runtime_error("listener gone"); });
    // The answer is the general text; the exception's own "listener gone" is not passed on.
    EXPECT_EQ(com.getPDFTessaroFile(in.c_str(), dir.file("out.pdf").c_str(), logo.c_str(), ""), "Unexpected exception");
    EXPECT_FALSE(fileExists(dir.file("out.pdf")));
}

// Every line is heard in order, lines that fail before their job too, with
// the pages found and stamped; the call's answer stays the last failure.
TEST(PDFTessaroComFiles, TheCallbackHearsEachFileAndLeavesTheAnswerAlone)
{
    TempDir dir;
    CurrentDir here(dir.path());
    dir.write("three.pdf", pdfWithPages(3, "/MediaBox [0 0 200 200]"));
    dir.write("one.pdf", pdfWithPages(1, "/MediaBox [0 0 200 200]"));
    dir.write("logo.jpg", makeJpeg(8, 8, 3, {0, 0, 255}));
    dir.write("list.txt", "three.pdf\nmissing.pdf\n../three.pdf\none.pdf\n");
    const std::string outside = "\nList line would write outside the output folder: '../three.pdf'\n";

    auto run = [](PDFTessaroCom& com, const char* input, const char* output) {
        // Stamping from page 2 on makes the two counts differ: three pages give 2 stamped, a
        // single page gives 0.
        com.put_startPage(2);
        com.setProgressCallback(nullptr);
        return com.getPDFTessaroFile(input, output, "logo.jpg", "");
    };
    // The run without a file callback sets the answer the later list runs must match. Each list
    // run has its own output folder, so none can pass on another's files.
    PDFTessaroCom plain;
    const std::string answer = run(plain, "list.txt", "-fplain");
    // The third line's failure replaces the missing file's message, and the fourth line's success
    // does not clear it.
    EXPECT_EQ(answer, outside);

    std::vector<Heard> heard;
    PDFTessaroCom com;
    com.setFileCallback([&heard](const PDFTessaroCom::FileOutcome& o) {
        // The texts are copied during the callback because they are compared only after the call
        // has returned.
        heard.push_back({std::string(o.input), std::string(o.output), std::string(o.result), o.pageCount, o.stampedPages});
    });
    EXPECT_EQ(run(com, "list.txt", "-fout"), answer);
    // A missing input still has its output name worked out, while the line refused for its path
    // has none.
    const std::vector<Heard> expected = {
        {"three.pdf", "out/three.pdf", "", 3, 2},
        {"missing.pdf", "out/missing.pdf", "Input file open error\n", 0, 0},
        {"../three.pdf", "", outside, 0, 0},
        {"one.pdf", "out/one.pdf", "", 1, 0},  // written, with no page stamped
    };
    EXPECT_EQ(heard, expected);
    EXPECT_TRUE(fileExists("out/one.pdf"));

    // The callback stays set on the object, so the next call, with a single file instead of a
    // list, must add exactly one outcome.
    heard.clear();
    EXPECT_EQ(run(com, "three.pdf", "single.pdf"), "");
    EXPECT_EQ(heard, (std::vector<Heard>{{"three.pdf", "single.pdf", "", 3, 2}}));

    // A callback's own failure is not the call's, and the next lines still run.
    PDFTessaroCom throwing;
    int calls = 0;
    throwing.setFileCallback([&calls](const PDFTessaroCom::FileOutcome&) {
        ++calls;
        throw std::runtime_error("listener gone");
    });
    EXPECT_EQ(run(throwing, "list.txt", "-fthrowing"), answer);
    // One call for each of the four list lines, although every call throws.
    EXPECT_EQ(calls, 4);
}
