// The pdftessaro command, run as a user runs it.
#include "tests/component/ComponentTestSupport.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/PngFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

using namespace tessaro::test;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

struct Outcome {
    int exitCode = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs the command in a shell with its standard output and error in files
// of dir; before goes in front ("cd dir && ", "export TMPDIR=...; ", or a
// pipe "... | ", which then gives the standard input).
Outcome pdftessaro(const TempDir& dir, const std::string& args, const std::string& before = "")
{
    const std::string out = dir.file("stdout.txt");
    const std::string err = dir.file("stderr.txt");
    const bool piped = before.find('|') != std::string::npos;
    const CommandResult r = runCommand(before + "{ " + quote(PDFTESSARO_CLI) + " " + args + " >" + quote(out) + " 2>"
                                       + quote(err) + "; }" + (piped ? "" : " </dev/null"));
    return {r.exitCode, readFile(out), readFile(err)};
}

struct Files {
    TempDir dir;
    std::string inPath = dir.write("in.pdf", onePagePdf());
    std::string in = quote(inPath);
    std::string logo = quote(dir.write("logo.jpg", makeJpeg(10, 5, 3, {0, 0, 255})));
    std::string outPath = dir.file("out.pdf");
    std::string out = quote(outPath);
    std::string paths = in + " " + out + " -j " + logo;
};

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

bool validPdf(const std::string& path)
{
    return !haveTool("qpdf") || runCommand("qpdf --check " + quote(path) + " >/dev/null").exitCode == 0;
}

// The options the help's entries name ("-j", "--image", "--no-fliph").
std::set<std::string> helpOptions(const std::string& help)
{
    static const std::regex option("--?[a-z][a-z-]*");
    std::set<std::string> found;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  -", 0) != 0) continue;
        std::istringstream head(line.substr(2, line.find("  ", 2) - 2));
        for (std::string word; head >> word;) {
            if (!word.empty() && word.back() == ',') word.pop_back();
            if (std::regex_match(word, option)) found.insert(word);
        }
    }
    return found;
}

// The options a README text names; "-fstamped", "-fFOLDER" and the like are
// list output arguments, not options.
std::set<std::string> readmeOptions(const std::string& text)
{
    static const std::regex option("(^|[ (`\\[])(--?[a-z][a-z-]*)(?![A-Z])");
    std::set<std::string> found;
    for (auto m = std::sregex_iterator(text.begin(), text.end(), option); m != std::sregex_iterator(); ++m) {
        const std::string word = (*m)[2];
        if (word.back() != '-' && (word.rfind("--", 0) == 0 || word.size() == 2)) found.insert(word);
    }
    return found;
}

} // namespace

