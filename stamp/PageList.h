#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// The pages to stamp as a user writes them: parts separated by commas, each
// a page or a range of two pages joined by "-", optionally followed by
// ":odd" or ":even". A page is a number (1 is the first page), "z" or
// "last" for the last page, or "rN" for the Nth page from the end (r1 is
// the last). Examples: "1-3,7,r2-z", "1-z:even".
//
// The list names a set of pages; each is stamped once:
// - a range may run either way: "5-2" is the same pages as "2-5";
// - parts may overlap: a page named twice is stamped once;
// - ":odd" and ":even" keep the odd or even page numbers of their range
//   (2-6:odd is 3 and 5), whatever page the range starts on;
// - pages past either end of the document are left out: "18-25" on a
//   20-page document is 18 to 20, "30" and "r25" name no page.
class CPageList {
public:
    // The list read from text; nothing, and error set to the message naming
    // the first part that cannot be read ("bad page list part 'x7'"), when
    // the text is not a list.
    static std::optional<CPageList> read(std::string_view text, std::string& error);
    // The message read() gives for text, or empty when the text is a list:
    // for callers that check a setting before any job runs.
    static std::string check(std::string_view text);

    // Settles the parts against the document's page count: "z" and "rN"
    // become page numbers and the parts become sorted runs.
    void resolve(int32_t pageCount);
    // Whether the page (1 for the first) is in the list, as resolve() left it.
    bool contains(int32_t page) const;
    // A warning for each part that names pages the document does not have
    // ("page list part '9' names no page of 'in.pdf', which has 6 pages"),
    // in list order: such a part is left out, or cut to the pages there are.
    std::vector<std::string> outsideWarnings(std::string_view input, int32_t pageCount) const;

private:
    enum class Parity : uint8_t { any, odd, even };
    // One end of a range: a page number, or a count back from the last page.
    struct End {
        int64_t value = 0;
        bool fromEnd = false;  // value 1 is the last page
    };
    struct Part {
        End first;
        End last;
        Parity parity = Parity::any;
        std::string text;  // as written, for the warnings
    };
    // Pages first to last, both included.
    struct Run {
        int64_t first = 0;
        int64_t last = 0;
    };

    static std::optional<Part> readPart(std::string_view text);
    static std::optional<End> readEnd(std::string_view text);
    static bool inRuns(const std::vector<Run>& runs, int64_t page);

    std::vector<Part> m_parts;
    // After resolve(): sorted, merged runs for each parity, indexed by Parity.
    std::vector<Run> m_runs[3];
};

} // namespace tessaro
