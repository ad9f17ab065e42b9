// The automation object: settings, list mode, the job's file-failure
// messages and its clean-up, through the same calls scripts make.
#include "component/AutomationObject.h"
#include "component/PDFTessaroCom.h"
#include "stamp/StampJob.h"
#include "tests/component/ComponentTestSupport.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// The name is relative, so a CurrentDir must be alive or the list lands outside the test's folder.
// An existing list.txt is replaced, not added to.
void writeList(const std::string& lines)
{
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // list is complete on disk before a call reads it. Binary mode keeps the line breaks as the
    // test spelt them.
    std::ofstream("list.txt", std::ios::binary) << lines;
}

// A folder with a.pdf, b.pdf, c.pdf and logo.jpg.
struct Workspace {
    // Must stay the first member: the paths below are initialised in declaration order and write
    // into this folder, which is also destroyed after them.
    TempDir dir;
    std::string a = dir.write("a.pdf", onePagePdf(200));
    std::string b = dir.write("b.pdf", onePagePdf(200));
    std::string c = dir.write("c.pdf", onePagePdf(200));
    std::string logo = dir.write("logo.jpg", makeJpeg(8, 8, 3, {200, 30, 30}));
    // Gives the path of a file in the folder without creating it, so a test can tell afterwards
    // whether the job made it.
    std::string out(const char* name) const { return dir.file(name); }
};

} // namespace

// The defaults are read from the stored settings rather than through the getters, so a getter that
// changed a value on its way out could not hide a wrong one.
TEST(PDFTessaroCom, NewObjectHoldsTheDefaults)
{
    PDFTessaroCom com;
    const CStampSettings& s = automationObjectOf(com).settings();
    EXPECT_EQ(s.startPage, 1);
    EXPECT_EQ(s.endPage, 99999);
    EXPECT_EQ(s.startNumber, 1);
    EXPECT_EQ(s.endNumber, 99999);
    EXPECT_EQ(s.nth, 0);
    EXPECT_TRUE(s.noforce);
    EXPECT_EQ(s.posh, 20);
    EXPECT_EQ(s.posv, 10);
    EXPECT_FALSE(s.flipv);
    EXPECT_FALSE(s.fliph);
    EXPECT_EQ(s.align, "left");
    EXPECT_EQ(s.opacity, 100);
    // -1 stands for the picture's own pixel size, as the refusal text of the checked put says; 0
    // is a different value, which that put takes as well.
    EXPECT_EQ(s.width, -1);
    EXPECT_EQ(s.height, -1);
    EXPECT_EQ(s.send, 0);
    EXPECT_EQ(s.eend, 0);
    EXPECT_FALSE(s.useend);
    EXPECT_EQ(s.jobs, 1) << "the library keeps one job at a time unless asked";
}

// The values put here all differ from the defaults (posh -1 against 20, nth 2 against 0, noforce 0
// against true), so a put that stored nothing would show up in the job's options.
TEST(PDFTessaroCom, PutsPersistAndReachTheJob)
{
    PDFTessaroCom com;
    com.put_startPage(3);
    com.put_endPage(7);
    com.put_startNumber(5);  // stored, reaches nothing
    com.put_nth(2);
    com.put_noforce(0);
    com.put_posh(-1);
    com.put_posv(44);
    com.put_flipv(2);  // any non-zero value is true
    com.put_fliph(-1);
    com.put_align("center");
    com.put_opacity(50);
    com.put_width(120);
    com.put_height(60);
    com.put_send(1);
    com.put_eend(2);
    com.put_useend(7);
    // With useend on, the pages of the input are counted before it is opened for stamping. The
    // missing input therefore ends this call with the -send/-eend message, where with useend off
    // it would be "Input file open error".
    Workspace ws;
    // A call in between does not reset anything.
    EXPECT_EQ(com.getPDFTessaroFile("/nonexistent.pdf", ws.out("x.pdf").c_str(), ws.logo.c_str(), ""),
              "\nProblem with -send or -eend parameters/processing.\n");

    // The job is filled but not run, so the three names need not exist: they are compared as text.
    // The settings must still be those put before the failed call above.
    CStampJob job;
    automationObjectOf(com).copySettingsTo(job, "in.pdf", "out.pdf", "logo.jpg");
    EXPECT_EQ(job.options.startPage, 3);
    EXPECT_EQ(job.options.endPage, 7);
    EXPECT_EQ(job.options.nth, 2);
    EXPECT_FALSE(job.options.noforce);
    EXPECT_EQ(job.options.posh, -1);
    EXPECT_EQ(job.options.posv, 44);
    EXPECT_TRUE(job.options.flipv);
    EXPECT_TRUE(job.options.fliph);
    EXPECT_EQ(job.options.align, "center");
    EXPECT_EQ(job.options.opacity, 50);
    EXPECT_EQ(job.options.width, 120);
    EXPECT_EQ(job.options.height, 60);
    EXPECT_EQ(job.options.send, 1);
    EXPECT_EQ(job.options.eend, 2);
    EXPECT_TRUE(job.options.useend);
    EXPECT_EQ(job.inputPath, "in.pdf");
    EXPECT_EQ(job.outputPath, "out.pdf");
    // The picture's path is optional because no path and an empty path are different failures: a
    // null one is answered with "-j parameter missing", an empty one with an image file error that
    // quotes ''.
    EXPECT_EQ(job.imagePath, std::optional<std::string>("logo.jpg"));

    // The object still holds "center" here, so an empty result shows that null replaced the text
    // and was not ignored.
    com.put_align(nullptr);  // a null text stores the empty text
    EXPECT_EQ(automationObjectOf(com).settings().align, "");
}