// Bad usage exits with 2, names the option and what it takes, and touches
// no file: the output that was there stays.
TEST(CommandLine, BadUsageExitsWithTwoAndNamesTheProblem)
{
    Files f;
    const std::string& paths = f.paths;
    f.dir.write("out.pdf", "precious");
    f.dir.write("list.txt", f.inPath + "\n");
    struct Case {
        std::string args;
        std::string says;
    } cases[] = {
        {"", "INPUT and OUTPUT are needed"},
        {f.in, "INPUT and OUTPUT are needed"},
        {paths + " extra", "unexpected argument 'extra'"},
        {paths + " --bogus 1", "unknown option --bogus"},
        {paths + " --no-posh", "unknown option --no-posh"},
        {paths + " --posh", "option --posh needs a value"},
        {paths + " --posh 1.5", "option --posh takes a whole number, not '1.5'"},
        {paths + " --nth=abc", "option --nth takes a whole number from 0 up, not 'abc'"},
        {paths + " --width 99999999999", "option --width takes -1 (the picture's own size), 0 (from the other side) or a whole number from 1 up"},
        {paths + " --width -2", "option --width takes -1 (the picture's own size), 0 (from the other side) or a whole number from 1 up, not '-2'"},
        {paths + " --height -2", "option --height takes -1 (the picture's own size), 0 (from the other side) or a whole number from 1 up, not '-2'"},
        {paths + " --opacity 101", "option --opacity takes a whole number from 0 to 100, not '101'"},
        {paths + " --opacity=-1", "option --opacity takes a whole number from 0 to 100, not '-1'"},
        {paths + " --nth -1", "option --nth takes a whole number from 0 up, not '-1'"},
        {paths + " --send -3", "option --send takes a whole number from 0 up, not '-3'"},
        {paths + " --start-page -3", "option --start-page takes a whole number from 0 up, not '-3'"},
        {paths + " --eend -3", "option --eend takes a whole number from 0 up, not '-3'"},
        {paths + " --align middle", "option --align takes left, center (or centre) or right, not 'middle'"},
        {paths + " --align Left", "option --align takes left, center (or centre) or right, not 'Left'"},
        {paths + " --valign Middle", "option --valign takes bottom, middle or top, not 'Middle'"},
        {paths + " --pages 1-3,x7", "option --pages: bad page list part 'x7'"},
        {paths + " --flipv=yes", "option --flipv takes no value, or =1 or =0, not 'yes'"},
        {paths + " --no-flipv=1", "option --no-flipv takes no value"},
        {paths + " --quiet=yes", "option --quiet takes no value, or =1 or =0, not 'yes'"},
        // The old spelling would take the number as a path.
        {"--useend 1 " + paths, "option --useend takes no separate value: write --useend=1 (or --useend)"},
        {paths + " --noforce 0", "option --noforce takes no separate value: write --noforce=0 (or --no-noforce)"},
        {f.in + " " + f.out + " -j", "option -j needs a value"},
        {f.in + " " + f.out, "-j IMAGE is needed: the JPEG or PNG picture to stamp"},
        {"- " + f.out, "-j IMAGE is needed"},
        {"-j " + f.logo + " -- " + quote(f.dir.file("list.txt")) + " -", "OUTPUT cannot be \"-\" in list mode"},
        // A list's OUTPUT is -fFOLDER or -oFILE, nothing else.
        {"-j " + f.logo + " " + quote(f.dir.file("list.txt")) + " outdir",
         "in list mode OUTPUT is -fFOLDER (each result in FOLDER) or -oFILE (every result as FILE in turn), not 'outdir'"},
        {"-j " + f.logo + " -- " + quote(f.dir.file("list.txt")) + " -xfoo", "not '-xfoo'"},
        {"-j " + f.logo + " -- " + quote(f.dir.file("list.txt")) + " xoall.pdf", "not 'xoall.pdf'"},
        {"-j " + f.logo + " -- " + quote(f.dir.file("list.txt")) + " -f", "not '-f'"},
        {paths + " --jobs 0", "option --jobs takes a whole number from 1 up, not '0'"},
        {paths + " --jobs x", "option --jobs takes a whole number from 1 up, not 'x'"},
        {paths + " --jobs=-2", "option --jobs takes a whole number from 1 up, not '-2'"},
        {paths + " --jobs", "option --jobs needs a value"},
        {paths + " --password", "option --password needs a value"},
        {paths + " --password a --password-file b", "give one password: --password or --password-file, once"},
        {"- " + f.out + " -j " + f.logo + " --password-file -", "--password-file - and INPUT - cannot both read standard input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome r = pdftessaro(f.dir, c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err.rfind("pdftessaro: ", 0), 0u) << r.err;
        EXPECT_TRUE(contains(r.err, c.says)) << r.err;
        EXPECT_TRUE(contains(r.err, "Try 'pdftessaro --help'.")) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(readFile(f.outPath), "precious");
}

// Flags are on alone, off in their --no- form, and take =1 and =0; values
// reach the properties. Each case is seen in the stamp's placement.
TEST(CommandLine, FlagsAndValuesReachThePlacement)
{
    Files f;
    const std::string turned = quote(f.dir.write("turned.pdf", onePagePdf(300, "/Rotate 90")));
    const std::string upright = "0.000000 1.000000 -1.000000 0.000000 0 0 cm";  // turned with a /Rotate 90 page
    struct Case {
        std::string options;
        std::string input;
        std::string drawn;   // part of the stamp stream
        bool turned = false;
    } cases[] = {
        {"", f.in, "1 0 0 1 20 10 cm"},
        {"--fliph", f.in, "1 0 0 1 280 10 cm"},
        {"--fliph=1", f.in, "1 0 0 1 280 10 cm"},
        {"--fliph --no-fliph", f.in, "1 0 0 1 20 10 cm"},
        {"--fliph --fliph=0", f.in, "1 0 0 1 20 10 cm"},
        {"--flipv", f.in, "1 0 0 1 20 290 cm"},
        {"--flipv --no-flipv", f.in, "1 0 0 1 20 10 cm"},
        {"--posh -1 --align centre", f.in, "1 0 0 1 145 10 cm"},
        {"--posh=-1 --align=center", f.in, "1 0 0 1 145 10 cm"},
        {"--align right --posh 40", f.in, "1 0 0 1 30 10 cm"},
        {"--width 30 --height 20", f.in, "30 0 0 20 0 0 cm"},
        {"--width 30 --height 0", f.in, "30 0 0 15 0 0 cm"},  // a picture twice as wide as high
        {"", turned, upright, true},
        {"--noforce", turned, upright, true},
        {"--no-noforce", turned, "1 0 0 1 20 10 cm", false},
        {"--noforce=0", turned, "1 0 0 1 20 10 cm", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options + " on " + c.input);
        const Outcome r = pdftessaro(f.dir, "-q " + c.input + " " + f.out + " -j " + f.logo + " " + c.options);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string pdf = readFile(f.outPath);
        EXPECT_TRUE(contains(pdf, c.drawn)) << pdf;
        EXPECT_EQ(contains(pdf, upright), c.turned);
    }
    // --useend alone turns counting from the end on: an end page of 0 is
    // then the last page, and without it no page at all.
    for (const auto& [options, stamped] : {std::pair{"--end-page 0", false}, std::pair{"--useend --end-page 0", true}}) {
        SCOPED_TRACE(options);
        const Outcome r = pdftessaro(f.dir, "-q " + f.paths + " " + options);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(contains(readFile(f.outPath), " Do\nQ\n"), stamped);
        EXPECT_EQ(contains(r.err, "no page was stamped"), !stamped) << r.err;
    }
}

// The job writes the file as asked even when its selection stamps nothing;
// the command says so, with the document's page count, and still succeeds.
TEST(CommandLine, NoPageStampedIsAWarning)
{
    Files f;
    const Outcome r = pdftessaro(f.dir, "-q " + f.paths + " --start-page 30");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "pdftessaro: warning: no page was stamped in '" + f.inPath + "', which has 1 page\n");
    EXPECT_TRUE(fileExists(f.outPath));
    EXPECT_TRUE(validPdf(f.outPath));
}

// What the command warns of and refuses beyond bad usage: page list parts
// the document lacks, a page list given with the options it replaces, a
// JPEG cut short; and the short form -jIMAGE. Warnings come even with -q.
TEST(CommandLine, WarningsAndRefusalsOfThePagesAndThePicture)
{
    Files f;
    const std::string six = f.dir.write("six.pdf", pdfWithPages(6, "/MediaBox [0 0 300 300]"));
    const std::string jpeg = makeJpeg(10, 5, 3, {0, 0, 255});
    ASSERT_EQ(jpeg.substr(jpeg.size() - 2), "\xFF\xD9");
    const std::string cut = f.dir.write("cut.jpg", jpeg.substr(0, jpeg.size() - 2));
    const std::string cutInScan = f.dir.write("cut-in-scan.jpg", jpeg.substr(0, jpeg.size() - 6));
    const std::string onSix = quote(six) + " " + f.out + " -j " + f.logo;
    const std::string sixPages = "'" + six + "', which has 6 pages\n";
    const std::string damaged =
        "': Image file is damaged: its JPEG data stops before the end-of-image marker (the file is cut short)\n";
    struct Case {
        const char* what;
        std::string args;
        int exitCode;
        std::string err;
    } cases[] = {
        {"a part past the end", onSix + " --pages 1-3,9", 0,
         "pdftessaro: warning: page list part '9' names no page of " + sixPages},
        {"a range reaching past the end", onSix + " --pages 5-9", 0,
         "pdftessaro: warning: page list part '5-9' reaches beyond the pages of " + sixPages},
        {"counted from the end, before the first page", onSix + " --pages 2,r8,r9-r3", 0,
         "pdftessaro: warning: page list part 'r8' names no page of " + sixPages
             + "pdftessaro: warning: page list part 'r9-r3' reaches beyond the pages of " + sixPages},
        {"parts that fit", onSix + " --pages 1-z:even,r6,6", 0, ""},
        {"every part past the end", f.paths + " --pages 500", 0,
         "pdftessaro: warning: page list part '500' names no page of '" + f.inPath + "', which has 1 page\n"
         "pdftessaro: warning: no page was stamped in '" + f.inPath + "', which has 1 page\n"},
        {"--pages after --start-page", f.paths + " --start-page 2 --pages 1", 0,
         "pdftessaro: warning: --pages replaces --start-page: only the page list says which pages are stamped\n"},
        {"--pages among three older options", f.paths + " --nth 2 --pages 1 --useend --end-page=4 --nth 3", 0,
         "pdftessaro: warning: --pages replaces --nth, --useend and --end-page: only the page list says which pages "
         "are stamped\n"},
        {"--no-useend sets no page rule", f.paths + " --no-useend --pages 1", 0, ""},
        {"a JPEG cut before its end marker", f.in + " " + f.out + " -j " + quote(cut), 1,
         "pdftessaro: '" + cut + damaged},
        {"a JPEG cut inside its scan", f.in + " " + f.out + " -j " + quote(cutInScan), 1,
         "pdftessaro: '" + cutInScan + damaged},
        {"-jIMAGE", f.in + " " + f.out + " -j" + f.logo, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(f.outPath);
        const Outcome r = pdftessaro(f.dir, "-q " + c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(fileExists(f.outPath), c.exitCode == 0);
    }
    // A list line's failure names the picture after the line.
    const std::string list = quote(f.dir.write("list.txt", f.inPath + "\n"));
    const Outcome listed = pdftessaro(f.dir, "-q -j " + quote(cut) + " -- " + list + " -fstamped");
    EXPECT_EQ(listed.err, "pdftessaro: line 1, '" + f.inPath + "': '" + cut + damaged + "pdftessaro: stamped 0 of 1 file\n");
}

// --reproducible writes the same bytes from the same input and settings
// without SOURCE_DATE_EPOCH; without it two runs differ (the stamp's names,
// the new /ID element).
TEST(CommandLine, ReproducibleRunsWriteTheSameBytes)
{
    Files f;
    const std::string noEpoch = "unset SOURCE_DATE_EPOCH; ";
    auto twice = [&](const std::string& options) {
        std::vector<std::string> outputs;
        for (const char* name : {"one.pdf", "two.pdf"}) {
            const Outcome r = pdftessaro(f.dir, "-q " + f.in + " " + quote(f.dir.file(name)) + " -j " + f.logo + options,
                                         noEpoch);
            EXPECT_EQ(r.exitCode, 0) << r.err;
            outputs.push_back(readFile(f.dir.file(name)));
        }
        return outputs;
    };
    const std::vector<std::string> reproducible = twice(" --reproducible");
    EXPECT_FALSE(reproducible[0].empty());
    EXPECT_TRUE(reproducible[0] == reproducible[1]) << "two runs with --reproducible differ";
    EXPECT_TRUE(validPdf(f.dir.file("one.pdf")));
    const std::vector<std::string> fresh = twice(" --reproducible=0");
    EXPECT_FALSE(fresh[0] == fresh[1]) << "runs without --reproducible give the same bytes";
    // The settings are part of what the bytes follow from.
    EXPECT_FALSE(twice(" --reproducible --posh 30")[0] == reproducible[0]);
}

// On a terminal: a PDF is not written to it, and a long run shows a bar on
// standard error instead of the dots, then its closing line. With standard
// output in a file the texts stay as they are. The terminal is a
// pseudo-terminal of script(1), whose output ends its lines with CR LF.
TEST(CommandLine, OnATerminal)
{
    if (!haveTool("script")) GTEST_SKIP() << "script (util-linux) is needed for a terminal";
    Files f;
    f.dir.write("long.pdf", pdfWithPages(400, "/MediaBox [0 0 300 300]"));
    std::string lines;
    for (int i = 0; i < 24; ++i) lines += "in.pdf\n";
    f.dir.write("list.txt", lines);
    auto onTerminal = [&](const std::string& args) {
        const std::string command = "cd " + quote(f.dir.path().string()) + " && " + quote(PDFTESSARO_CLI) + " " + args;
        const CommandResult r = runCommand("script -qec " + quote(command) + " /dev/null </dev/null");
        return Outcome{r.exitCode, std::regex_replace(r.output, std::regex("\r\n"), "\n"), ""};
    };
    const Outcome toTerminal = onTerminal("in.pdf - -j logo.jpg");
    EXPECT_EQ(toTerminal.exitCode, 2);
    EXPECT_TRUE(contains(toTerminal.out, "pdftessaro: OUTPUT \"-\" writes the PDF to standard output, which is a "
                                         "terminal: redirect it to a file (> stamped.pdf) or a pipe\n"))
        << toTerminal.out;

    const std::string full = "[" + std::string(30, '#') + "] 100%  ";
    const Outcome pages = onTerminal("long.pdf out.pdf -j logo.jpg");
    EXPECT_EQ(pages.exitCode, 0) << pages.out;
    EXPECT_TRUE(contains(pages.out, "output file: 'out.pdf'\n\r[")) << pages.out;
    EXPECT_TRUE(contains(pages.out, full + "400 of 400 pages\r")) << pages.out;
    EXPECT_TRUE(pages.out.ends_with("\rstamped 400 of 400 pages into out.pdf\n")) << pages.out;
    EXPECT_FALSE(contains(pages.out, "Processing")) << pages.out;

    const Outcome files = onTerminal("-j logo.jpg -- list.txt -oall.pdf");
    EXPECT_EQ(files.exitCode, 0) << files.out;
    EXPECT_TRUE(contains(files.out, full + "24 of 24 files\r")) << files.out;
    EXPECT_TRUE(files.out.ends_with("\rstamped 24 of 24 files\n")) << files.out;
    EXPECT_FALSE(contains(files.out, "Input file")) << files.out;

    // A short run keeps its dots; a long one whose progress goes to a file
    // keeps its texts there, and the terminal shows no bar.
    const Outcome shortRun = onTerminal("in.pdf out.pdf -j logo.jpg");
    EXPECT_TRUE(contains(shortRun.out, "'out.pdf'\nProcessing\nstamped 1 of 1 page into out.pdf\n")) << shortRun.out;
    const Outcome toFile = onTerminal("long.pdf out.pdf -j logo.jpg >progress.txt");
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(readFile(f.dir.file("progress.txt")),
              "Input file: 'long.pdf', image file: 'logo.jpg', output file: 'out.pdf'\nProcessing" + std::string(66, '.')
                  + "\nstamped 400 of 400 pages into out.pdf\n");
}

// Progress as the job writes it, ended with a line; -q silences it; errors
// read "pdftessaro: message" without the message's own blank lines.
TEST(CommandLine, ProgressAndErrorsReadWell)
{
    Files f;
    const Outcome ok = pdftessaro(f.dir, f.paths);
    EXPECT_EQ(ok.exitCode, 0);
    EXPECT_EQ(ok.out, "Input file: '" + f.inPath + "', image file: '" + f.dir.file("logo.jpg") + "', output file: '"
                          + f.outPath + "'\nProcessing\nstamped 1 of 1 page into " + f.outPath + "\n");
    EXPECT_EQ(ok.err, "");

    // The quiet flag takes =1 and =0 like the others; the last one counts.
    for (const auto& [options, silent] : {std::pair{"--quiet", true}, std::pair{"--quiet=1", true},
                                          std::pair{"-q --quiet=0", false}, std::pair{"--quiet=0 -q", true}}) {
        SCOPED_TRACE(options);
        const Outcome quiet = pdftessaro(f.dir, std::string(options) + " " + f.paths);
        EXPECT_EQ(quiet.exitCode, 0);
        EXPECT_EQ(quiet.err, "");
        EXPECT_EQ(quiet.out, silent ? "" : ok.out);
    }

    const std::string nowhere = f.dir.file("no/such/dir/out.pdf");
    struct Case {
        std::string args;
        std::string err;
    } failures[] = {
        {quote(f.dir.file("missing.pdf")) + " " + f.out + " -j " + f.logo,
         "pdftessaro: '" + f.dir.file("missing.pdf") + "': Input file open error: No such file or directory\n"},
        {f.in + " " + quote(nowhere) + " -j " + f.logo, "pdftessaro: Output file create error: '" + nowhere + "'\n"},
        {"-j " + f.logo + " -- " + quote(f.dir.file("missing.txt")) + " -fout",
         "pdftessaro: Unable to open file list: '" + f.dir.file("missing.txt") + "': No such file or directory\n"},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.args);
        const Outcome r = pdftessaro(f.dir, "-q " + c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, c.err);
    }
}

// A list run names each failed line as it happens and ends with a count;
// any failed line makes the exit status 1.
TEST(CommandLine, ListRunsSayWhichLineFailed)
{
    Files f;
    const std::string here = "cd " + quote(f.dir.path().string()) + " && ";
    f.dir.write("in2.pdf", readFile(f.inPath));
    const std::string list = quote(f.dir.write("list.txt", "in.pdf\nmissing.pdf\nin2.pdf\n"));
    const Outcome r = pdftessaro(f.dir, "-j " + f.logo + " -- " + list + " -fstamped", here);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "pdftessaro: line 2, 'missing.pdf' (looked for as '" + f.dir.file("missing.pdf")
                         + "'): Input file open error: No such file or directory\n"
                           "pdftessaro: stamped 2 of 3 files\n");
    EXPECT_TRUE(fileExists(f.dir.file("stamped/in.pdf")));
    // Each job's progress on lines of its own.
    auto stamping = [&](const std::string& name) {
        return "Input file: '" + name + "', image file: '" + f.dir.file("logo.jpg") + "', output file: 'stamped/"
             + name + "'\nProcessing\n";
    };
    EXPECT_EQ(r.out, stamping("in.pdf") + "Input file: 'missing.pdf'\n" + stamping("in2.pdf"));

    // A list saved with a byte-order mark (as Windows editors save UTF-8).
    f.dir.write("list.txt", "\xEF\xBB\xBFin.pdf\r\nin.pdf\r\n");
    const Outcome good = pdftessaro(f.dir, "-j " + f.logo + " -- " + list + " -oall.pdf", here);
    EXPECT_EQ(good.exitCode, 0);
    EXPECT_EQ(good.err, "");
    EXPECT_TRUE(contains(good.out, "Processing\nstamped 2 of 2 files\n")) << good.out;
    const Outcome quiet = pdftessaro(f.dir, "-q -j " + f.logo + " -- " + list + " -oall.pdf", here);
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.out + quiet.err, "");
}

