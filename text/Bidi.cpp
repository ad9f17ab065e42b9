// The one file that includes FriBidi.
#include "text/Bidi.h"

#include "text/TextError.h"

#include <fribidi.h>

#include <limits>

namespace tessaro::text {

namespace {

bool odd(FriBidiLevel level) noexcept { return (level & 1) != 0; }

} // namespace

LineOrder orderLine(std::u32string_view line)
{
    LineOrder order;
    if (line.empty()) return order;
    if (line.size() > static_cast<size_t>(std::numeric_limits<FriBidiStrIndex>::max())) {
        throw CTextError("A line of text is too long to lay out", CTextError::Kind::badText);
    }
    const auto length = static_cast<FriBidiStrIndex>(line.size());
    static_assert(sizeof(FriBidiChar) == sizeof(char32_t));
    const auto* chars = reinterpret_cast<const FriBidiChar*>(line.data());
    std::vector<FriBidiCharType> types(line.size());
    std::vector<FriBidiBracketType> brackets(line.size());
    std::vector<FriBidiLevel> levels(line.size());
    std::vector<FriBidiStrIndex> logicalOf(line.size());
    fribidi_get_bidi_types(chars, length, types.data());
    fribidi_get_bracket_types(chars, length, types.data(), brackets.data());
    FriBidiParType direction = FRIBIDI_PAR_ON;
    const FriBidiLevel highest = fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), length, &direction,
                                                                     levels.data());
    if (highest == 0) throw CTextError("The text could not be laid out (out of memory)", CTextError::Kind::internal);
    order.rightToLeft = FRIBIDI_IS_RTL(direction);
    for (FriBidiStrIndex i = 0; i < length; ++i) logicalOf[static_cast<size_t>(i)] = i;
    // Without flags: marks stay after their bases and nothing is mirrored or
    // removed, which the shaper does on each run. The levels come back with
    // trailing spaces at the line's own level.
    if (fribidi_reorder_line(0, types.data(), length, 0, direction, levels.data(), nullptr, logicalOf.data()) == 0) {
        throw CTextError("The text could not be laid out (out of memory)", CTextError::Kind::internal);
    }
    // Consecutive visual positions of one level are one run, whose logical
    // indices rise (left to right) or fall (right to left).
    for (size_t v = 0; v < line.size();) {
        const auto first = static_cast<size_t>(logicalOf[v]);
        const FriBidiLevel level = levels[first];
        const bool rtl = odd(level);
        const FriBidiStrIndex step = rtl ? -1 : 1;
        size_t w = v + 1;
        while (w < line.size() && levels[static_cast<size_t>(logicalOf[w])] == level &&
               logicalOf[w] == logicalOf[w - 1] + step) {
            ++w;
        }
        const size_t start = rtl ? static_cast<size_t>(logicalOf[w - 1]) : first;
        order.runs.push_back({start, w - v, rtl});
        v = w;
    }
    return order;
}

} // namespace tessaro::text