// The settings beyond the original interface reach the engine's options
// field for field, and every setting reads back as it was put.
TEST(PDFTessaroCom, ExtendedSettingsReachTheJobAndEverySettingReadsBack)
{
    // The four reads that follow come before the puts, so they show the defaults as a getter gives
    // them: the bool noforce reads as 1, and the unset page list as empty text.
    PDFTessaroCom com;
    EXPECT_EQ(com.get_valign(), "bottom");
    EXPECT_EQ(com.get_align(), "left");
    EXPECT_EQ(com.get_noforce(), 1);
    EXPECT_EQ(com.get_pages(), "");
    com.put_password("s3cret");
    // The flags are put as 5, -1, 1 and 2 on purpose: non-zero numbers are stored as true, and so
    // read back as 1 further down, not as the number put.
    com.put_incremental(5);
    com.put_fullRewrite(-1);
    com.put_allowCertifiedChange(1);
    EXPECT_EQ(com.put_pages("1-3,7,r2-z"), "");
    // This put checks its text and stores the lower-case spelling, which is what the job's options
    // and the getter must show.
    EXPECT_EQ(com.put_valign("Middle"), "");
    com.put_under(2);
    // Quiet is not looked for among the job's options below; it is checked by reading it back.
    com.put_quiet(1);
    CStampJob job;
    automationObjectOf(com).copySettingsTo(job, "in.pdf", "out.pdf", "logo.jpg");
    // The password has to be seen in the job, since its getter answers with empty text whether one
    // is stored or not.
    EXPECT_EQ(job.options.password, "s3cret");
    EXPECT_TRUE(job.options.incremental);
    EXPECT_TRUE(job.options.fullRewrite);
    EXPECT_TRUE(job.options.allowCertifiedChange);
    EXPECT_EQ(job.options.pages, "1-3,7,r2-z");
    EXPECT_EQ(job.options.valign, "middle");
    EXPECT_TRUE(job.options.under);
    EXPECT_EQ(com.get_password(), "") << "the secret is never given back";

    com.put_startPage(3);
    com.put_endPage(7);
    com.put_startNumber(5);
    com.put_endNumber(6);
    com.put_nth(2);
    com.put_noforce(0);
    com.put_posh(-1);
    com.put_posv(44);
    com.put_flipv(2);
    com.put_fliph(-1);
    // The checked put would store "center" for this text; this one must neither respell nor refuse
    // it.
    com.put_align("Centre");  // the unchecked put stores the text as given
    // 250 here and -7 for the height below are values the checked puts refuse. The unchecked puts
    // keep them as they are, and they read back unclipped.
    com.put_opacity(250);
    com.put_width(120);
    com.put_height(-7);
    com.put_send(1);
    com.put_eend(2);
    com.put_useend(7);
    EXPECT_EQ(com.put_jobs(3), "");
    // The order of the getters must match the expected list below position by position; a new
    // setting goes into the same place in both. For instance flipv, put as 2, and fliph, put as
    // -1, are the ninth and tenth values and both read 1.
    const std::vector<int32_t> numbers = {
        com.get_startPage(), com.get_endPage(), com.get_startNumber(), com.get_endNumber(), com.get_nth(),
        com.get_noforce(), com.get_posh(), com.get_posv(), com.get_flipv(), com.get_fliph(),
        com.get_opacity(), com.get_width(), com.get_height(), com.get_send(), com.get_eend(),
        com.get_useend(), com.get_incremental(), com.get_fullRewrite(), com.get_allowCertifiedChange(),
        com.get_under(), com.get_quiet(), com.get_jobs()};
    EXPECT_EQ(numbers, (std::vector<int32_t>{3, 7, 5, 6, 2, 0, -1, 44, 1, 1, 250, 120, -7, 1, 2, 1, 1, 1, 1, 1, 1, 3}));
    EXPECT_EQ(com.get_align(), "Centre");
    EXPECT_EQ(com.get_pages(), "1-3,7,r2-z");
    EXPECT_EQ(com.get_valign(), "middle");
}