// A list run with several jobs says and writes what one job after another
// does: the progress on standard output, each failed line and each warning
// on standard error in list order, the count, the exit status, and the
// outputs byte for byte (reproducible runs). Without --jobs the command
// takes one job per processor.
TEST(CommandLine, ListRunsSayAndWriteTheSameWithOneJobOrMany)
{
    Files f;
    const std::string here = "export SOURCE_DATE_EPOCH=1700000000; cd " + quote(f.dir.path().string()) + " && ";
    std::filesystem::create_directories(f.dir.file("docs/sub"));
    PdfBuilder three;
    three.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    three.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>");
    for (int page = 3; page <= 5; ++page) {
        three.object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << >> >>");
    }
    three.xrefTable("/Root 1 0 R");
    f.dir.write("docs/sub/b.pdf", three.bytes());
    std::filesystem::copy_file(f.inPath, f.dir.file("docs/a.pdf"));
    f.dir.write("cut.pdf", "%PDF-1.4\n1 0 obj\n");
    f.dir.write("empty.pdf", "");
    const std::string mixed = "in.pdf\n\n# monthly\nmissing.pdf\ndocs/sub/b.pdf\ncut.pdf\n  \nempty.pdf\n../in.pdf\n"
                              "docs/a.pdf\n";
    struct Case {
        const char* what;
        std::string lines;
        std::string output;   // the output argument
        std::string options;
        std::string written;  // what the run writes
        int exitCode;         // one job after another
    } cases[] = {
        {"good, missing, damaged, empty and outside lines, blank and comment lines, nested folders", mixed,
         "-fstamped", "", "stamped", 1},
        {"quiet", mixed, "-fstamped", "-q", "stamped", 1},
        {"warnings: no page stamped in some", "in.pdf\ndocs/sub/b.pdf\ndocs/a.pdf\n", "-fstamped",
         "--start-page 2", "stamped", 0},
        {"the file form, a line failing", "in.pdf\ncut.pdf\ndocs/sub/b.pdf\n", "-oall.pdf", "", "all.pdf", 1},
        {"a line reads an earlier line's output", "in.pdf\nstamped/in.pdf\n", "-fstamped", "", "stamped", 0},
    };
    auto written = [&](const std::string& root) {
        std::map<std::string, std::string> files;
        const std::string path = f.dir.file(root);
        if (std::filesystem::is_regular_file(path)) files[root] = readFile(path);
        for (const std::string& name : folderListing(path)) {
            files[name] = std::filesystem::is_directory(path + "/" + name) ? "(folder)" : readFile(path + "/" + name);
        }
        std::filesystem::remove_all(path);
        return files;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f.dir.write("list.txt", c.lines);
        const std::string args = c.options + " -j " + f.logo + " -- list.txt " + c.output;
        const Outcome serial = pdftessaro(f.dir, "--jobs 1 " + args, here);
        const auto serialFiles = written(c.written);
        EXPECT_EQ(serial.exitCode, c.exitCode) << serial.err;
        EXPECT_FALSE(serialFiles.empty());
        for (const std::string jobs : {"--jobs 4 ", "--jobs=64 ", ""}) {
            SCOPED_TRACE(jobs.empty() ? "the default" : jobs);
            const Outcome parallel = pdftessaro(f.dir, jobs + args, here);
            EXPECT_EQ(parallel.exitCode, serial.exitCode);
            EXPECT_EQ(parallel.out, serial.out);
            EXPECT_EQ(parallel.err, serial.err);
            EXPECT_TRUE(written(c.written) == serialFiles) << "the outputs differ";
        }
    }
}

