// List calls with several jobs at once give what one job after another
// gives: the same outputs byte for byte (reproducible runs), the same file
// callbacks and progress texts in the same order, on the calling thread,
// and the same answer. Lines whose order matters run one after another.
#include "component/PDFTessaroCom.h"
#include "component/StampList.h"
#include "platform/FileSystem.h"
#include "tests/component/ComponentTestSupport.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace tessaro;
using namespace tessaro::test;

namespace {

constexpr std::string_view kPageEntries = "/MediaBox [0 0 300 300] /Resources << >>";

// Fails only after its output was opened: its page tree's root is no
// dictionary.
std::string brokenPdf()
{
    PdfBuilder pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "42");
    pdf.xrefTable("/Root 1 0 R");
    return pdf.bytes();
}

// Everything a caller sees of one list call.
struct ListCall {
    std::string answer;
    // The progress texts and the file callbacks, in the order heard, each
    // text as one piece: "text:..." and "file:line|input|output|result|pages|stamped|failure".
    std::vector<std::string> heard;
    bool offThread = false;  // a callback came on another thread
    // What the call wrote under its output: each file's bytes, "(folder)" for a folder.
    std::map<std::string, std::string> written;
};

std::map<std::string, std::string> takeWritten(const std::string& root)
{
    std::map<std::string, std::string> written;
    if (std::filesystem::is_regular_file(root)) {
        written[root] = readFile(root);
    } else if (std::filesystem::is_directory(root)) {
        for (const std::string& name : folderListing(root)) {
            const std::string path = root + "/" + name;
            written[name] = std::filesystem::is_directory(path) ? "(folder)" : readFile(path);
        }
    }
    std::filesystem::remove_all(root);
    return written;
}

ListCall runList(int32_t jobs, const std::string& output, const std::string& writtenRoot, bool quiet = false)
{
    PDFTessaroCom com;
    EXPECT_EQ(com.put_jobs(jobs), "");
    com.put_quiet(quiet ? 1 : 0);
    ListCall run;
    const std::thread::id caller = std::this_thread::get_id();
    com.setProgressCallback([&run, caller](std::string_view text) {
        run.offThread = run.offThread || std::this_thread::get_id() != caller;
        run.heard.push_back("text:" + std::string(text));
    });
    com.setFileCallback([&run, caller](const PDFTessaroCom::FileOutcome& o) {
        run.offThread = run.offThread || std::this_thread::get_id() != caller;
        run.heard.push_back("file:" + std::to_string(o.line) + "|" + std::string(o.input) + "|" + std::string(o.output)
                            + "|" + std::string(o.result) + "|" + std::to_string(o.pageCount) + "|"
                            + std::to_string(o.stampedPages) + "|" + std::to_string(static_cast<int>(o.failure)));
    });
    run.answer = com.getPDFTessaroFile("list.txt", output.c_str(), "logo.jpg", "");
    run.written = takeWritten(writtenRoot);
    return run;
}

} // namespace

