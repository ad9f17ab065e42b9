// Failures: each gives its message and leaves the output's path as it was
// (absent, or holding the user's earlier file), and neither the input nor the
// picture is ever written over.

#include "reader/InputFile.h"
#include "stamp/OutputFile.h"
#include "tests/stamp/StampTestSupport.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>

using namespace tessaro;
using namespace tessaro::test;

namespace {

std::string onePage(const std::string& page, const std::function<void(PdfBuilder&)>& more = {})
{
    return pagesFixture({page}, "", [&](PdfBuilder& pdf) {
               pdf.stream(4, "", "0 0 m 9 9 l S");
               if (more) more(pdf);
           })
        .bytes();
}

const std::string kGoodPdf = onePage("<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");

// The folder of one failing job: in.pdf, logo.jpg, and out.pdf as the output.
struct Job {
    TempDir dir;
    CStampJob job;
    std::string in = dir.file("in.pdf");
    std::string img = dir.file("logo.jpg");
    std::string out = dir.file("out.pdf");

    std::string fill(std::string text) const
    {
        for (const auto& [key, value] : {std::pair{"{in}", in}, {"{img}", img}, {"{out}", out}}) {
            const size_t at = text.find(key);
            if (at != std::string::npos) text.replace(at, std::string_view(key).size(), value);
        }
        return text;
    }
};

struct Case {
    const char* name;
    std::function<void(Job&)> setUp;  // after in.pdf and logo.jpg are written and the job is set
    std::string message;              // {in}, {img} and {out} stand for the paths
};

void expectFailure(const Case& c)
{
    SCOPED_TRACE(c.name);
    Job j;
    j.dir.write("in.pdf", kGoodPdf);
    j.dir.write("logo.jpg", redJpeg());
    j.job.inputPath = j.in;
    j.job.imagePath = j.img;
    j.job.outputPath = j.out;
    if (c.setUp) c.setUp(j);
    const std::string input = fileExists(j.in) ? readFile(j.in) : "";
    const std::string picture = fileExists(j.img) ? readFile(j.img) : "";
    const bool outputExisted = fileExists(j.out);
    const std::string earlier = outputExisted ? readFile(j.out) : "";
    const auto before = folderListing(j.dir.path());

    std::string message;
    try {
        j.job.run();
    } catch (const CPdfException& e) {
        message = e.message();
    }
    EXPECT_EQ(message, j.fill(c.message));
    if (fileExists(j.in)) {
        EXPECT_EQ(readFile(j.in), input) << "the input is never written";
    }
    if (fileExists(j.img)) {
        EXPECT_EQ(readFile(j.img), picture) << "the picture is never written";
    }
    if (outputExisted) {
        EXPECT_EQ(readFile(j.out), earlier) << "a failed job leaves the earlier output as it was";
    } else {
        EXPECT_FALSE(fileExists(j.out)) << "a failed job leaves no output";
    }
    EXPECT_EQ(folderListing(j.dir.path()), before) << "and no temporary file";
}

} // namespace

TEST(Failure, InputsAndPictureThatCannotServe)
{
    const std::string twoComponents = [] {
        std::string jpeg = makeJpeg(4, 4, 3, {1, 2, 3});
        const size_t frame = jpeg.find("\xFF\xC0");
        jpeg[frame + 9] = 2;  // the component count
        return jpeg;
    }();
    auto changedFrame = [](size_t at, char value) {
        std::string jpeg = makeJpeg(4, 4, 3, {1, 2, 3});
        jpeg[jpeg.find("\xFF\xC0") + at] = value;
        return jpeg;
    };
    const std::string twelveBit = changedFrame(4, 12);
    const std::string arithmetic = changedFrame(1, '\xC9');
    const Case cases[] = {
        {"no picture named", [](Job& j) { j.job.imagePath.reset(); }, "-j parameter missing"},
        {"picture missing", [](Job& j) { std::remove(j.img.c_str()); }, "\nInput image file error: '{img}'\n"},
        {"picture a folder",
         [](Job& j) {
             std::remove(j.img.c_str());
             ASSERT_EQ(mkdir(j.img.c_str(), 0700), 0);
         },
         "\nInput image file error: '{img}'\n"},
        {"picture neither a JPEG nor a PNG", [](Job& j) { j.dir.write("logo.jpg", "GIF89a"); },
         "\nImage file is neither a JPEG nor a PNG picture: '{img}'\n"},
        {"picture of two components", [&](Job& j) { j.dir.write("logo.jpg", twoComponents); },
         "\nImage file has 2 colour components; 1, 3 or 4 can be drawn: '{img}'\n"},
        {"12-bit picture", [&](Job& j) { j.dir.write("logo.jpg", twelveBit); },
         "\nImage file has 12-bit samples; only 8-bit JPEG pictures can be drawn: '{img}'\n"},
        {"arithmetic-coded picture", [&](Job& j) { j.dir.write("logo.jpg", arithmetic); },
         "\nImage file is arithmetic-coded; only Huffman-coded JPEG pictures can be drawn: '{img}'\n"},
        {"input missing", [](Job& j) { std::remove(j.in.c_str()); }, "Input file open error\n"},
        {"input not a PDF", [](Job& j) { j.dir.write("in.pdf", "hello"); }, "PDF file was damaged"},
        {"a page-tree root that is no dictionary",
         [](Job& j) {
             PdfBuilder pdf;
             pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
             pdf.object(2, "42");
             pdf.xrefTable("/Root 1 0 R");
             j.dir.write("in.pdf", pdf.bytes());
         },
         "PDF file was damaged"},
        {"a catalog without /Pages",
         [](Job& j) {
             PdfBuilder pdf;
             pdf.object(1, "<< /Type /Catalog >>");
             pdf.xrefTable("/Root 1 0 R");
             j.dir.write("in.pdf", pdf.bytes());
         },
         "PDF file was damaged"},
        {"counting from the end in a damaged input",
         [](Job& j) {
             j.dir.write("in.pdf", "%PDF-1.4\nnothing else");
             j.job.options.useend = true;
             j.job.options.startPage = 0;
         },
         "\nProblem with -send or -eend parameters/processing.\n"},
        {"output with an existing file, picture failing: kept",
         [](Job& j) {
             j.dir.write("out.pdf", "old output");
             j.dir.write("logo.jpg", "not a picture");
         },
         "\nImage file is neither a JPEG nor a PNG picture: '{img}'\n"},
    };
    for (const Case& c : cases) expectFailure(c);
}