// List lines with a folder as OUTPUT, each with its outcome: where its
// result goes, or what the run says. Lines run from the folder that holds
// docs/a.pdf and docs/sub/b.pdf.
TEST(CommandLine, ListLinesIntoAFolder)
{
    Files f;
    const std::string here = "cd " + quote(f.dir.path().string()) + " && ";
    std::filesystem::create_directories(f.dir.file("docs/sub"));
    std::filesystem::copy_file(f.inPath, f.dir.file("docs/a.pdf"));
    std::filesystem::copy_file(f.inPath, f.dir.file("docs/sub/b.pdf"));
    const std::string absoluteA = f.dir.file("docs/a.pdf");
    struct Case {
        const char* what;
        std::string lines;
        int exitCode;
        std::string err;                  // standard error, whole
        std::vector<std::string> made;    // the folder's listing afterwards
    } cases[] = {
        {"absolute line: its file name", absoluteA + "\n", 0, "", {"a.pdf"}},
        {"relative line: its folders made below", "docs/sub/b.pdf\n", 0, "",
         {"docs", "docs/sub", "docs/sub/b.pdf"}},
        {"dots that stay inside", "docs/./sub/../a.pdf\n", 0, "", {"docs", "docs/a.pdf"}},
        {"blank and comment lines are no files", "\n# stamped monthly\n   \ndocs/a.pdf\n\t\n", 0, "",
         {"docs", "docs/a.pdf"}},
        {"a line above the folder fails alone", "../a.pdf\ndocs/a.pdf\n", 1,
         "pdftessaro: line 1, '../a.pdf': List line would write outside the output folder: '../a.pdf'\n"
         "pdftessaro: stamped 1 of 2 files\n",
         {"docs", "docs/a.pdf"}},
        {"two lines, one output: nothing runs", "docs/a.pdf\n# b\n" + absoluteA + "\nin.pdf\n./docs//a.pdf\n", 1,
         "pdftessaro: List lines 1 ('docs/a.pdf') and 5 ('./docs//a.pdf') would write the same output: "
         "'stamped/docs/a.pdf'\n",
         {}},
        {"absolute lines with one name: nothing runs", absoluteA + "\n" + f.inPath + "\n" + f.dir.file("a.pdf") + "\n",
         1,
         "pdftessaro: List lines 1 ('" + absoluteA + "') and 3 ('" + f.dir.file("a.pdf")
             + "') would write the same output: 'stamped/a.pdf'\n",
         {}},
        {"a missing line says where it was looked for", "docs/c.pdf\n", 1,
         "pdftessaro: line 1, 'docs/c.pdf' (looked for as '" + f.dir.file("docs/c.pdf")
             + "'): Input file open error: No such file or directory\n"
           "pdftessaro: stamped 0 of 1 file\n",
         {"docs"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(f.dir.file("stamped"));
        const std::string list = quote(f.dir.write("list.txt", c.lines));
        const Outcome r = pdftessaro(f.dir, "-q -j " + f.logo + " -- " + list + " -fstamped", here);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(folderListing(f.dir.file("stamped")), c.made);
        for (const std::string& made : c.made) {
            if (made.ends_with(".pdf")) {
                EXPECT_TRUE(validPdf(f.dir.file("stamped/" + made))) << made;
            }
        }
    }
}

// Failures name the file and the system's reason; a picture placed wholly
// off the page is stamped as asked, with a warning that even -q lets through.
TEST(CommandLine, MessagesNameTheFileAndTheCause)
{
    Files f;
    const std::string turned = f.dir.write("turned.pdf", onePagePdf(300, "/Rotate 90"));
    PngSpec spec;
    spec.samples = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
    // A PNG is told by its bytes, not its name.
    const std::string png = quote(f.dir.write("png-logo.jpg", makePng(spec)));
    const std::string gif = f.dir.write("logo.gif", "GIF89a");
    const std::string cut = f.dir.write("cut.png", makePng(spec).substr(0, 40));
    // An interlaced picture is held decoded whole: 128 MB, past what the
    // address space limit below leaves.
    const std::string bomb = f.dir.write("bomb.png", makeTransparentPng(4000, 4000, true));
    const std::string folder = f.dir.file("docs");
    std::filesystem::create_directory(folder);
    const std::string offPage =
        "pdftessaro: warning: the picture lies wholly outside the visible area of page 1: nothing of it shows there\n";
    struct Case {
        const char* what;
        std::string args;  // before the picture's -j
        int exitCode;
        std::string err;
        std::string before = {};  // in the shell before the command
    } cases[] = {
        {"missing input", quote(f.dir.file("missing.pdf")) + " " + f.out, 1,
         "pdftessaro: '" + f.dir.file("missing.pdf") + "': Input file open error: No such file or directory\n"},
        {"a folder as input", quote(folder) + " " + f.out, 1,
         "pdftessaro: '" + folder + "': Input file open error: Is a directory\n"},
        {"a picture as input", f.logo + " " + f.out, 1,
         "pdftessaro: '" + f.dir.file("logo.jpg") + "': not a PDF (no %PDF- header)\n"},
        {"an empty input", quote(f.dir.write("empty.pdf", "")) + " " + f.out, 1,
         "pdftessaro: '" + f.dir.file("empty.pdf") + "': not a PDF (the file is empty)\n"},
        {"a damaged PDF", quote(f.dir.write("cut.pdf", "%PDF-1.4\n1 0 obj\n")) + " " + f.out, 1,
         "pdftessaro: '" + f.dir.file("cut.pdf") + "': PDF file was damaged\n"},
        {"a missing picture", f.paths + "x", 1,
         "pdftessaro: '" + f.dir.file("logo.jpgx") + "': Input image file error: No such file or directory\n"},
        {"a PNG picture", f.in + " " + f.out + " -j " + png, 0, ""},
        {"a picture neither JPEG nor PNG", f.in + " " + f.out + " -j " + quote(gif), 1,
         "pdftessaro: '" + gif + "': Image file is neither a JPEG nor a PNG picture\n"},
        {"a damaged PNG picture", f.in + " " + f.out + " -j " + quote(cut), 1,
         "pdftessaro: '" + cut + "': Image file is a damaged PNG picture (the file ends early)\n"},
        {"a picture that needs more memory than is left", f.in + " " + f.out + " -j " + quote(bomb), 1,
         "pdftessaro: '" + bomb + "': Memory ran out decoding the image file\n", "ulimit -v 100000; "},
        {"right of the page", f.paths + " --posh 300", 0, offPage},
        {"above the page", f.paths + " --flipv --posv 0", 0, offPage},
        {"below the page", f.paths + " --posv -5 --height 5", 0, offPage},
        {"off a turned page", quote(turned) + " " + f.out + " -j " + f.logo + " --posv 400", 0, offPage},
        {"one point on the page", f.paths + " --posh 299", 0, ""},
        {"partly over the edge", f.paths + " --fliph --posh 5", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(f.outPath);
        if (!c.before.empty() && kSanitized) continue;  // the sanitizers reserve more address space than any limit
        const std::string args = c.args.find(" -j ") == std::string::npos ? c.args + " -j " + f.logo : c.args;
        const Outcome r = pdftessaro(f.dir, "-q " + args, c.before);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(fileExists(f.outPath), c.exitCode == 0);
    }
    // Without -q the warning still goes to standard error, after the
    // progress line it ends.
    const Outcome loud = pdftessaro(f.dir, f.paths + " --posh 300");
    EXPECT_EQ(loud.err, offPage);
    EXPECT_TRUE(loud.out.ends_with("Processing\nstamped 1 of 1 page into " + f.outPath + "\n")) << loud.out;
}

// "-" reads the PDF from standard input and writes it to standard output;
// the progress then goes to standard error, and no spool file is left.
TEST(CommandLine, PipesInAndOut)
{
    Files f;
    TempDir spool;
    const std::string tmp = "export TMPDIR=" + quote(spool.path().string()) + "; ";
    const Outcome piped = pdftessaro(f.dir, "- - -j " + f.logo, tmp + "cat " + f.in + " | ");
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    const std::string pdfPath = f.dir.write("piped.pdf", piped.out);
    EXPECT_EQ(piped.out.rfind("%PDF-1.4", 0), 0u);
    EXPECT_TRUE(contains(piped.out, " Do\nQ\n"));
    EXPECT_TRUE(validPdf(pdfPath));
    EXPECT_EQ(piped.err, "Input file: '-', image file: '" + f.dir.file("logo.jpg")
                             + "', output file: '-'\nProcessing\nstamped 1 of 1 page into standard output\n");
    EXPECT_EQ(folderListing(spool.path()), std::vector<std::string>{});

    // One end a pipe, the other a file; and a failure writes nothing out.
    const Outcome fromFile = pdftessaro(f.dir, "-q " + f.in + " - -j " + f.logo, tmp);
    EXPECT_EQ(fromFile.exitCode, 0);
    EXPECT_EQ(fromFile.out.rfind("%PDF-1.4", 0), 0u);
    EXPECT_EQ(fromFile.err, "");
    const Outcome toFile = pdftessaro(f.dir, "-q - " + f.out + " -j " + f.logo, tmp + "cat " + f.in + " | ");
    EXPECT_EQ(toFile.exitCode, 0) << toFile.err;
    EXPECT_TRUE(validPdf(f.outPath));
    const Outcome broken = pdftessaro(f.dir, "-q - - -j " + f.logo, tmp + "echo 'no PDF' | ");
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_EQ(broken.out, "");
    EXPECT_EQ(broken.err, "pdftessaro: '-': not a PDF (no %PDF- header)\n");
    EXPECT_EQ(folderListing(spool.path()), std::vector<std::string>{});
}

// An encrypted input takes its password from the command line, a file or
// standard input; a wrong or missing one fails the run, writes nothing and
// is never repeated.
TEST(CommandLine, EncryptedInputsTakeTheirPassword)
{
    if (!haveTool("qpdf")) GTEST_SKIP() << "qpdf is needed to encrypt the fixture";
    Files f;
    const std::string locked = f.dir.file("locked.pdf");
    const CommandResult made = runCommand("qpdf --encrypt user-7x owner-7x 256 -- " + f.in + " " + quote(locked));
    ASSERT_EQ(made.exitCode, 0) << made.output;
    f.dir.write("right.txt", "user-7x\r\nsecond line\n");
    f.dir.write("wrong.txt", "guess-7x\n");
    const std::string paths = quote(locked) + " " + f.out + " -j " + f.logo;
    struct Case {
        const char* name;
        std::string args;
        std::string before;  // a pipe into standard input
        std::string says;    // empty: stamped
    } cases[] = {
        {"on the command line", paths + " --password user-7x", "", ""},
        {"the owner's", paths + " --password=owner-7x", "", ""},
        {"from a file, its first line", paths + " --password-file " + quote(f.dir.file("right.txt")), "", ""},
        {"from standard input", paths + " --password-file -", "printf 'owner-7x\\n' | ", ""},
        {"missing", paths, "", "PDF file is encrypted and needs a password to open it"},
        {"wrong", paths + " --password guess-7x", "", "PDF file is encrypted and the password given is wrong"},
        {"wrong, from a file", paths + " --password-file " + quote(f.dir.file("wrong.txt")), "",
         "the password given is wrong"},
        {"an unreadable file", paths + " --password-file " + quote(f.dir.file("none.txt")), "",
         "cannot read the password file: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(f.outPath);
        const Outcome r = pdftessaro(f.dir, "-q " + c.args, c.before);
        EXPECT_FALSE(contains(r.out + r.err, "-7x")) << r.out << r.err;
        if (c.says.empty()) {
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(runCommand("qpdf --check --password=user-7x " + f.out).exitCode, 0);
        } else {
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_TRUE(contains(r.err, c.says)) << r.err;
            EXPECT_FALSE(fileExists(f.outPath));
        }
    }
}

// The help names every option with its property and default, and its
// placement figure; the manual page and the README's usage name the same
// options.
TEST(CommandLine, HelpManualPageAndReadmeAgree)
{
    const CommandResult help = runCommand(quote(PDFTESSARO_CLI) + " --help");
    EXPECT_EQ(help.exitCode, 0);
    const char* expected[] = {"--start-page N", "[startPage] 1", "--end-page N", "[endPage] 99999", "--nth N", "[nth] 0",
                              "--noforce, --no-noforce", "[noforce] on", "--posh N", "[posh] 20", "--posv N", "[posv] 10",
                              "--flipv, --no-flipv", "[flipv] off", "--fliph, --no-fliph", "[fliph] off",
                              "--align WHERE", "[align] left", "--opacity N", "[opacity] 100", "--width N", "[width] -1",
                              "--height N", "[height] -1", "--send N", "[send] 0", "--eend N", "[eend] 0",
                              "--useend, --no-useend", "[useend] off", "-j, --image IMAGE", "-q, --quiet",
                              "--password TEXT", "--password-file FILE", "[password] (none)",
                              "--jobs N", "[jobs] (one per processor)",
                              "list.txt -fstamped", "list.txt -oall.pdf", "*---------------+"};
    for (const char* text : expected) EXPECT_TRUE(contains(help.output, text)) << text;

    const std::set<std::string> options = helpOptions(help.output);
    // Twenty-two stamping options, two password options, --jobs, nine --no- forms, -j, -q, -h (each with
    // its long form) and --version.
    EXPECT_EQ(options.size(), 41u);
    const std::string manual = std::regex_replace(readFile(std::string(PDFTESSARO_SOURCE_DIR) + "/cli/pdftessaro.1"),
                                                  std::regex("\\\\-"), "-");
    const std::string readme = readFile(std::string(PDFTESSARO_SOURCE_DIR) + "/README.md");
    const size_t usage = readme.find("## Using the command");
    ASSERT_NE(usage, std::string::npos);
    const std::string section = readme.substr(usage, readme.find("\n## ", usage + 1) - usage);
    for (const std::string& option : options) {
        EXPECT_TRUE(contains(manual, option)) << option << " is missing from the manual page";
        if (option.rfind("--no-", 0) != 0) {
            EXPECT_TRUE(contains(section, option)) << option << " is missing from the README's usage";
        }
    }
    for (const std::string& option : readmeOptions(section)) {
        EXPECT_TRUE(options.count(option)) << option << " in the README's usage is no option of the command";
    }

    const CommandResult v = runCommand(quote(PDFTESSARO_CLI) + " --version");
    EXPECT_EQ(v.exitCode, 0);
    EXPECT_TRUE(contains(v.output, "pdftessaro 1."));
}
