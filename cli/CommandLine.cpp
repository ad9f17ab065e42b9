#include "cli/CommandLine.h"

#include <charconv>
#include <cstdint>
#include <functional>
#include <string_view>

namespace tessaro {

namespace {

struct Option {
    const char* name;      // long option
    const char* property;  // the automation property it sets
    const char* meaning;
    const char* defaultValue;
    void (PDFTessaroCom::*put)(int32_t);
};

constexpr Option kOptions[] = {
    {"--start-page", "startPage", "first page number that may be stamped", "1", &PDFTessaroCom::put_startPage},
    {"--end-page", "endPage", "last page number that may be stamped", "99999", &PDFTessaroCom::put_endPage},
    {"--nth", "nth", "leave out every nth page, counted from --start-page (0: none)", "0", &PDFTessaroCom::put_nth},
    {"--noforce", "noforce", "non-zero: follow the page's /Rotate when placing the picture", "1", &PDFTessaroCom::put_noforce},
    {"--posh", "posh", "horizontal offset in points (-1: centre across the page)", "20", &PDFTessaroCom::put_posh},
    {"--posv", "posv", "vertical offset in points (-1: centre up the page)", "10", &PDFTessaroCom::put_posv},
    {"--flipv", "flipv", "non-zero: measure --posv down from the top edge", "0", &PDFTessaroCom::put_flipv},
    {"--fliph", "fliph", "non-zero: measure --posh in from the right edge", "0", &PDFTessaroCom::put_fliph},
    {"--opacity", "opacity", "opacity of the picture in percent", "100", &PDFTessaroCom::put_opacity},
    {"--width", "width", "drawn width in points (-1: the picture's width in pixels)", "-1", &PDFTessaroCom::put_width},
    {"--height", "height", "drawn height in points (-1: the picture's height in pixels)", "-1", &PDFTessaroCom::put_height},
    {"--send", "send", "with --useend: a --start-page of 0 becomes the page count minus this", "0", &PDFTessaroCom::put_send},
    {"--eend", "eend", "with --useend: an --end-page of 0 becomes the page count minus this", "0", &PDFTessaroCom::put_eend},
    {"--useend", "useend", "non-zero: page numbers of 0 count from the document's end", "0", &PDFTessaroCom::put_useend},
};

std::optional<int32_t> wholeNumber(std::string_view text)
{
    int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (text.empty() || result.ec != std::errc() || result.ptr != end) return std::nullopt;
    return value;
}

} // namespace

std::string CCommandLine::helpText()
{
    std::string text =
        "Usage: pdftessaro INPUT OUTPUT -j IMAGE [options]\n"
        "\n"
        "Stamps the JPEG picture IMAGE onto the pages of the PDF file INPUT and\n"
        "writes the result as the new PDF file OUTPUT. INPUT is never changed.\n"
        "\n"
        "Options (each sets the property named in brackets; default after '='):\n"
        "  -j, --image IMAGE  the JPEG picture to stamp (required)\n";
    for (const Option& option : kOptions) {
        std::string head = "  " + std::string(option.name) + " N";
        head.resize(std::max<size_t>(head.size() + 1, 20), ' ');
        text += head + option.meaning + " [" + option.property + "] =" + option.defaultValue + "\n";
    }
    std::string align = "  --align TEXT";
    align.resize(20, ' ');
    text += align + "left: --posh is the picture's left edge; center: its middle; any other\n"
                    "                    text: its right edge [align] =left\n"
            "  -h, --help         show this text\n"
            "      --version      show the version\n"
            "\n"
            "List mode: when INPUT ends in \".txt\" it is a list of PDF files, one per line.\n"
            "The second character of OUTPUT then picks where each result goes (its first\n"
            "character is not looked at; put \"--\" before the paths when OUTPUT starts with '-'):\n"
            "  pdftessaro -j logo.jpg -- list.txt -fstamped   each result as stamped/<line>\n"
            "  pdftessaro -j logo.jpg -- list.txt -oall.pdf   every line writes all.pdf in turn\n"
            "\n"
            "Examples:\n"
            "  pdftessaro report.pdf stamped.pdf -j logo.jpg\n"
            "  pdftessaro report.pdf stamped.pdf -j logo.jpg --posh -1 --posv -1 --align center --opacity 50\n"
            "  pdftessaro report.pdf stamped.pdf -j logo.jpg --useend 1 --start-page 0 --send 2\n"
            "\n"
            "Exit status: 0 done; 1 the job failed (its message on standard error); 2 bad usage.\n";
    return text;
}

CCommandLine::Action CCommandLine::parse(const std::vector<std::string>& args, PDFTessaroCom& component)
{
    std::vector<std::string> paths;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            paths.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") return Action::help;
        if (arg == "--version") return Action::version;

        // --name=value or --name value
        std::optional<std::string> inlineValue;
        if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = arg.substr(eq + 1);
            arg.resize(eq);
        }
        auto value = [&]() -> std::optional<std::string> {
            if (inlineValue) return inlineValue;
            if (i + 1 < args.size()) return args[++i];
            m_error = "option " + arg + " needs a value";
            return std::nullopt;
        };

        if (arg == "-j" || arg == "--image") {
            const auto v = value();
            if (!v) return Action::usageError;
            m_image = *v;
            continue;
        }
        if (arg == "--align") {
            const auto v = value();
            if (!v) return Action::usageError;
            component.put_align(v->c_str());
            continue;
        }
        const Option* option = nullptr;
        for (const Option& candidate : kOptions) {
            if (arg == candidate.name) option = &candidate;
        }
        if (!option) {
            m_error = "unknown option " + arg;
            return Action::usageError;
        }
        const auto v = value();
        if (!v) return Action::usageError;
        const std::optional<int32_t> number = wholeNumber(*v);
        if (!number) {
            m_error = "option " + arg + " needs a whole number, not '" + *v + "'";
            return Action::usageError;
        }
        (component.*(option->put))(*number);
    }
    if (paths.size() != 2) {
        m_error = paths.size() < 2 ? "INPUT and OUTPUT are needed" : "unexpected argument '" + paths[2] + "'";
        return Action::usageError;
    }
    m_input = paths[0];
    m_output = paths[1];
    return Action::run;
}

} // namespace tessaro