// An edit that would leave a broken dictionary is never made: the job fails.
TEST(Failure, UnsoundPageEditsFailTheJob)
{
    const std::pair<std::string, const char*> cases[] = {
        {"<< /Type /Page /Parent 2 0 R /Contents 5 >>", "its /Contents is neither an array nor a reference"},
        {"<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources 5 >>", "its /Resources is neither a dictionary nor a reference"},
        {"<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources 7 0 R >>", "its /Resources names an object that is not a dictionary"},
        {"<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /XObject [1 2] >> >>",
         "its /XObject entry is neither a dictionary nor a reference"},
        {"<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /ExtGState 7 0 R >> >>",
         "its /ExtGState entry names an object that is not a dictionary"},
    };
    for (const auto& [page, reason] : cases) {
        const std::string pdf = onePage(page, [](PdfBuilder& p) { p.object(7, "[1 2]"); });
        expectFailure({page.c_str(), [&](Job& j) { j.dir.write("in.pdf", pdf); },
                       std::string("\nCan't stamp page object 3: ") + reason + "\n"});
    }
}

// The output must be a regular file that is neither input of the job,
// however its path is spelt; anything else is refused before it is touched.
TEST(Failure, OutputThatIsNoPlaceForIt)
{
    const char* const overwrite = "\nOutput file would overwrite an input of the job: '{out}'\n";
    auto outputAt = [](const std::string& path) { return [path](Job& j) { j.job.outputPath = j.dir.file(path); j.out = j.job.outputPath; }; };
    const Case cases[] = {
        {"the input's own path", [](Job& j) { j.job.outputPath = j.out = j.in; }, overwrite},
        {"the input by another spelling",
         [](Job& j) {
             ASSERT_EQ(mkdir(j.dir.file("sub").c_str(), 0700), 0);
             j.job.outputPath = j.out = j.dir.file("sub/../in.pdf");
         },
         overwrite},
        {"a link to the input", [](Job& j) { ASSERT_EQ(symlink(j.in.c_str(), j.out.c_str()), 0); }, overwrite},
        {"a hard link to the input", [](Job& j) { ASSERT_EQ(link(j.in.c_str(), j.out.c_str()), 0); }, overwrite},
        {"the picture", [](Job& j) { j.job.outputPath = j.out = j.img; }, overwrite},
        {"a folder", [](Job& j) { ASSERT_EQ(mkdir(j.out.c_str(), 0700), 0); }, "\nOutput file create error: '{out}'\n"},
        {"a pipe with no reader", [](Job& j) { ASSERT_EQ(mkfifo(j.out.c_str(), 0600), 0); },
         "\nOutput file create error: '{out}'\n"},
        {"a missing folder", outputAt("missing/out.pdf"), "\nOutput file create error: '{out}'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job j;
        j.dir.write("in.pdf", kGoodPdf);
        j.dir.write("logo.jpg", redJpeg());
        j.job.inputPath = j.in;
        j.job.imagePath = j.img;
        j.job.outputPath = j.out;
        c.setUp(j);
        struct stat before {};
        const bool existed = lstat(j.out.c_str(), &before) == 0;
        std::string message;
        try {
            j.job.run();
        } catch (const CPdfException& e) {
            message = e.message();
        }
        EXPECT_EQ(message, j.fill(c.message));
        EXPECT_EQ(readFile(j.in), kGoodPdf);
        EXPECT_EQ(readFile(j.img), redJpeg());
        struct stat after {};
        EXPECT_EQ(lstat(j.out.c_str(), &after) == 0, existed) << "what the output names stays as it was";
        if (existed) {
            EXPECT_EQ(after.st_mode, before.st_mode);
        }
    }
}

// A write that fails (here: beyond the process's file size limit) fails
// the job with a message naming the output, and nothing is left at its path.
TEST(FailureDeathTest, FailedWritesAreReportedAndTheOutputIsDeleted)
{
    TempDir dir;
    const std::string in = dir.write("in.pdf", kGoodPdf);
    const std::string img = dir.write("logo.jpg", makeJpeg(64, 64, 3, {10, 200, 30}));
    const std::string out = dir.file("out.pdf");
    auto stampWithLimit = [&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1024, 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        CStampJob job;
        job.inputPath = in;
        job.imagePath = img;
        job.outputPath = out;
        try {
            job.run();
        } catch (const CPdfException& e) {
            const bool expected = e.message() == "\nOutput file write error: '" + out + "'\n" && !fileExists(out);
            std::exit(expected ? 0 : 1);
        }
        std::exit(2);
    };
    EXPECT_EXIT(stampWithLimit(), testing::ExitedWithCode(0), "");
}

namespace {

// A document of many pages, so that a run is still writing when it is stopped.
std::string manyPages(int count)
{
    const int contents = count + 3;  // past the pages, which start at 3
    std::vector<std::string> pages(static_cast<size_t>(count),
                                   "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(contents) + " 0 R >>");
    return pagesFixture(pages, "", [&](PdfBuilder& pdf) { pdf.stream(contents, "", "0 0 m 9 9 l S"); }).bytes();
}

} // namespace

// The output is written beside its path and put in place whole: a symbolic
// link is written at its target, an existing file keeps its permission bits,
// and a run stopped in the middle (however hard) leaves the earlier output
// as it was.
TEST(Failure, OutputIsPutInPlaceWholeOrNotAtAll)
{
    TempDir dir;
    const std::string in = dir.write("in.pdf", manyPages(60));
    const std::string img = dir.write("logo.jpg", redJpeg());
    auto stamp = [&](const std::string& out, std::function<void(std::string_view)> sink = {}) {
        CStampJob job;
        job.inputPath = in;
        job.imagePath = img;
        job.outputPath = out;
        job.progressSink = std::move(sink);
        job.run();
    };

    // Through a link into another folder: the link stays, its target changes.
    ASSERT_EQ(mkdir(dir.file("elsewhere").c_str(), 0700), 0);
    const std::string target = dir.write("elsewhere/real.pdf", "old");
    ASSERT_EQ(symlink("elsewhere/real.pdf", dir.file("link.pdf").c_str()), 0);
    ASSERT_NO_THROW(stamp(dir.file("link.pdf")));
    struct stat st {};
    ASSERT_EQ(lstat(dir.file("link.pdf").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(readFile(target).substr(0, 5), "%PDF-");
    EXPECT_EQ(folderListing(dir.path() / "elsewhere"), std::vector<std::string>{"real.pdf"});

    // Permission bits of the file replaced.
    const std::string kept = dir.write("kept.pdf", "old");
    ASSERT_EQ(chmod(kept.c_str(), 0640), 0);
    ASSERT_NO_THROW(stamp(kept));
    ASSERT_EQ(stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // Killed while writing: the path still holds what it held.
    const std::string earlier = dir.write("out.pdf", "the user's earlier file");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            stamp(earlier, [](std::string_view text) {
                if (text == ".") raise(SIGKILL);
            });
        } catch (...) {
        }
        _exit(3);  // not reached when the progress dot comes
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the run was stopped in the middle";
    EXPECT_EQ(readFile(earlier), "the user's earlier file");

    // And the next run replaces it whole.
    ASSERT_NO_THROW(stamp(earlier));
    expectQpdfClean(earlier);
}

// Two runs writing one output at the same time: each writes its own
// temporary file, and whichever is put in place last is whole.
TEST(Failure, ConcurrentRunsOnOneOutputLeaveOneWholeFile)
{
    TempDir dir;
    const std::string in = dir.write("in.pdf", manyPages(200));
    const std::string img = dir.write("logo.jpg", redJpeg());
    const std::string out = dir.file("out.pdf");
    auto stamp = [&](int opacity) {
        CStampJob job;
        job.inputPath = in;
        job.imagePath = img;
        job.outputPath = out;
        job.options.opacity = opacity;
        job.progressSink = [](std::string_view) {};
        job.run();
    };
    std::thread other([&] { EXPECT_NO_THROW(stamp(30)); });
    EXPECT_NO_THROW(stamp(70));
    other.join();
    expectQpdfClean(out);
    const std::string bytes = readFile(out);
    EXPECT_TRUE(bytes.find("/ca 0.30") != std::string::npos || bytes.find("/ca 0.70") != std::string::npos);
    EXPECT_EQ(folderListing(dir.path()), (std::vector<std::string>{"in.pdf", "logo.jpg", "out.pdf"}));
}
