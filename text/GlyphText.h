#pragma once

// The characters each glyph of a font stands for, gathered over every line a
// stamp shows in it: what its /ToUnicode map says, so that readers can
// search, copy and read the text aloud.

#include "text/Shaper.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace tessaro::text {

class CGlyphText {
public:
    // Takes the glyphs of a shaped line.
    void add(const ShapedLine& line);

    // Each glyph that stands for characters, and the characters: the first
    // text seen for it. A glyph that stands for nothing (a mark drawn in its
    // base's cluster, a second glyph of a split vowel) is left out.
    const std::map<uint32_t, std::u32string>& entries() const noexcept { return m_entries; }
    // Glyphs seen standing for two different texts (one glyph for two
    // characters, or inside clusters of different characters). A map can give
    // one of them only; the page's content can mark the others with
    // /ActualText.
    const std::set<uint32_t>& ambiguous() const noexcept { return m_ambiguous; }

private:
    std::map<uint32_t, std::u32string> m_entries;
    std::set<uint32_t> m_ambiguous;
};

} // namespace tessaro::text
