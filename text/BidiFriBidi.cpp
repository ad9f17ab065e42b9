// The one file that includes FriBidi: the line's levels and order on Linux,
// through Debian's shared library.
#include "text/BidiLevels.h"

#include <fribidi.h>

#include <limits>

namespace tessaro::text {

static_assert(kLongestLine <= static_cast<size_t>(std::numeric_limits<FriBidiStrIndex>::max()));

LineLevels resolveLevels(std::u32string_view line)
{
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
    if (highest == 0) throw layoutFailed("out of memory");
    for (FriBidiStrIndex i = 0; i < length; ++i) logicalOf[static_cast<size_t>(i)] = i;
    // Without flags: marks stay after their bases and nothing is mirrored or
    // removed, which the shaper does on each run. The levels come back with
    // trailing spaces at the line's own level.
    if (fribidi_reorder_line(0, types.data(), length, 0, direction, levels.data(), nullptr, logicalOf.data()) == 0) {
        throw layoutFailed("out of memory");
    }
    LineLevels out;
    out.rightToLeft = FRIBIDI_IS_RTL(direction);
    out.levels.reserve(line.size());
    out.visualToLogical.reserve(line.size());
    for (size_t i = 0; i < line.size(); ++i) {
        // Levels run from 0 to FriBidi's deepest, 125; none is negative.
        out.levels.push_back(static_cast<uint8_t>(levels[i]));
        out.visualToLogical.push_back(static_cast<size_t>(logicalOf[i]));
    }
    return out;
}

} // namespace tessaro::text
