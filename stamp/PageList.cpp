/*
 * Turns a user's page list into parts, then into sorted runs of page numbers that can be searched
 * quickly. Reading checks only the form of the text, since the page count is not needed until
 * resolve() turns the ends into real pages. contains() searches the runs, so it finds no page
 * before resolve() has been called. The warnings are worked out from the parts and the count
 * passed in, and do not depend on resolve().
 */
#include "stamp/PageList.h"

#include <algorithm>
#include <iterator>

namespace tessaro {

namespace {

// Page numbers are read up to this and held there: past any page count
// (32 bits), so a longer number still names a page beyond the document,
// and far from overflowing the 64-bit arithmetic of resolve().
constexpr int64_t kBeyondAnyPage = int64_t{1} << 40;

// Only the outside of a part is trimmed: the blanks in "1 - 3" stay, and digits() then refuses
// them.
std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// Letters compare without regard to case ("Z", "LAST", ":Odd"), as
// people type them; the comparison is ASCII only, whatever the locale.
bool sameWord(std::string_view text, std::string_view word)
{
    // Only text is lowered, so word must be given in lower case.
    return text.size() == word.size() && std::equal(text.begin(), text.end(), word.begin(), [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
           });
}

// A run of decimal digits, held at kBeyondAnyPage; nothing for any other text.
std::optional<int64_t> digits(std::string_view text)
{
    if (text.empty()) return std::nullopt;
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // Capping at each digit keeps the next multiplication by 10 within 64 bits. The loop still
        // runs to the end, so a stray character after many digits is refused.
        value = std::min(value * 10 + (c - '0'), kBeyondAnyPage);
    }
    return value;
}

} // namespace

std::optional<CPageList::End> CPageList::readEnd(std::string_view text)
{
    // The last page is the same end as r1.
    if (sameWord(text, "z") || sameWord(text, "last")) return End{1, true};
    const bool fromEnd = !text.empty() && (text.front() == 'r' || text.front() == 'R');
    const std::optional<int64_t> value = digits(fromEnd ? text.substr(1) : text);
    // Pages count from 1 at either end: there is no page 0 and no r0.
    if (!value || *value == 0) return std::nullopt;
    return End{*value, fromEnd};
}

std::optional<CPageList::Part> CPageList::readPart(std::string_view text)
{
    Part part;
    // The rule is everything after the first colon, so "1-9:odd:even" is refused.
    if (const size_t colon = text.find(':'); colon != std::string_view::npos) {
        const std::string_view rule = text.substr(colon + 1);
        if (sameWord(rule, "odd")) {
            part.parity = Parity::odd;
        } else if (sameWord(rule, "even")) {
            part.parity = Parity::even;
        } else {
            return std::nullopt;
        }
        text = text.substr(0, colon);
    }
    const size_t dash = text.find('-');
    // Only the first dash splits: "1-2-3" leaves "2-3" as the second end, which is no number.
    // Without a dash the whole text is the first end, and a single page becomes a range from
    // itself to itself.
    const std::optional<End> first = readEnd(text.substr(0, dash));
    const std::optional<End> last = dash == std::string_view::npos ? first : readEnd(text.substr(dash + 1));
    if (!first || !last) return std::nullopt;
    part.first = *first;
    part.last = *last;
    return part;
}

std::optional<CPageList> CPageList::read(std::string_view text, std::string& error)
{
    CPageList list;
    size_t number = 1;
    for (size_t from = 0;; ++number) {
        // Without a further comma the part runs to the end of the text, and the loop stops after
        // it. A trailing comma therefore leaves an empty last part: "1," fails at part 2.
        const size_t comma = std::min(text.find(',', from), text.size());
        const std::string_view part = trimmed(text.substr(from, comma - from));
        if (part.empty()) {
            error = "bad page list: part " + std::to_string(number) + " is empty";
            return std::nullopt;
        }
        std::optional<Part> read = readPart(part);
        if (!read) {
            error = "bad page list part '" + std::string(part) + "'";
            return std::nullopt;
        }
        // The part keeps its own copy of the trimmed text, so the list does not depend on the
        // caller's string.
        read->text = part;
        list.m_parts.push_back(std::move(*read));
        if (comma == text.size()) break;
        from = comma + 1;
    }
    return list;
}