// The checked puts take what the engine can use, in the spelling it
// compares, and refuse the rest with a reason, keeping the value before.
TEST(PDFTessaroCom, CheckedPutsTakeUsableValuesAndRefuseTheRest)
{
    struct TextCase {
        const char* value;
        // When set, this is the spelling the getter must give afterwards, which may differ from
        // the value put: "centre" is stored as "center".
        const char* stored;  // null: refused
    };
    // Case is ignored but the text is not trimmed, so "center " with its trailing space is
    // refused. "middle" belongs to valign and is refused here, as "center" is there.
    const TextCase aligns[] = {{"left", "left"}, {"Center", "center"}, {"CENTER", "center"}, {"centre", "center"},
                               {"Right", "right"}, {"middle", nullptr}, {"", nullptr}, {nullptr, nullptr},
                               {"center ", nullptr}};
    for (const TextCase& c : aligns) {
        SCOPED_TRACE(c.value ? c.value : "(null)");
        PDFTessaroCom com;
        // A value other than the default "left" goes in first, so a refusal that fell back to the
        // default would be caught. For the "Right" row the stored text is the same either way, and
        // the empty reason tells that it was taken.
        com.put_align("right");
        const std::string problem = com.put_align_checked(c.value);
        EXPECT_EQ(com.get_align(), c.stored ? c.stored : "right");
        EXPECT_EQ(problem.empty(), c.stored != nullptr) << problem;
        // The reason quotes the refused value, and null has no text to quote, so for null it is
        // only checked that a reason is given.
        if (c.value && !c.stored) {
            EXPECT_EQ(problem, std::string("align must be left, center (or centre) or right, not '") + c.value + "'");
        }
    }
    // No value is put beforehand here, so a refused text must leave the default "bottom".
    const TextCase valigns[] = {{"bottom", "bottom"}, {"MIDDLE", "middle"}, {"Top", "top"}, {"center", nullptr},
                                {"", nullptr}, {nullptr, nullptr}};
    for (const TextCase& c : valigns) {
        SCOPED_TRACE(c.value ? c.value : "(null)");
        PDFTessaroCom com;
        const std::string problem = com.put_valign(c.value);
        EXPECT_EQ(com.get_valign(), c.stored ? c.stored : "bottom");
        EXPECT_EQ(problem.empty(), c.stored != nullptr) << problem;
    }
    // A bad list is refused when it is set, naming the bad part, and the list
    // set before stays; the empty text clears it.
    const TextCase pageLists[] = {{"1-3,7,r2-z", "1-3,7,r2-z"}, {"1-z:even", "1-z:even"}, {"", ""}, {nullptr, ""},
                                  {"1-x", nullptr}, {"2,,4", nullptr}, {"1-z:all", nullptr}};
    // Unlike the two alignments, a page list may be empty: null and "" are both taken and remove
    // the "5" set first, while a list with one bad part, such as "2,,4", leaves that "5" in place.
    for (const TextCase& c : pageLists) {
        SCOPED_TRACE(c.value ? c.value : "(null)");
        PDFTessaroCom com;
        EXPECT_EQ(com.put_pages("5"), "");
        const std::string problem = com.put_pages(c.value);
        EXPECT_EQ(com.get_pages(), c.stored ? c.stored : "5");
        EXPECT_EQ(problem.empty(), c.stored != nullptr) << problem;
    }
    EXPECT_EQ(PDFTessaroCom().put_pages("1-x"), "bad page list part '1-x'");

    struct NumberCase {
        const char* name;
        // Pointers to members let one loop drive four settings; put and get in a row must name the
        // same setting, or the comparison with the value before means nothing.
        std::string (PDFTessaroCom::*put)(int32_t);
        int32_t (PDFTessaroCom::*get)() const;
        int32_t value;
        bool taken;
    } numbers[] = {
        {"opacity 0", &PDFTessaroCom::put_opacity_checked, &PDFTessaroCom::get_opacity, 0, true},
        {"opacity 100", &PDFTessaroCom::put_opacity_checked, &PDFTessaroCom::get_opacity, 100, true},
        {"opacity 101", &PDFTessaroCom::put_opacity_checked, &PDFTessaroCom::get_opacity, 101, false},
        {"opacity 250", &PDFTessaroCom::put_opacity_checked, &PDFTessaroCom::get_opacity, 250, false},
        {"opacity -1", &PDFTessaroCom::put_opacity_checked, &PDFTessaroCom::get_opacity, -1, false},
        {"width -1", &PDFTessaroCom::put_width_checked, &PDFTessaroCom::get_width, -1, true},
        {"width 0", &PDFTessaroCom::put_width_checked, &PDFTessaroCom::get_width, 0, true},
        {"width -2", &PDFTessaroCom::put_width_checked, &PDFTessaroCom::get_width, -2, false},
        {"height 300", &PDFTessaroCom::put_height_checked, &PDFTessaroCom::get_height, 300, true},
        {"height -2147483648", &PDFTessaroCom::put_height_checked, &PDFTessaroCom::get_height, INT32_MIN, false},
        {"jobs 1", &PDFTessaroCom::put_jobs, &PDFTessaroCom::get_jobs, 1, true},
        {"jobs 4", &PDFTessaroCom::put_jobs, &PDFTessaroCom::get_jobs, 4, true},
        {"jobs 1000", &PDFTessaroCom::put_jobs, &PDFTessaroCom::get_jobs, 1000, true},
        {"jobs 0", &PDFTessaroCom::put_jobs, &PDFTessaroCom::get_jobs, 0, false},
        {"jobs -3", &PDFTessaroCom::put_jobs, &PDFTessaroCom::get_jobs, -3, false},
    };
    for (const NumberCase& c : numbers) {
        SCOPED_TRACE(c.name);
        PDFTessaroCom com;
        // On a new object this is the default, so refusing opacity 250 must leave 100 and refusing
        // jobs 0 must leave 1. Where the value put equals the default, as in "width -1", the empty
        // reason alone shows that it was taken.
        const int32_t before = (com.*c.get)();
        const std::string problem = (com.*c.put)(c.value);
        EXPECT_EQ(problem.empty(), c.taken) << problem;
        EXPECT_EQ((com.*c.get)(), c.taken ? c.value : before);
    }
    // The exact reasons are checked apart from the table, one for opacity, one for width and one
    // for jobs; each quotes the refused number.
    PDFTessaroCom com;
    EXPECT_EQ(com.put_opacity_checked(250), "opacity must be 0 to 100 percent, not 250");
    EXPECT_EQ(com.put_width_checked(-2), "width must be -1 (the picture's pixels), 0 or more points, not -2");
    EXPECT_EQ(com.put_jobs(0), "jobs must be 1 or more, not 0");
}

