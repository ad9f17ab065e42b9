#pragma once

// The order of a line that mixes directions (Latin and Arabic, Hebrew with
// numbers), by the Unicode bidirectional algorithm as FriBidi implements it.
// Bidi.cpp is the one file that includes FriBidi.

#include <cstddef>
#include <string_view>
#include <vector>

namespace tessaro::text {

// A stretch of the line in one direction, in the line's own (logical) order.
struct DirectionRun {
    size_t start = 0;
    size_t length = 0;
    bool rightToLeft = false;
};

struct LineOrder {
    // The runs as they are laid out, left to right.
    std::vector<DirectionRun> runs;
    // The line's own direction, from its first strong character.
    bool rightToLeft = false;
};

// The runs of one line (no line ends inside). Mirrored characters and
// Arabic forms are left to the shaper.
LineOrder orderLine(std::u32string_view line);

} // namespace tessaro::text
