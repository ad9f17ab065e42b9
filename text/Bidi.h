#pragma once

// The order of a line that mixes directions (Latin and Arabic, Hebrew with
// numbers), by the Unicode bidirectional algorithm. Each system's own
// implementation of it resolves the levels, picked by the build
// (BidiLevels.h): FriBidi on Linux, the system's Uniscribe on Windows;
// Bidi.cpp makes the runs from what either gives, so that both answer alike.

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
    // The runs as they are laid out, left to right: each as long as it can
    // be (the next run differs in direction, or does not continue the
    // text where this one ends).
    std::vector<DirectionRun> runs;
    // The line's own direction, from its first strong character (those
    // between an isolate initiator and its PDI skipped); left to right
    // when it has none.
    bool rightToLeft = false;
};

// The runs of one line (no line ends inside). Indices are the line's code
// points. Mirrored characters and Arabic forms are left to the shaper.
// CTextError (badText) for a line past kLongestLine.
LineOrder orderLine(std::u32string_view line);

} // namespace tessaro::text
