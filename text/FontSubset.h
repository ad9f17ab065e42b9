#pragma once

// A font cut down to the glyphs a stamp uses, by HarfBuzz's subsetter, in the
// form a PDF embeds it as a CIDFont with Identity-H: the content shows each
// glyph by its CID, which cidFor gives.

#include "text/Font.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessaro::text {

struct FontSubset {
    static constexpr uint32_t kNoCid = 0xFFFFFFFFu;

    // trueType: bytes is a TrueType font for FontFile2 (a CIDFontType2 with
    // /CIDToGIDMap /Identity, as each CID is the glyph's number in it).
    // cff: bytes is a bare CFF font program for FontFile3 with /Subtype
    // /CIDFontType0C (a CIDFontType0).
    Outlines outlines = Outlines::trueType;
    std::string bytes;
    // The glyphs' numbers kept as in the font (keepGlyphIds) or packed.
    bool glyphIdsKept = false;

    // The CID that shows a glyph of the source font, kNoCid for a glyph the
    // subset left out.
    uint32_t cidFor(uint32_t glyph) const noexcept
    {
        return glyph < cidOfGlyph.size() ? cidOfGlyph[glyph] : kNoCid;
    }

    // By glyph of the source font; read it through cidFor.
    std::vector<uint32_t> cidOfGlyph;
};

// The subset of font with glyph 0 and glyphs (numbers in the font; repeats
// and numbers past its last glyph are ignored). keepGlyphIds keeps every glyph at its
// number, so that content written before the subset was made stays right;
// otherwise the glyphs are numbered anew and the file is smaller (for a CJK
// font the glyph table's index and the widths of every left-out glyph cost
// a hundred kilobytes). CTextError (internal) when HarfBuzz cannot make it;
// damagedFont when what it made cannot be read back.
FontSubset subsetFont(const CFont& font, const std::vector<uint32_t>& glyphs, bool keepGlyphIds = false);

} // namespace tessaro::text