// One list call after another, with one job and with several: everything
// the caller sees is the same. Each case also says what one job after
// another gives, so that the comparison is not between two wrong runs.
TEST(ParallelList, SeveralJobsGiveWhatOneJobAfterAnotherGives)
{
    TempDir dir;
    CurrentDir here(dir.path());
    const ScopedVariable reproducible("SOURCE_DATE_EPOCH", "1700000000");
    dir.write("logo.jpg", makeJpeg(8, 8, 3, {200, 30, 30}));
    dir.write("a.pdf", pdfWithPages(1, kPageEntries));
    std::filesystem::create_directories("docs/sub");
    dir.write("docs/sub/b.pdf", pdfWithPages(3, kPageEntries));
    dir.write("docs/c.pdf", pdfWithPages(7, kPageEntries));
    dir.write("broken.pdf", brokenPdf());
    dir.write("notpdf.pdf", "no PDF at all");
    std::filesystem::create_directory("elsewhere");
    // A PDF named like the folder docs/c.pdf needs in the output folder.
    const std::string docsFile = dir.write("elsewhere/docs", pdfWithPages(2, kPageEntries));
    std::string many;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "many/" + std::to_string(i) + ".pdf";
        std::filesystem::create_directories("many");
        dir.write(name, pdfWithPages(1 + i % 4, kPageEntries));
        many += name + "\n";
    }

    struct Case {
        const char* what;
        std::string lines;
        std::string output;       // the call's output argument
        std::string writtenRoot;  // where it writes
        std::string answer;       // one job after another
        std::vector<std::string> made;  // of what it writes, one job after another
    } cases[] = {
        {"good, missing, damaged, not a PDF, outside, blank and comment lines, nested folders",
         "a.pdf\n\n# the monthly ones\nmissing.pdf\ndocs/sub/b.pdf\nbroken.pdf\n   \nnotpdf.pdf\n../a.pdf\n"
         "docs/c.pdf\n",
         "-fout", "out", "\nList line would write outside the output folder: '../a.pdf'\n",
         {"a.pdf", "docs", "docs/c.pdf", "docs/sub", "docs/sub/b.pdf"}},
        {"more lines than jobs", many, "-fout", "out", "",
         {"many", "many/0.pdf", "many/1.pdf", "many/10.pdf", "many/11.pdf", "many/2.pdf", "many/3.pdf", "many/4.pdf",
          "many/5.pdf", "many/6.pdf", "many/7.pdf", "many/8.pdf", "many/9.pdf"}},
        {"the file form: every line writes one file in turn", "a.pdf\ndocs/c.pdf\nbroken.pdf\ndocs/sub/b.pdf\n",
         "-oall.pdf", "all.pdf", "PDF file was damaged", {"all.pdf"}},
        {"a line reads an earlier line's output", "a.pdf\n./out/a.pdf\n", "-fout", "out", "",
         {"a.pdf", "out", "out/a.pdf"}},
        // The reading line's own folders are made before its job finds no input.
        {"a line reads a later line's output", "out/docs/c.pdf\ndocs/c.pdf\n", "-fout", "out",
         "Input file open error\n", {"docs", "docs/c.pdf", "out", "out/docs"}},
        {"a line writes the file where another needs a folder", docsFile + "\ndocs/c.pdf\n", "-fout", "out",
         "\nOutput folder create error: 'out" + std::string(1, platform::pathSeparator()) + "docs'\n", {"docs"}},
        {"neither form: every output is empty", "a.pdf\ndocs/c.pdf\n", "-xout", "out",
         "\nOutput file create error: ''\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("list.txt", c.lines);
        const ListCall serial = runList(1, c.output, c.writtenRoot);
        EXPECT_EQ(serial.answer, c.answer);
        std::vector<std::string> made;
        for (const auto& [name, bytes] : serial.written) made.push_back(name);
        EXPECT_EQ(made, c.made);
        EXPECT_FALSE(serial.heard.empty());
        for (const int32_t jobs : {4, 64}) {
            SCOPED_TRACE("jobs " + std::to_string(jobs));
            const ListCall parallel = runList(jobs, c.output, c.writtenRoot);
            EXPECT_EQ(parallel.answer, serial.answer);
            EXPECT_EQ(parallel.heard, serial.heard);
            EXPECT_FALSE(parallel.offThread) << "a callback came on a worker thread";
            EXPECT_TRUE(parallel.written == serial.written) << "the outputs differ";
        }
        // Quiet, the texts go nowhere while the files are still heard.
        const ListCall quiet = runList(4, c.output, c.writtenRoot, true);
        std::vector<std::string> files;
        for (const std::string& event : serial.heard) {
            if (event.rfind("file:", 0) == 0) files.push_back(event);
        }
        EXPECT_EQ(quiet.heard, files);
        EXPECT_TRUE(quiet.written == serial.written);
    }
}

// Whether a list's lines must run one after another: when one line's job
// could change what another's meets. Paths compare as the system resolves
// them.
TEST(ParallelList, LinesRunInOrderWhenOneWritesWhatAnotherMeets)
{
    TempDir dir;
    CurrentDir here(dir.path());
    dir.write("a.pdf", pdfWithPages(1, kPageEntries));
    dir.write("b.pdf", pdfWithPages(1, kPageEntries));
#ifdef _WIN32
    constexpr bool kNamesFoldCase = true;
#else
    constexpr bool kNamesFoldCase = false;
#endif
    struct Case {
        const char* what;
        std::string lines;
        std::string output;
        std::optional<std::string> picture;
        bool inOrder;
    } cases[] = {
        {"separate files", "a.pdf\nb.pdf\nsub/c.pdf\n", "-fout", "logo.jpg", false},
        {"one line", "a.pdf\n", "-oall.pdf", "logo.jpg", false},
        {"the file form", "a.pdf\nb.pdf\n", "-oall.pdf", "logo.jpg", true},
        {"a line reads an earlier line's output", "a.pdf\nout/a.pdf\n", "-fout", "logo.jpg", true},
        {"... spelt another way", "a.pdf\nout/./x/../a.pdf\n", "-fout", "logo.jpg", true},
        {"... through the absolute path", "sub/a.pdf\n" + dir.file("out/sub/a.pdf") + "\n", "-fout", "logo.jpg", true},
        {"... in another case", "a.pdf\nOUT/A.pdf\n", "-fout", "logo.jpg", kNamesFoldCase},
        {"a line reads a later line's output", "out/b.pdf\nb.pdf\n", "-fout", "logo.jpg", true},
        {"a line writes the picture", "a.pdf\n", "-fout", "out/a.pdf", true},
        {"no picture", "a.pdf\nb.pdf\n", "-fout", std::nullopt, false},
        {"a line writes a folder another needs", dir.file("a.pdf") + "\na.pdf/x.pdf\n", "-fout", "logo.jpg", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("list.txt", c.lines);
        CStampList list;
        ASSERT_EQ(list.plan("list.txt", c.output), "");
        EXPECT_EQ(list.runsInOrder(c.picture), c.inOrder);
    }
}