// The password lasts one call: whatever the call came to, it is gone after,
// and no answer carries it.
TEST(PDFTessaroCom, ThePasswordIsForgottenWhenTheCallReturns)
{
    Workspace ws;
    CurrentDir here(ws.dir.path());
    // One good line and one failing line, so that the list rows cover a password used by several
    // jobs of one call, with a failure among them.
    ws.dir.write("list.txt", "a.pdf\nmissing.pdf\n");
    struct Case {
        const char* input;
        const char* output;
        // Rows that leave this out run one job at a time; the last row asks for 4, so the password
        // is also checked after jobs that may run at once.
        int32_t jobs = 1;
    } cases[] = {{"a.pdf", "out.pdf"}, {"missing.pdf", "out.pdf"}, {"list.txt", "-fout"}, {"missing.txt", "-fout"},
                 {"list.txt", "-fout4", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input) + ", jobs " + std::to_string(c.jobs));
        PDFTessaroCom com;
        EXPECT_EQ(com.put_jobs(c.jobs), "");
        std::string heard;
        // The progress texts are collected because they are a second way, beside the answer, by
        // which the password could get out.
        com.setProgressCallback([&heard](std::string_view text) { heard += text; });
        com.put_password("pw-4711");
        const std::string answer = com.getPDFTessaroFile(c.input, c.output, "logo.jpg", "");
        // Read from the settings themselves: get_password gives empty text even while a password
        // is stored, so it would prove nothing here.
        EXPECT_EQ(automationObjectOf(com).settings().password, "");
        EXPECT_EQ(answer.find("pw-4711"), std::string::npos);
        EXPECT_EQ(heard.find("pw-4711"), std::string::npos);
    }
}

// The paths are full ones, so no CurrentDir is needed. Success is the empty answer, and the file
// is looked for as well because an empty answer alone does not show that something was written.
TEST(PDFTessaroCom, StampsOneFile)
{
    Workspace ws;
    PDFTessaroCom com;
    EXPECT_EQ(com.getPDFTessaroFile(ws.a.c_str(), ws.out("out.pdf").c_str(), ws.logo.c_str(), ""), "");
    EXPECT_TRUE(fileExists(ws.out("out.pdf")));
}

