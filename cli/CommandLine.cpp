/*
 * Turns the command's arguments into settings on a PDFTessaroCom and into the object's own fields,
 * and writes the help text. Both jobs draw on one table, kOptions: the parser looks numbers and
 * flags up in it and calls the component setter stored there, while the help prints its rows in
 * order. Options with a text value have rows for the help, but each is read by a branch of its own
 * in parse. Parsing makes one pass over the arguments, setting the component as it goes, and then
 * checks what can be judged only once everything is known: the paths, the picture, the use of the
 * standard streams and the list-mode form of OUTPUT. A problem is reported by storing a message
 * and returning Action::usageError.
 */
#include "cli/CommandLine.h"

#include "cli/ProgressBar.h"
#include "platform/Console.h"
#include "platform/Thread.h"
#include "stamp/PageList.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tessaro {

namespace {

// Compared byte for byte, so "list.txt" names a list and "LIST.TXT" does not.
constexpr std::string_view kListSuffix = ".txt";
constexpr size_t kHelpColumn = 24;  // where the meanings start in the help text

// Texts are read by the parser itself, each by its name; the table gives
// their help.
enum class Kind { number, flag, text };

// What a number option accepts, and how the help and the errors say it.
enum class Range { any, notNegative, positive, percent, size };

// A row's setter depends on its kind: flags and plain numbers need put, a number the library
// checks needs checkedPut and leaves put null, and texts leave both null because parse handles
// them before it searches the table. A new text option therefore needs its own branch in parse as
// well as a row; without one it would be read as a number and end in a call through a null
// pointer.
struct Option {
    const char* section;   // starts a group of the help text, or null
    // Spelled with its leading "--": the parser compares it whole, and the help skips those two
    // characters to build the --no- form.
    const char* name;      // long option
    // Printed in brackets by the help and used for nothing else here; the setting itself goes
    // through put or checkedPut.
    const char* property;  // the automation property it sets
    Kind kind;
    // Looked at for numbers alone; rows for flags and texts carry Range::any as a filler.
    Range range;
    const char* meaning;   // lines after the first are indented to kHelpColumn
    // Text for the help only. Changing it does not change what happens when the option is left
    // out, so it has to be kept in step with the component's real default.
    const char* defaultValue;
    void (PDFTessaroCom::*put)(int32_t);  // null for texts and checked numbers
    const char* valueName = "N";           // how the help names the value
    // A number the library checks itself, answering why it refuses one.
    std::string (PDFTessaroCom::*checkedPut)(int32_t) = nullptr;
};

// The order of the rows is the order of the help, and a row with a section starts a new group that
// runs until the next one that has a section. Names must be unique, since the search in parse
// stops at the first match.
constexpr Option kOptions[] = {
    {"Pages:", "--start-page", "startPage", Kind::number, Range::notNegative,
     "first page that may be stamped (0: see --useend)", "1", &PDFTessaroCom::put_startPage},
    {nullptr, "--end-page", "endPage", Kind::number, Range::any,
     "last page that may be stamped", "99999", &PDFTessaroCom::put_endPage},
    {nullptr, "--nth", "nth", Kind::number, Range::notNegative,
     "leave out page p when S + p - 1 is a multiple of N,\n"
     "S being --start-page: with S 1, pages N, 2N, ...;\n"
     "with S 5 and N 3, pages 5, 8, 11, ... (0: none)", "0", &PDFTessaroCom::put_nth},
    {nullptr, "--useend", "useend", Kind::flag, Range::any,
     "a --start-page or --end-page of 0 counts from the\ndocument's end (see --send, --eend)", "off",
     &PDFTessaroCom::put_useend},
    {nullptr, "--send", "send", Kind::number, Range::notNegative,
     "with --useend: a --start-page of 0 is the page count\nminus N", "0", &PDFTessaroCom::put_send},
    {nullptr, "--eend", "eend", Kind::number, Range::notNegative,
     "with --useend: an --end-page of 0 is the page count\nminus N", "0", &PDFTessaroCom::put_eend},
    {nullptr, "--pages", "pages", Kind::text, Range::any,
     "the pages to stamp, such as 1-3,7,r2-z or 1-z:even:\n"
     "numbers, ranges a-b, z or last for the last page, rN\n"
     "for the Nth from the end (r1 is the last), :odd or\n"
     ":even after a range; it replaces --start-page,\n"
     "--end-page, --nth and --useend (a warning says so\n"
     "when they are given too), and a part naming pages\n"
     "the document lacks is warned of",
     "(none)", nullptr, "LIST"},
    {"Picture:", "--width", "width", Kind::number, Range::size,
     "drawn width in points (-1: the picture's width in\npixels; 0: from --height and the picture's aspect\nratio)", "-1", &PDFTessaroCom::put_width},
    {nullptr, "--height", "height", Kind::number, Range::size,
     "drawn height in points (-1: the picture's height in\npixels; 0: from --width and the aspect ratio; both\n0: the picture's size from its resolution)", "-1", &PDFTessaroCom::put_height},
    {nullptr, "--opacity", "opacity", Kind::number, Range::percent,
     "opacity in percent (0: invisible)", "100", &PDFTessaroCom::put_opacity},
    {"Placement (see the figure below):", "--posh", "posh", Kind::number, Range::any,
     "points from the left edge to the placed point\n(-1: the middle of the page)", "20", &PDFTessaroCom::put_posh},
    {nullptr, "--posv", "posv", Kind::number, Range::any,
     "points from the bottom edge to the placed point\n(-1: the middle of the page)", "10", &PDFTessaroCom::put_posv},
    {nullptr, "--fliph", "fliph", Kind::flag, Range::any,
     "--posh measures from the right edge instead", "off", &PDFTessaroCom::put_fliph},
    {nullptr, "--flipv", "flipv", Kind::flag, Range::any,
     "--posv measures down from the top edge instead", "off", &PDFTessaroCom::put_flipv},
    {nullptr, "--noforce", "noforce", Kind::flag, Range::any,
     "on: on a page turned by /Rotate, place the picture on\n"
     "the page as it is shown and turn it with the page, so\n"
     "it stands upright; off: place it in the page's own\n"
     "coordinates, ignoring /Rotate",
     "on", &PDFTessaroCom::put_noforce},
    {nullptr, "--align", "align", Kind::text, Range::any,
     "which point of the picture's edge is placed: left\n"
     "(its left corner), center (or centre: its middle) or\n"
     "right (its right corner)",
     "left", nullptr, "WHERE"},
    {nullptr, "--valign", "valign", Kind::text, Range::any,
     "which edge of the picture is at the placed point:\n"
     "bottom (the picture extends up), middle (it is\n"
     "centred on the point) or top (it hangs down)",
     "bottom", nullptr, "WHERE"},
    {nullptr, "--under", "under", Kind::flag, Range::any,
     "draw the picture under the page's content (a\n"
     "background: the page's own drawing covers it)\n"
     "instead of over it",
     "off", &PDFTessaroCom::put_under},
    {"Protected and signed files:", "--password", "password", Kind::text, Range::any,
     "the password of an encrypted INPUT, tried as the\n"
     "owner's, then the user's (files that open without\n"
     "one need none). It shows in the process list:\n"
     "prefer --password-file",
     "(none)", nullptr, "TEXT"},
    {nullptr, "--password-file", "password", Kind::text, Range::any,
     "take the password from FILE's first line, without\n"
     "its line end; - reads it from standard input",
     "(none)", nullptr, "FILE"},
    {nullptr, "--incremental", "incremental", Kind::flag, Range::any,
     "append the stamp to INPUT's bytes (an incremental\n"
     "update) instead of rewriting the file; a signed\n"
     "INPUT is written so anyway, its signatures valid",
     "off", &PDFTessaroCom::put_incremental},
    {nullptr, "--full-rewrite", "fullRewrite", Kind::flag, Range::any,
     "rewrite the whole file even when INPUT is signed\n"
     "(its signatures will no longer validate)",
     "off", &PDFTessaroCom::put_fullRewrite},
    {nullptr, "--allow-certified-change", "allowCertifiedChange", Kind::flag, Range::any,
     "stamp a certified INPUT whose certification forbids\n"
     "changes (it breaks the certification); written\n"
     "append-only",
     "off", &PDFTessaroCom::put_allowCertifiedChange},
    {"Output:", "--reproducible", "reproducible", Kind::flag, Range::any,
     "the same INPUT, IMAGE and options give the same\n"
     "bytes, run after run (as SOURCE_DATE_EPOCH does)",
     "off", &PDFTessaroCom::put_reproducible},
    {"Lists:", "--jobs", "jobs", Kind::number, Range::positive,
     "stamp up to N lines of a list at once, each on a\n"
     "thread of its own; they are reported, and written,\n"
     "as one after another would be (1: one after another)",
     "(one per processor)", nullptr, "N", &PDFTessaroCom::put_jobs},
};

// Each phrase is written to complete "option X takes ..., not 'Y'", and has to agree with the test
// for the same range in inRange.
const char* rangeText(Range range)
{
    // The switch has no default, so a compiler that checks enum switches can point out a range
    // added later but not handled here.
    switch (range) {
    case Range::notNegative: return "a whole number from 0 up";
    case Range::positive: return "a whole number from 1 up";
    case Range::percent: return "a whole number from 0 to 100";
    case Range::size: return "-1 (the picture's own size), 0 (from the other side) or a whole number from 1 up";
    case Range::any: break;
    }
    return "a whole number";
}

// The older page options, which a page list replaces.
bool replacedByPages(void (PDFTessaroCom::*put)(int32_t))
{
    return put == &PDFTessaroCom::put_startPage || put == &PDFTessaroCom::put_endPage
        || put == &PDFTessaroCom::put_nth || put == &PDFTessaroCom::put_useend || put == &PDFTessaroCom::put_send
        || put == &PDFTessaroCom::put_eend;
}

// Each option named once, in the order first given: "--start-page and --nth".
std::string pagesReplaceWarning(const std::vector<std::string>& given)
{
    // Searched linearly rather than kept in a set, because the order of first use must survive;
    // the list is at most a handful of names.
    std::vector<std::string> names;
    for (const std::string& name : given) {
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    std::string list;
    for (size_t i = 0; i < names.size(); ++i) {
        // The first name gets no separator, the last gets " and ", those between get a comma.
        // Given --nth, --send, --nth and --eend, names holds three entries and the text reads
        // "--nth, --send and --eend". The parentheses are needed: without them the name would be
        // joined only to the last branch of the choice.
        list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    }
    return "warning: --pages replaces " + list + ": only the page list says which pages are stamped";
}

// Checks the bounds only; that the text is a number fitting 32 bits has been settled by
// wholeNumber before. Range::size starts at -1 because -1 and 0 have meanings of their own for a
// side's length.
bool inRange(Range range, int32_t value)
{
    switch (range) {
    case Range::notNegative: return value >= 0;
    case Range::positive: return value >= 1;
    case Range::percent: return value >= 0 && value <= 100;
    case Range::size: return value >= -1;
    case Range::any: break;
    }
    return true;
}

// Accepts a decimal number that fills the whole text, with an optional minus sign. A plus sign,
// surrounding spaces or an empty text give nullopt, and so does a number beyond 32 bits, which is
// refused rather than wrapped or clamped.
std::optional<int32_t> wholeNumber(std::string_view text)
{
    int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // The pointer test catches trailing characters: for "12pt" from_chars succeeds with 12 but
    // stops at the "p", so the text is refused instead of being read as 12.
    if (text.empty() || result.ec != std::errc() || result.ptr != end) return std::nullopt;
    return value;
}

// One entry of the help's option list: the option's spelling, then its
// meaning, continued lines indented to the meaning's column.
std::string helpEntry(std::string head, std::string_view meaning)
{
    // A head too long for its column gets a line of its own.
    if (head.size() + 2 > kHelpColumn) head += "\n";
    // Pads with spaces up to the column in both cases. "  --password-file FILE" has 22 characters,
    // just short enough to stay on the line with two spaces after it; a head of 23 or more has had
    // a line break added above, and a full 24 spaces then follow that break.
    head.resize(head.back() == '\n' ? head.size() + kHelpColumn : kHelpColumn, ' ');
    std::string text = head;
    for (const char c : meaning) {
        text += c;
        // The meanings hold bare line breaks, and the indent is added here, so a text in the table
        // must not bring its own.
        if (c == '\n') text += std::string(kHelpColumn, ' ');
    }
    return text;
}

} // namespace

// Goes by the name alone and does not touch the file system. A path that is just ".txt" counts as
// a list.
bool CCommandLine::isListPath(const std::string& path)
{
    // The length test must come first: for a path shorter than the suffix the subtraction would
    // wrap round to a huge offset and substr would throw.
    return path.size() >= kListSuffix.size()
        && std::string_view(path).substr(path.size() - kListSuffix.size()) == kListSuffix;
}

// The option list is generated from kOptions, so a new row shows up by itself. The prose around
// it, the figure and the examples are fixed text and must be edited by hand when the behaviour
// they describe changes.
std::string CCommandLine::helpText()
{
    std::string text =
        "Usage: pdftessaro INPUT OUTPUT -j IMAGE [options]\n"
        "\n"
        "Stamps the picture IMAGE, a JPEG or a PNG, onto pages of the PDF file\n"
        "INPUT and writes the result as the new PDF file OUTPUT; INPUT is never\n"
        "changed. \"-\" as INPUT reads the PDF from standard input, \"-\" as OUTPUT\n"
        "writes it to standard output.\n"
        "\n"
        + helpEntry("  -j, --image IMAGE", "the JPEG or PNG picture to stamp (required; -jIMAGE\nworks too)") + "\n\n"
        "Each option below sets the automation property in brackets, whose default\n"
        "follows it. Numbers are whole numbers; flags are on alone, off in their\n"
        "--no- form, and take =1 or =0 as well (--fliph=0).\n";
    for (const Option& option : kOptions) {
        if (option.section) text += std::string("\n") + option.section + "\n";
        std::string head = "  " + std::string(option.name);
        // Skipping two characters of "--fliph" leaves "fliph", which gives the head "  --fliph,
        // --no-fliph". A name that itself begins with "no" works the same way: --noforce is
        // switched off by --no-noforce.
        if (option.kind == Kind::flag) head += ", --no-" + std::string(option.name + 2);
        else head += " " + std::string(option.valueName);
        text += helpEntry(head, option.meaning) + " [" + option.property + "] " + option.defaultValue + "\n";
    }
    // These options have no rows in kOptions because parse compares their names directly; another
    // one of this sort needs a line here too. The leading std::string makes the additions that
    // follow join strings rather than pointers.
    text += std::string("\n")
          + "The command:\n"
          + helpEntry("  -q, --quiet", "no progress texts and no closing line (--quiet=0:\nthey come after all)") + "\n"
          + helpEntry("  -h, --help", "show this text") + "\n"
          + helpEntry("  --version", "show the version") + "\n"
          + "\n"
            "Placement, in points (72 to the inch) on the page's crop box (its media\n"
            "box when it has none), as the page is shown:\n"
            "\n"
            "  +----------------------------------------------+  top edge\n"
            "  |                                              |\n"
            "  |                                              |\n"
            "  |          +---------------+                   |\n"
            "  |          |    picture    |                   |\n"
            "  |          |               |                   |\n"
            "  |          *---------------+                   |\n"
            "  |   posh   |                                   |\n"
            "  |<-------->| posv                              |\n"
            "  |          |                                   |\n"
            "  +----------------------------------------------+  bottom edge\n"
            "  left edge                                right edge\n"
            "\n"
            "  * is the placed point: the picture's lower-left corner with --align\n"
            "    left, the middle of its lower edge with center, its lower-right\n"
            "    corner with right. The picture extends up from it.\n"
            "  --posh is the distance from the left edge to *; with --fliph, from\n"
            "    the right edge back to *.\n"
            "  --posv is the distance from the bottom edge up to *; with --flipv, from\n"
            "    the top edge down to *, so give --valign top (the picture then hangs\n"
            "    down from *), or at least the picture's height, to keep it on the\n"
            "    page.\n"
            "  -1 puts * in the middle: --posh -1 --align center centres the picture\n"
            "    across the page; --posv -1 puts its lower edge at half the height.\n"
            "\n"
            "The picture: a JPEG or a PNG, told by its first bytes whatever its name.\n"
            "A PNG's transparent parts let the page show through. A picture whose file\n"
            "says how viewers turn it (EXIF orientation) is drawn upright, and its\n"
            "width and height are the upright picture's. --width and --height are in\n"
            "points: -1 draws a point per pixel; 0 takes the side from the other one\n"
            "and the picture's aspect ratio; both 0 draw the picture at its physical\n"
            "size from the resolution its file names (JFIF density or EXIF resolution\n"
            "in a JPEG, pHYs in a PNG; 72 dpi when it names none, a point per pixel).\n"
            "\n"
            "List mode: when INPUT ends in \".txt\" it names PDF files, one per line\n"
            "(blank lines and lines starting with '#' are skipped; relative lines are\n"
            "read from the current folder), and OUTPUT is -fFOLDER or -oFILE (put \"--\"\n"
            "before the paths, as OUTPUT starts with '-'):\n"
            "  pdftessaro -j logo.jpg -- list.txt -fstamped   each result in stamped/\n"
            "  pdftessaro -j logo.jpg -- list.txt -oall.pdf   every line writes all.pdf in turn\n"
            "In a folder, a relative line keeps its folders (a/b.pdf: stamped/a/b.pdf,\n"
            "made when missing; a line leading above the folder with .. fails) and an\n"
            "absolute line writes its file name (/x/b.pdf: stamped/b.pdf). Two lines\n"
            "that would write one output stop the run before any job, naming both.\n"
            "Each line that fails is named on standard error in its turn, and the run\n"
            "ends with a count of the files stamped. --jobs stamps several lines at once\n"
            "and still reports each in list order, with the same texts and outputs as\n"
            "one after another; the lines run one after another anyway with -oFILE and\n"
            "when a line reads (or needs as a folder) what another line writes.\n"
            "\n"
            "Examples:\n"
            "  pdftessaro report.pdf stamped.pdf -j logo.jpg\n"
            "  pdftessaro report.pdf stamped.pdf -j logo.jpg --posh -1 --align center --opacity 50\n"
            "  pdftessaro report.pdf stamped.pdf -j logo.jpg --fliph --align right --flipv --valign top --posv 20\n"
            "  pdftessaro report.pdf stamped.pdf -j logo.jpg --useend --start-page 0 --send 2\n"
            "  curl https://example.com/a.pdf | pdftessaro -q - - -j logo.jpg > stamped.pdf\n"
            "\n"
            "Progress goes to standard output (to standard error when OUTPUT is \"-\"),\n"
            "and the run ends with a line that says what it did (\"stamped 3 of 3 pages\n"
            "into stamped.pdf\"; for a list, \"stamped 4 of 5 files\"). On a terminal a\n"
            "long run (" + std::to_string(CProgressBar::kMinPages) + " pages or more; a list of "
            + std::to_string(CProgressBar::kMinFiles) + " files or more) shows a progress\n"
            "bar on standard error instead of the dots. \"-\" as OUTPUT is refused when\n"
            "standard output is a terminal. Failures go to standard error as\n"
            "\"pdftessaro: 'FILE': MESSAGE\", with the system's reason where it gives\n"
            "one; warnings (no page stamped, a picture wholly off the page, a page list\n"
            "part past the end, --pages given with the options it replaces) go there\n"
            "too, even with --quiet.\n"
            "\n"
            "Exit status: 0 done; 1 the job failed (in list mode: any line); 2 bad usage.\n";
    return text;
}

// Returns the action so that a caller can store the message and leave in one statement. The
// message carries neither the program's name nor a line end.
CCommandLine::Action CCommandLine::usageError(std::string message)
{
    m_error = std::move(message);
    return Action::usageError;
}

// Settings reach the component as soon as they are read, so after a usage error it may already be
// partly configured and should not be run. When a number, flag or picture is given twice, the
// later one wins. The fields are not cleared at the start, and warnings are added to those already
// held, so one object is meant to parse one command line.
CCommandLine::Action CCommandLine::parse(const std::vector<std::string>& args, PDFTessaroCom& component)
{
    // The library keeps one job at a time unless asked; the command asks
    // for a job per processor unless told otherwise.
    component.put_jobs(static_cast<int32_t>(std::min<unsigned>(platform::processorCount(), INT32_MAX)));
    std::vector<std::string> paths;
    std::optional<std::string> image;
    // Set by "--", after which everything is a path. List mode depends on it, as an OUTPUT such as
    // -fstamped would otherwise be looked up as an option and refused.
    bool optionsEnded = false;
    bool passwordGiven = false;
    bool pagesGiven = false;
    std::vector<std::string> replaced;  // the older page options given, which a page list replaces
    for (size_t i = 0; i < args.size(); ++i) {
        // A copy, because the name is cut off at its "=" further down while args stays as given.
        std::string arg = args[i];
        // A lone "-" stands for a standard stream and must be caught here, before its dash makes
        // it look like an option. An empty argument is kept as a path too, so it still counts as
        // INPUT or OUTPUT.
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == kStandardStream) {
            paths.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Help and version end the parse at once: mistakes after them go unnoticed, while a
        // mistake before them is reported instead.
        if (arg == "-h" || arg == "--help") return Action::help;
        if (arg == "--version") return Action::version;
        if (arg == "-q" || arg == "--quiet") {
            m_quiet = true;
            continue;
        }

        // --name=value or --name value
        std::optional<std::string> inlineValue;
        // Only long options are split, so the picture in -ja=b.png keeps its "=". The cut is at
        // the first "=", which lets a value contain more of them: --password=a=b gives the value
        // "a=b".
        if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = arg.substr(eq + 1);
            arg.resize(eq);
        }
        // A bare --quiet was taken further up, so an "=" must have been present to get here and
        // inlineValue can be read without a test.
        if (arg == "--quiet") {
            // Scripts pass every flag as =1 or =0; this one too.
            if (*inlineValue != "0" && *inlineValue != "1") {
                return usageError("option --quiet takes no value, or =1 or =0, not '" + *inlineValue + "'");
            }
            m_quiet = *inlineValue == "1";
            continue;
        }
        // Taking the next argument also moves i past it, so the loop does not see it again as a
        // path or an option. It is taken even when it starts with a dash, as --posh -1 and
        // --password-file - require. Call this once per option, since a second call would swallow
        // another argument.
        auto value = [&]() -> std::optional<std::string> {
            if (inlineValue) return inlineValue;
            if (i + 1 < args.size()) return args[++i];
            return std::nullopt;
        };
        auto needsValue = [&] { return usageError("option " + arg + " needs a value"); };

        if (arg == "-j" || arg == "--image") {
            image = value();
            if (!image) return needsValue();
            continue;
        }
        // -jIMAGE, as short options with a value are often written.
        if (arg.rfind("-j", 0) == 0) {
            // The exact "-j" was handled just before, so at least one character follows the letter
            // here.
            image = arg.substr(2);
            continue;
        }
        if (arg == "--align") {
            const auto v = value();
            if (!v) return needsValue();
            if (*v != "left" && *v != "center" && *v != "centre" && *v != "right") {
                return usageError("option --align takes left, center (or centre) or right, not '" + *v + "'");
            }
            // The British spelling is accepted on the command line only; the component is given
            // "center" for both.
            component.put_align(*v == "centre" ? "center" : v->c_str());
            continue;
        }
        if (arg == "--valign") {
            const auto v = value();
            if (!v) return needsValue();
            if (*v != "bottom" && *v != "middle" && *v != "top") {
                return usageError("option --valign takes bottom, middle or top, not '" + *v + "'");
            }
            component.put_valign(v->c_str());
            continue;
        }
        if (arg == "--pages") {
            const auto v = value();
            if (!v) return needsValue();
            // The setter answers with the reason it refuses a list, or an empty string when it
            // takes it, so a malformed list stops the command here as bad usage.
            if (const std::string bad = component.put_pages(v->c_str()); !bad.empty()) {
                return usageError("option --pages: " + bad);
            }
            pagesGiven = true;
            continue;
        }
        // The password itself is never repeated in a message.
        if (arg == "--password" || arg == "--password-file") {
            const auto v = value();
            if (!v) return needsValue();
            // Unlike other options, a password may not be repeated, not even in the same form:
            // with two sources given there would be no telling which one was meant.
            if (passwordGiven) return usageError("give one password: --password or --password-file, once");
            passwordGiven = true;
            // A password given directly goes to the component now; for a file only the name is
            // kept, and nothing is read during the parse.
            if (arg == "--password") component.put_password(v->c_str());
            else m_passwordFile = *v;
            continue;
        }

        const bool negated = arg.rfind("--no-", 0) == 0;
        // "--no-fliph" loses its first five characters and becomes "--fliph", the name in the
        // table. "--noforce" has no dash after "no" and is looked up as it stands.
        const std::string name = negated ? "--" + arg.substr(5) : arg;
        const auto found = std::find_if(std::begin(kOptions), std::end(kOptions),
                                        [&](const Option& o) { return name == o.name; });
        // Names must match in full; abbreviations are not tried. A --no- form of something that is
        // not a flag, such as --no-posh, is reported as unknown, spelled as the user typed it.
        if (found == std::end(kOptions) || (negated && found->kind != Kind::flag)) {
            return usageError("unknown option " + arg);
        }
        const Option& option = *found;

        if (option.kind == Kind::flag) {
            // A negated flag with a value, such as --no-fliph=0, would be a double negative, so it
            // is refused rather than interpreted.
            if (negated && inlineValue) return usageError("option " + arg + " takes no value");
            // For "--flipv 0" the message suggests --flipv=0 or --no-flipv. Only a following
            // argument that is exactly 0 or 1 is refused; a file really named 1 can still be given
            // after "--".
            if (!inlineValue && i + 1 < args.size() && (args[i + 1] == "0" || args[i + 1] == "1")) {
                // The old spelling "--flipv 1": the number would be taken as a path.
                return usageError("option " + arg + " takes no separate value: write " + arg + "=" + args[i + 1]
                                  + " (or " + (args[i + 1] == "1" ? arg : "--no-" + arg.substr(2)) + ")");
            }
            int32_t on = negated ? 0 : 1;
            if (inlineValue) {
                if (*inlineValue != "0" && *inlineValue != "1") {
                    return usageError("option " + arg + " takes no value, or =1 or =0, not '" + *inlineValue + "'");
                }
                on = *inlineValue == "1" ? 1 : 0;
            }
            (component.*(option.put))(on);
            // Only switching --useend on is noted: with =0 or --no-useend there is nothing for a
            // page list to replace, and a warning would be noise.
            if (option.put == &PDFTessaroCom::put_useend && on != 0) replaced.push_back(option.name);
            continue;
        }

        const auto v = value();
        if (!v) return needsValue();
        const std::optional<int32_t> number = wholeNumber(*v);
        // For --opacity 150 the text parses as 150, but the percent range ends at 100, so the
        // answer is "option --opacity takes a whole number from 0 to 100, not '150'". The number
        // is tested first because an empty optional must not be read.
        if (!number || !inRange(option.range, *number)) {
            return usageError("option " + arg + " takes " + rangeText(option.range) + ", not '" + *v + "'");
        }
        // Such a row has a null put, so this branch has to finish the option and must not fall
        // through to the plain setter below.
        if (option.checkedPut) {
            if (const std::string bad = (component.*(option.checkedPut))(*number); !bad.empty()) {
                return usageError("option " + arg + ": " + bad);
            }
            continue;
        }
        (component.*(option.put))(*number);
        // Noted whether or not --pages has been seen yet; the two are compared after the loop, so
        // their order on the command line does not matter.
        if (replacedByPages(option.put)) replaced.push_back(option.name);
    }
    // Counted after the loop because paths and options may be mixed freely. With three or more
    // paths the third is the one named, being the first that has no role.
    if (paths.size() != 2) {
        return usageError(paths.size() < 2 ? "INPUT and OUTPUT are needed" : "unexpected argument '" + paths[2] + "'");
    }
    // Stored before the checks below, which read these fields.
    m_input = paths[0];
    m_output = paths[1];
    if (!image) return usageError("-j IMAGE is needed: the JPEG or PNG picture to stamp");
    m_image = *image;
    // Standard input can be read through only once, so the password and the PDF cannot both come
    // from it.
    if (m_passwordFile == kStandardStream && m_input == kStandardStream) {
        return usageError("--password-file - and INPUT - cannot both read standard input");
    }
    // Comes ahead of the general check of the list forms, which would refuse "-" as well but
    // without saying why.
    if (listMode() && m_output == kStandardStream) {
        return usageError("a list's results are files: OUTPUT cannot be \"-\" in list mode");
    }
    // A PDF's bytes on a terminal are of no use to anyone and may upset it.
    if (m_output == kStandardStream && platform::isTerminal(platform::StandardStream::output)) {
        return usageError("OUTPUT \"-\" writes the PDF to standard output, which is a terminal: redirect it to a "
                          "file (> stamped.pdf) or a pipe");
    }
    // Only a warning: the run goes on with the page list. It is built here, when the older options
    // have all been collected, and only for a list that is not empty, as the sentence needs at
    // least one name.
    if (pagesGiven && !replaced.empty()) m_warnings.push_back(pagesReplaceWarning(replaced));
    // The library reads any first character and gives every line an empty
    // output for any other second one; here only the two forms are taken.
    if (listMode() && (m_output.size() < 3 || m_output[0] != '-' || (m_output[1] != 'f' && m_output[1] != 'o'))) {
        return usageError("in list mode OUTPUT is -fFOLDER (each result in FOLDER) or -oFILE (every result as "
                          "FILE in turn), not '" + m_output + "'");
    }
    return Action::run;
}

} // namespace tessaro
