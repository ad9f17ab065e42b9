#pragma once

// What Bidi.cpp asks of the system's implementation of the Unicode
// bidirectional algorithm, one per system and picked by the build: FriBidi
// on Linux (BidiFriBidi.cpp, Debian's shared library), the system's
// Uniscribe in usp10.dll on Windows (BidiUniscribe.cpp), so that what ships
// there carries no bidirectional library of ours. Each is the one file that
// includes its library. Both answer the same tests (tests/text/BidiTest.cpp).

#include "text/TextError.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro::text {

// The longest line laid out, in code points: a stamp's line is a few
// hundred; this keeps every index, in UTF-16 units too, inside the int
// both libraries count in.
inline constexpr size_t kLongestLine = size_t{1} << 24;

struct LineLevels {
    // Each code point's resolved embedding level, after the line's own
    // rules (trailing whitespace back at the line's level). Only the
    // parity (odd: right to left) and the order between levels count: an
    // implementation may give every level raised by the same even amount.
    std::vector<uint8_t> levels;
    // The code point at each position as laid out, left to right.
    std::vector<size_t> visualToLogical;
    // The line's own direction, from its first strong character.
    bool rightToLeft = false;
};

// The levels and order of a line of 1 to kLongestLine Unicode scalar values
// (Bidi.cpp puts U+FFFD for any other code point first).
LineLevels resolveLevels(std::u32string_view line);

// What either library's failure to do its work becomes, with the cause.
inline CTextError layoutFailed(const std::string& why)
{
    return CTextError("The text could not be laid out (" + why + ")", CTextError::Kind::internal);
}

} // namespace tessaro::text