// Each failure of the job's files comes back as its exact message, and the
// failed job leaves no output behind.
TEST(PDFTessaroCom, FileFailuresGiveTheirMessagesAndNoOutput)
{
    Workspace ws;
    // The parent folders do not exist and must not be made for a single output file; the list's
    // folder form, in contrast, does create folders.
    const std::string missingDir = ws.dir.file("no/such/dir/out.pdf");
    const std::string out = ws.out("out.pdf");
    struct Case {
        const char* name;
        std::string input;
        std::string output;
        // No value makes the call pass a null pointer, while an empty string is passed as a path
        // of no characters; the two rows expect different messages.
        std::optional<std::string> image;
        // On in the last row alone. That row uses the same missing input as the first one, so the
        // two show that a failed page count is reported in place of the open error.
        bool useend;
        std::string message;
    } cases[] = {
        {"input missing", ws.dir.file("missing.pdf"), out, ws.logo, false, "Input file open error\n"},
        {"input is a directory", ws.dir.path().string(), out, ws.logo, false, "Input file open error\n"},
        {"output cannot be created", ws.a, missingDir, ws.logo, false, "\nOutput file create error: '" + missingDir + "'\n"},
        {"output is a directory", ws.a, ws.dir.path().string(), ws.logo, false,
         "\nOutput file create error: '" + ws.dir.path().string() + "'\n"},
        {"no image path", ws.a, out, std::nullopt, false, "-j parameter missing"},
        {"image missing", ws.a, out, ws.dir.file("none.jpg"), false, "\nInput image file error: '" + ws.dir.file("none.jpg") + "'\n"},
        {"empty image path", ws.a, out, std::string(), false, "\nInput image file error: ''\n"},
        {"image is a PDF", ws.a, out, ws.b, false, "\nImage file is neither a JPEG nor a PNG picture: '" + ws.b + "'\n"},
        {"not a PDF", ws.logo, out, ws.logo, false, "PDF file was damaged"},
        {"counting pages fails", ws.dir.file("missing.pdf"), out, ws.logo, true,
         "\nProblem with -send or -eend parameters/processing.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDFTessaroCom com;
        com.put_useend(c.useend);
        const std::string result = com.getPDFTessaroFile(c.input.c_str(), c.output.c_str(),
                                                         c.image ? c.image->c_str() : nullptr, "");
        EXPECT_EQ(result, c.message);
        // Checked in the rows whose output lies elsewhere too, where it holds trivially; it
        // matters for the rows that fail after the output path was accepted, such as a missing
        // picture.
        EXPECT_FALSE(fileExists(out));
    }
}

// Beside its answer, which stays the engine's message, a call keeps its
// warnings and its failure as the command words them, whatever quiet says,
// until the next call; every job's progress ends its line, failed or not.
TEST(PDFTessaroCom, LastWarningsAndLastErrorTellWhatTheCommandTells)
{
    Workspace ws;
    CurrentDir here(ws.dir.path());
    ws.dir.write("list.txt", "a.pdf\nmissing.pdf\nb.pdf\n");
    const std::string noPageInA = "warning: no page was stamped in '" + ws.a + "', which has 1 page";
    // A failing list line is reported twice over: as the list spells it, and as the full path it
    // was looked for under. A single file's error names just the path given to the call.
    const std::string lookedFor = "(looked for as '" + ws.dir.file("missing.pdf") + "')";
    struct Case {
        const char* what;
        // Runs on the fresh object just before the call, so a row changes only the settings that
        // bring about its warning.
        std::function<void(PDFTessaroCom&)> setUp;
        std::string input;
        std::string output;
        std::string result;
        std::string warnings;
        std::string error;
    } cases[] = {
        {"a page list part past the end", [](PDFTessaroCom& c) { c.put_pages("1,500"); }, ws.a, "out.pdf", "",
         "warning: page list part '500' names no page of '" + ws.a + "', which has 1 page", ""},
        {"no page at all", [](PDFTessaroCom& c) { c.put_pages("r2"); }, ws.a, "out.pdf", "",
         "warning: page list part 'r2' names no page of '" + ws.a + "', which has 1 page\n" + noPageInA, ""},
        {"the picture off the page", [](PDFTessaroCom& c) { c.put_posh(5000); }, ws.a, "out.pdf", "",
         "warning: the picture lies wholly outside the visible area of page 1: nothing of it shows there", ""},
        {"a missing input", [](PDFTessaroCom&) {}, "missing.pdf", "out.pdf", "Input file open error\n", "",
         "'missing.pdf': Input file open error: No such file or directory"},
        {"a missing picture", [](PDFTessaroCom&) {}, ws.a, "out.pdf", "\nInput image file error: 'logo.jpgx'\n", "",
         "'logo.jpgx': Input image file error: No such file or directory"},
        {"a list: every line's warnings, the last failure", [](PDFTessaroCom& c) { c.put_startPage(2); }, "list.txt",
         "-fout", "Input file open error\n",
         "warning: no page was stamped in 'a.pdf', which has 1 page\nwarning: no page was stamped in 'b.pdf', which "
         "has 1 page",
         "line 2, 'missing.pdf' " + lookedFor + ": Input file open error: No such file or directory"},
        {"a list that cannot be read", [](PDFTessaroCom&) {}, "none.txt", "-fout",
         "Unable to open file list: 'none.txt'\r\n", "",
         "Unable to open file list: 'none.txt': No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both rounds expect the same result, warnings and error. Quiet may silence the progress
        // texts but not what the object keeps about the call.
        for (const bool quiet : {false, true}) {
            PDFTessaroCom com;
            std::string texts;
            com.setProgressCallback([&texts](std::string_view text) { texts += text; });
            com.put_quiet(quiet);
            c.setUp(com);
            // Making one side a std::string compares the characters; two plain pointers would
            // compare addresses.
            const char* image = c.what == std::string("a missing picture") ? "logo.jpgx" : "logo.jpg";
            EXPECT_EQ(com.getPDFTessaroFile(c.input.c_str(), c.output.c_str(), image, ""), c.result);
            EXPECT_EQ(com.get_lastWarnings(), c.warnings);
            EXPECT_EQ(com.get_lastError(), c.error);
            EXPECT_TRUE(texts.empty() || texts.ends_with("\n")) << texts;
            // Silence is expected in two cases: quiet was asked for, or the list could not be read
            // and so no job began. A missing input is not among them, since its job starts and
            // speaks before it fails.
            EXPECT_EQ(texts.empty(), quiet || c.input == "none.txt");
            // The next call starts afresh.
            com.put_pages("");
            // Settings outlast a call, so what a row changed is put back by hand. With posh still
            // at 5000, for instance, the second call would rightly warn again, and the check for
            // emptiness would fail.
            com.put_posh(20);
            com.put_startPage(1);
            EXPECT_EQ(com.getPDFTessaroFile(ws.a.c_str(), "again.pdf", "logo.jpg", ""), "");
            // Joined so that one comparison demands both be empty: a successful call has to clear
            // the error of the one before as well as its warnings.
            EXPECT_EQ(com.get_lastWarnings() + com.get_lastError(), "");
        }
    }
}

// A failed run never costs the user the file that the output path held.
TEST(PDFTessaroCom, FailedRunsLeaveAnExistingOutputAlone)
{
    Workspace ws;
    // The content is no PDF, so a truncated, stamped or rewritten file cannot be mistaken for the
    // one put there.
    const std::string out = ws.dir.write("out.pdf", "precious");
    PDFTessaroCom com;
    EXPECT_EQ(com.getPDFTessaroFile(ws.dir.file("missing.pdf").c_str(), out.c_str(), ws.logo.c_str(), ""),
              "Input file open error\n");
    EXPECT_EQ(readFile(out), "precious");
    // Here the input is good and the job fails for want of a picture, so the old output must
    // survive a failure other than that of opening the input.
    EXPECT_EQ(com.getPDFTessaroFile(ws.a.c_str(), out.c_str(), nullptr, ""), "-j parameter missing");
    EXPECT_EQ(readFile(out), "precious");
}

// The output may never be the input (nor the picture), however the path is spelt.
TEST(PDFTessaroCom, OutputNamingAnInputIsRefused)
{
    Workspace ws;
    const std::string original = readFile(ws.a);
    // The symbolic link, the hard link and the dotted path differ from the input's path as text
    // but reach the same file. Comparing path strings would let them through; the hard link cannot
    // even be found out by resolving links.
    const std::string link = ws.out("link.pdf");
    const std::string hard = ws.out("hard.pdf");
    ASSERT_EQ(symlink(ws.a.c_str(), link.c_str()), 0);
    ASSERT_EQ(::link(ws.a.c_str(), hard.c_str()), 0);
    const std::string dotted = (ws.dir.path() / "." / "a.pdf").string();
    // The refusal quotes the output as the caller spelt it, not in a resolved form, which is why
    // the message is built from the loop's own string.
    for (const std::string& output : {ws.a, dotted, link, hard}) {
        SCOPED_TRACE(output);
        PDFTessaroCom com;
        EXPECT_EQ(com.getPDFTessaroFile(ws.a.c_str(), output.c_str(), ws.logo.c_str(), ""),
                  "\nOutput file would overwrite an input of the job: '" + output + "'\n");
        EXPECT_EQ(readFile(ws.a), original);
    }
    const std::string logo = readFile(ws.logo);
    PDFTessaroCom com;
    // That the call fails and the picture keeps its bytes is what counts here, so the message is
    // left open.
    EXPECT_NE(com.getPDFTessaroFile(ws.a.c_str(), ws.logo.c_str(), ws.logo.c_str(), ""), "");
    EXPECT_EQ(readFile(ws.logo), logo);
}

TEST(PDFTessaroCom, ListFolderAndFileForms)
{
    Workspace ws;
    CurrentDir here(ws.dir.path());
    // Three line endings in one list: CR LF, LF and none. A CR left on the first line would make
    // its input a file that does not exist.
    ws.dir.write("list.txt", "a.pdf\r\nb.pdf\nc.pdf");  // the last line has no line break
    std::filesystem::create_directory("stamped");
    PDFTessaroCom com;
    EXPECT_EQ(com.getPDFTessaroFile("list.txt", "-fstamped", "logo.jpg", ""), "");
    for (const char* name : {"stamped/a.pdf", "stamped/b.pdf", "stamped/c.pdf"}) {
        // Where qpdf is not installed this passes whatever the command returned, and the existence
        // check below is what remains.
        EXPECT_EQ(runCommand(std::string("qpdf --check ") + name + " >/dev/null").exitCode == 0 || !haveTool("qpdf"), true) << name;
        EXPECT_TRUE(fileExists(name)) << name;
    }
    // The first character is not looked at.
    EXPECT_EQ(com.getPDFTessaroFile("list.txt", "xoall.pdf", "logo.jpg", ""), "");
    // In "xoall.pdf" the x is skipped, the o chooses the file form and the rest is the name. The
    // three lines write to that one path in turn.
    EXPECT_TRUE(fileExists("all.pdf"));
    EXPECT_FALSE(fileExists("stamped/list.txt"));
}

// The answer is empty exactly when every line succeeded; otherwise it is the
// message of the last line that failed.
TEST(PDFTessaroCom, ListResultNamesTheLastFailure)
{
    Workspace ws;
    CurrentDir here(ws.dir.path());
    // Fails only after its output was opened: its page tree's root is no dictionary.
    PdfBuilder broken;
    // The catalogue and the cross-reference table are well formed, so the file opens as a PDF and
    // the fault is met only when the page tree is followed to object 2.
    broken.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    broken.object(2, "42");
    broken.xrefTable("/Root 1 0 R");
    ws.dir.write("broken.pdf", broken.bytes());
    struct Case {
        const char* name;
        std::string lines;
        std::string output;
        std::string result;
        // Files that must exist after the call, including those from lines that come after a
        // failed one.
        std::vector<std::string> made;
    } cases[] = {
        {"all succeed", "a.pdf\nb.pdf\n", "-fout", "", {"out/a.pdf", "out/b.pdf"}},
        {"earlier line fails", "a.pdf\nmissing.pdf\nb.pdf\n", "-fout", "Input file open error\n", {"out/a.pdf", "out/b.pdf"}},
        {"last line fails", "a.pdf\nmissing.pdf\n", "-fout", "Input file open error\n", {"out/a.pdf"}},
        {"empty and comment lines are skipped", "a.pdf\n\n# b next\nb.pdf\n", "-fout", "", {"out/a.pdf", "out/b.pdf"}},
        {"no lines", "", "-fout", "", {}},
        {"neither f nor o", "a.pdf\n", "-xout", "\nOutput file create error: ''\n", {}},
        {"file form, failing line keeps the one before", "a.pdf\nbroken.pdf\n", "-oone.pdf",
         "PDF file was damaged", {"one.pdf"}},
    };
    // For "earlier line fails" the second line sets the message and the third succeeds without
    // clearing it, so the answer still reports the failure though out/b.pdf was made. In the last
    // row a.pdf fills one.pdf, then the broken line fails and must leave that result standing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What an earlier row wrote has to go first, or its files would satisfy the checks of this
        // one.
        std::filesystem::remove_all("out");
        std::filesystem::remove("one.pdf");
        std::filesystem::create_directory("out");
        ws.dir.write("list.txt", c.lines);
        PDFTessaroCom com;
        EXPECT_EQ(com.getPDFTessaroFile("list.txt", c.output.c_str(), "logo.jpg", ""), c.result);
        for (const std::string& made : c.made) EXPECT_TRUE(fileExists(made)) << made;
        EXPECT_FALSE(fileExists("out/missing.pdf"));
        // The file form's row is the one that may leave one.pdf behind; elsewhere its presence
        // would mean a folder form wrote to a single file.
        if (c.output != "-oone.pdf") {
            EXPECT_FALSE(fileExists("one.pdf"));
        }
    }
}

TEST(PDFTessaroCom, WhatIsAndIsNotAList)
{
    Workspace ws;
    CurrentDir here(ws.dir.path());
    PDFTessaroCom com;
    // The ending decides before the file is looked for: a missing .txt gives the list's own
    // message, while the missing "list.tx" below gives the input's.
    EXPECT_EQ(com.getPDFTessaroFile("missing.txt", "-fout", "logo.jpg", ""), "Unable to open file list: 'missing.txt'\r\n");
    // Only a ".txt" ending, byte for byte, makes a list: these are stamped as PDFs.
    ws.dir.write("list.TXT", "a.pdf\n");
    // The file exists and holds a line of text, so it is opened as an input and fails as a PDF.
    EXPECT_EQ(com.getPDFTessaroFile("list.TXT", "out.pdf", "logo.jpg", ""), "PDF file was damaged");
    EXPECT_EQ(com.getPDFTessaroFile("list.tx", "out.pdf", "logo.jpg", ""), "Input file open error\n");
    EXPECT_FALSE(fileExists("out.pdf"));
}

TEST(PDFTessaroCom, ListLinesAreReadWhole)
{
    Workspace ws;
    CurrentDir here(ws.dir.path());
    // A relative path well past 254 bytes.
    const std::string folder = std::string(120, 'd') + "/" + std::string(120, 'e');
    std::filesystem::create_directories(folder);
    // The length comes to 120 + 1 + 120 + 1 + 40 + 4 = 286 bytes. It is spread over two folders
    // because common file systems limit a single name to 255 bytes.
    const std::string path = folder + "/" + std::string(40, 'f') + ".pdf";
    std::filesystem::copy_file("a.pdf", path);
    // Guards the test itself: if the parts above were shortened, the list call would pass without
    // trying a long line.
    ASSERT_GT(path.size(), 254u);
    ws.dir.write("list.txt", path + "\n");
    PDFTessaroCom com;
    // The file form keeps the output's name short, so it is the reading of the line that is tried
    // here, not the making of a long output path.
    EXPECT_EQ(com.getPDFTessaroFile("list.txt", "-olong.pdf", "logo.jpg", ""), "");
    EXPECT_TRUE(fileExists("long.pdf"));
    // A path longer than the 255-character buffers of old is kept whole in messages too.
    const std::string missing = std::string(300, 'm') + ".pdf";
    // At 304 characters the name is over the usual limit of 255 bytes for one name, so the file
    // cannot be created, and the message must still quote it in full.
    EXPECT_EQ(com.getPDFTessaroFile("a.pdf", missing.c_str(), "logo.jpg", ""),
              "\nOutput file create error: '" + missing + "'\n");
}

// A list call never destroys what it reads: the list and every line's input
// are checked against every output before the first job, and what is no
// list, or no place for outputs, fails at once without writing anything.
TEST(PDFTessaroCom, ListCallsThatMustNotRun)
{
    Workspace ws;
    CurrentDir here(ws.dir.path());
    const std::string overwrite = "\nOutput file would overwrite an input of the job: '";
    struct Case {
        const char* name;
        // Builds the row's files in the working folder, so it can run only while the CurrentDir
        // above is alive.
        std::function<void()> setUp;
        const char* list;
        const char* output;
        std::string result;
    } cases[] = {
        {"a folder named like a list", [] { std::filesystem::create_directory("dir.txt"); }, "dir.txt", "-fout",
         "Unable to open file list: 'dir.txt'\r\n"},
        {"a pipe named like a list", [] { ASSERT_EQ(mkfifo("fifo.txt", 0600), 0); }, "fifo.txt", "-fout",
         "Unable to open file list: 'fifo.txt'\r\n"},
        {"an empty folder name", [] { writeList("a.pdf\n"); }, "list.txt", "-f",
         "\nList output folder name is empty: '-f'\n"},
        {"the file form naming the list", [] { writeList("a.pdf\n"); }, "list.txt", "-olist.txt",
         overwrite + "list.txt'\n"},
        {"the file form naming the list through a link",
         [] {
             // The link is made after the list, and its name shares nothing with list.txt, so the
             // clash can be found only by asking which file the output path reaches.
             writeList("a.pdf\n");
             std::filesystem::create_symlink("list.txt", "alias.pdf");
         },
         "list.txt", "-oalias.pdf", overwrite + "alias.pdf'\n"},
        {"the file form naming a later line's input", [] { writeList("a.pdf\nb.pdf\n"); }, "list.txt", "-ob.pdf",
         overwrite + "b.pdf'\n"},
        {"the folder form writing over another line's input",
         [] {
             // The first line, a.pdf, would be written to out/a.pdf, which the second line reads.
             // Running line by line would replace that input before its turn, so the whole list
             // has to be checked first.
             std::filesystem::create_directory("out");
             std::filesystem::copy_file("b.pdf", "out/a.pdf");
             writeList("a.pdf\nout/a.pdf\n");
         },
         "list.txt", "-fout", overwrite + "out/a.pdf'\n"},
        {"the folder form naming the list", [] { writeList("list.txt\n"); }, "list.txt", "-f.",
         overwrite + "./list.txt'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setUp();
        // Taken after setUp, so the comparison covers what the call did and not what the row
        // prepared.
        const auto before = folderListing(".");
        // The folder and pipe rows have no list.txt; the empty text marks that and skips the
        // comparison of its bytes below.
        const std::string list = fileExists("list.txt") ? readFile("list.txt") : "";
        PDFTessaroCom com;
        // For the pipe, returning at all is part of the check: a blocking open for reading would
        // wait for a writer, and none comes.
        EXPECT_EQ(com.getPDFTessaroFile(c.list, c.output, "logo.jpg", ""), c.result);
        EXPECT_EQ(folderListing("."), before) << "nothing written";
        if (!list.empty()) {
            EXPECT_EQ(readFile("list.txt"), list);
        }
        // The rows share one folder, and making a folder, pipe or link fails where the name is
        // taken. Names a row did not make are passed over, and for alias.pdf the link goes, not
        // its target.
        for (const char* name : {"dir.txt", "fifo.txt", "alias.pdf", "out", "list.txt"}) std::filesystem::remove_all(name);
    }
}

// Lines ended by carriage returns alone (older editors) are lines; a folder
// that does not exist is made; a line that would leave the folder fails on
// its own while the others run.
TEST(PDFTessaroCom, ListLinesAndTheFolderForm)
{
    Workspace ws;
    CurrentDir here(ws.dir.path());
    std::filesystem::create_directory("sub");
    std::filesystem::copy_file("c.pdf", "sub/c.pdf");
    // Without a line feed in it, a reader that splits at line feeds alone would see one long name
    // here and stamp nothing.
    ws.dir.write("list.txt", "a.pdf\rb.pdf\r");
    PDFTessaroCom com;
    EXPECT_EQ(com.getPDFTessaroFile("list.txt", "-fnew", "logo.jpg", ""), "");
    EXPECT_EQ(folderListing("new"), (std::vector<std::string>{"a.pdf", "b.pdf"}));

    // Subfolders a line names are made below the folder; an absolute line
    // writes its file name there.
    const std::string absolute = ws.a;
    // The absolute line goes to out/a.pdf, "sub/../sub/c.pdf" comes down to out/sub/c.pdf, and
    // "sub/../../a.pdf" climbs one level above out. That fourth line is the last to fail, as b.pdf
    // after it succeeds, so the answer names it.
    ws.dir.write("list.txt", "../a.pdf\n" + absolute + "\nsub/../sub/c.pdf\nsub/../../a.pdf\nb.pdf\n");
    EXPECT_EQ(com.getPDFTessaroFile("list.txt", "-fout", "logo.jpg", ""),
              "\nList line would write outside the output folder: 'sub/../../a.pdf'\n");
    // The listing is exact, so a stray file from a refused line would show; "sub" appears as an
    // entry of its own beside the file in it.
    EXPECT_EQ(folderListing("out"), (std::vector<std::string>{"a.pdf", "b.pdf", "sub", "sub/c.pdf"}));
    EXPECT_EQ(folderListing("sub"), (std::vector<std::string>{"c.pdf"})) << "nothing written beside the inputs";

    // A folder that cannot be made (its parent is missing) fails the call.
    ws.dir.write("list.txt", "a.pdf\n");
    // Only the last folder of the path is made: "new" and "out" above had an existing parent,
    // "missing/out" has none. The message names the folder without the "-f".
    EXPECT_EQ(com.getPDFTessaroFile("list.txt", "-fmissing/out", "logo.jpg", ""),
              "\nOutput folder create error: 'missing/out'\n");
}