std::string CPageList::check(std::string_view text)
{
    std::string error;
    return read(text, error) ? std::string() : error;
}

void CPageList::resolve(int32_t pageCount)
{
    const int64_t count = std::max<int32_t>(pageCount, 0);
    // Old runs go first, so the list can be resolved again for another page count.
    for (std::vector<Run>& runs : m_runs) runs.clear();
    // On 10 pages r3 is 10 + 1 - 3 = 8, and r12 is -1, before the first page.
    const auto page = [&](const End& end) { return end.fromEnd ? count + 1 - end.value : end.value; };
    for (const Part& part : m_parts) {
        const int64_t a = page(part.first);
        const int64_t b = page(part.last);
        // Ordering the ends before clamping lets ranges run backwards: "r3-2" on 10 pages has ends
        // 8 and 2 and gives 2 to 8. A part wholly outside ends with first above last and is
        // dropped.
        const int64_t first = std::max<int64_t>(std::min(a, b), 1);
        const int64_t last = std::min(std::max(a, b), count);
        if (first <= last) m_runs[static_cast<size_t>(part.parity)].push_back({first, last});
    }
    for (std::vector<Run>& runs : m_runs) {
        std::sort(runs.begin(), runs.end(), [](const Run& x, const Run& y) { return x.first < y.first; });
        std::vector<Run> merged;
        for (const Run& run : runs) {
            // The + 1 also joins neighbours: 1-3 and 4-6 become 1-6. The larger end is kept
            // because a run may lie inside the one before it, as 2-4 does in 1-9.
            if (!merged.empty() && run.first <= merged.back().last + 1) {
                merged.back().last = std::max(merged.back().last, run.last);
            } else {
                merged.push_back(run);
            }
        }
        runs = std::move(merged);
    }
}

std::vector<std::string> CPageList::outsideWarnings(std::string_view input, int32_t pageCount) const
{
    const int64_t count = std::max<int32_t>(pageCount, 0);
    const auto page = [&](const End& end) { return end.fromEnd ? count + 1 - end.value : end.value; };
    const std::string document =
        "'" + std::string(input) + "', which has " + std::to_string(count) + (count == 1 ? " page" : " pages");
    std::vector<std::string> warnings;
    for (const Part& part : m_parts) {
        const int64_t a = page(part.first);
        const int64_t b = page(part.last);
        const int64_t low = std::min(a, b);
        const int64_t high = std::max(a, b);
        // The ends are compared unclamped. On 6 pages "9" names no page, while "4-9" reaches
        // beyond.
        if (high < 1 || low > count) {
            warnings.push_back("page list part '" + part.text + "' names no page of " + document);
        } else if (low < 1 || high > count) {
            warnings.push_back("page list part '" + part.text + "' reaches beyond the pages of " + document);
        }
    }
    return warnings;
}

bool CPageList::inRuns(const std::vector<Run>& runs, int64_t page)
{
    // The last run starting at or before the page is the only one that can hold it.
    const auto after = std::upper_bound(runs.begin(), runs.end(), page,
                                        [](int64_t p, const Run& run) { return p < run.first; });
    // With runs 1-3 and 7-9, page 5 finds 7-9 as the first run starting after it, steps back to
    // 1-3 and fails, as 5 is above 3.
    return after != runs.begin() && page <= std::prev(after)->last;
}

bool CPageList::contains(int32_t page) const
{
    // Runs are stored whole, without regard to parity, so the choice of list applies the rule:
    // "1-4:odd" is kept as 1-4 among the odd runs, which page 2 does not look in.
    const Parity parity = page % 2 != 0 ? Parity::odd : Parity::even;
    return inRuns(m_runs[static_cast<size_t>(Parity::any)], page)
        || inRuns(m_runs[static_cast<size_t>(parity)], page);
}

} // namespace tessaro
