// The runs of a line from the levels and order the system's bidirectional
// algorithm resolves (BidiLevels.h); no library is included here.
#include "text/Bidi.h"

#include "text/BidiLevels.h"
#include "text/TextError.h"

#include <algorithm>
#include <string>

namespace tessaro::text {

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

bool isScalarValue(char32_t c) noexcept { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

bool odd(uint8_t level) noexcept { return (level & 1) != 0; }

// The order comes from a library: it must name each code point once.
bool isPermutation(const LineLevels& resolved, size_t length)
{
    if (resolved.levels.size() != length || resolved.visualToLogical.size() != length) return false;
    std::vector<bool> seen(length, false);
    for (const size_t logical : resolved.visualToLogical) {
        if (logical >= length || seen[logical]) return false;
        seen[logical] = true;
    }
    return true;
}

// Consecutive positions as laid out are one run while they keep one
// direction and their logical indices rise by one (left to right) or fall
// by one (right to left). A run so joined is shaped as the stretches it
// joins would be, whatever levels of one parity they had: the libraries
// differ in where they put numbers between those.
std::vector<DirectionRun> runsOf(const LineLevels& resolved)
{
    const std::vector<size_t>& logicalOf = resolved.visualToLogical;
    std::vector<DirectionRun> runs;
    for (size_t v = 0; v < logicalOf.size();) {
        const bool rtl = odd(resolved.levels[logicalOf[v]]);
        size_t w = v + 1;
        while (w < logicalOf.size() && odd(resolved.levels[logicalOf[w]]) == rtl &&
               (rtl ? logicalOf[w] + 1 == logicalOf[w - 1] : logicalOf[w] == logicalOf[w - 1] + 1)) {
            ++w;
        }
        runs.push_back({rtl ? logicalOf[w - 1] : logicalOf[v], w - v, rtl});
        v = w;
    }
    return runs;
}

} // namespace

LineOrder orderLine(std::u32string_view line)
{
    LineOrder order;
    if (line.empty()) return order;
    if (line.size() > kLongestLine) {
        throw CTextError("A line of text is too long to lay out", CTextError::Kind::badText);
    }
    std::u32string scalars;
    if (!std::all_of(line.begin(), line.end(), isScalarValue)) {
        scalars = line;
        std::replace_if(scalars.begin(), scalars.end(), [](char32_t c) { return !isScalarValue(c); },
                        kReplacementCharacter);
        line = scalars;
    }
    const LineLevels resolved = resolveLevels(line);
    if (!isPermutation(resolved, line.size())) throw layoutFailed("the order misses characters");
    order.rightToLeft = resolved.rightToLeft;
    order.runs = runsOf(resolved);
    return order;
}

} // namespace tessaro::text
