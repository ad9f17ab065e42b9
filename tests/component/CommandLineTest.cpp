// The pdftessaro command, run as a user runs it.
#include "tests/support/PdfBuilder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace tessaro::test;

namespace {

CommandResult pdftessaro(const std::string& args)
{
    // Standard error only: the job's progress texts go to standard output.
    return runCommand("{ " + quote(PDFTESSARO_CLI) + " " + args + " 2>&1 >/dev/null; }");
}

struct Files {
    TempDir dir;
    std::string in;
    std::string logo;
    std::string out;
    Files()
    {
        PdfBuilder pdf;
        pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << >> >>");
        pdf.xrefTable("/Root 1 0 R");
        in = quote(dir.write("in.pdf", pdf.bytes()));
        logo = quote(dir.write("logo.jpg", makeJpeg(10, 5, 3, {0, 0, 255})));
        out = quote(dir.file("out.pdf"));
    }
};

} // namespace

TEST(CommandLine, BadUsageExitsWithTwoAndNamesTheProblem)
{
    Files f;
    const std::string paths = f.in + " " + f.out + " -j " + f.logo;
    struct Case {
        std::string args;
        std::string says;
    } cases[] = {
        {"", "INPUT and OUTPUT are needed"},
        {f.in, "INPUT and OUTPUT are needed"},
        {paths + " extra", "unexpected argument 'extra'"},
        {paths + " --bogus 1", "unknown option --bogus"},
        {paths + " --posh", "option --posh needs a value"},
        {paths + " --posh 1.5", "option --posh needs a whole number, not '1.5'"},
        {paths + " --nth=abc", "option --nth needs a whole number, not 'abc'"},
        {paths + " --width 99999999999", "option --width needs a whole number"},
        {f.in + " " + f.out + " -j", "option -j needs a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CommandResult r = pdftessaro(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    }
    EXPECT_FALSE(fileExists(f.dir.file("out.pdf")));
}

TEST(CommandLine, HelpNamesEveryOptionWithItsPropertyAndDefault)
{
    const CommandResult r = runCommand(quote(PDFTESSARO_CLI) + " --help");
    EXPECT_EQ(r.exitCode, 0);
    const char* expected[] = {"--start-page N", "[startPage] =1", "--end-page N", "[endPage] =99999", "--nth N", "[nth] =0",
                              "--noforce N", "[noforce] =1", "--posh N", "[posh] =20", "--posv N", "[posv] =10",
                              "--flipv N", "[flipv] =0", "--fliph N", "[fliph] =0", "--align TEXT", "[align] =left",
                              "--opacity N", "[opacity] =100", "--width N", "[width] =-1", "--height N", "[height] =-1",
                              "--send N", "[send] =0", "--eend N", "[eend] =0", "--useend N", "[useend] =0",
                              "-j, --image IMAGE", "list.txt -fstamped", "list.txt -oall.pdf"};
    for (const char* text : expected) EXPECT_NE(r.output.find(text), std::string::npos) << text;
    const CommandResult v = runCommand(quote(PDFTESSARO_CLI) + " --version");
    EXPECT_EQ(v.exitCode, 0);
    EXPECT_NE(v.output.find("pdftessaro 1."), std::string::npos);
}

TEST(CommandLine, ExitStatusFollowsTheResult)
{
    Files f;
    const CommandResult ok = pdftessaro(f.in + " " + f.out + " -j " + f.logo + " --posh -1 --align=center --opacity 50");
    EXPECT_EQ(ok.exitCode, 0);
    EXPECT_EQ(ok.output, "");  // nothing on standard error
    const std::string pdf = readFile(f.dir.file("out.pdf"));
    EXPECT_NE(pdf.find("/ca 0.50"), std::string::npos);
    EXPECT_NE(pdf.find("1 0 0 1 145 10 cm"), std::string::npos);  // centre 150 minus half of 10 pixels

    const CommandResult failed = pdftessaro(f.in + " " + f.out);
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.output, "-j parameter missing\n");
    EXPECT_EQ(readFile(f.dir.file("out.pdf")), pdf) << "a failed run keeps the earlier output";
}
