#pragma once

#include "text/FontSubset.h"
#include "text/GlyphText.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessaro {

namespace text {
class CFont;
struct ShapedLine;
}

// The glyphs a text stamp's pages show in an embedded font, gathered as the
// pages are drawn, and the subset made of them after the last page. The
// subset keeps every glyph at its number, so that the CID the content names
// for a glyph is known when the page is drawn: the glyph's number
// (CIDFontType2 with /CIDToGIDMap /Identity), or for a CID-keyed CFF program
// its CID in the font's charset (CIDFontType0). Keeping the numbers costs
// the font's empty glyph index, which compresses to almost nothing: a short
// text's subset of a 5 MB CJK font is about 7 KB compressed, 5.5 KB numbered
// anew.
class CFontUse {
public:
    // A /ToUnicode map gives a code at most 512 bytes of UTF-16; a glyph
    // standing for more (a cluster of hundreds of marks) is read through the
    // line's /ActualText instead.
    static constexpr size_t kMaxMappedUnits = 256;

    // CTextError (damagedFont, naming the file) when the font's CFF program
    // cannot be read for its charset.
    explicit CFontUse(const text::CFont& font);

    const text::CFont& font() const noexcept { return m_font; }
    // The CID that shows a glyph of the font.
    uint32_t cidOf(uint32_t glyph) const noexcept;
    // A glyph's advance in thousandths of an em, rounded: what /W states and
    // what the layout counts from.
    int32_t width(uint32_t glyph) const noexcept;

    // Records the glyphs of a line as drawn. Returns whether readers need
    // the line's /ActualText to read it right: one of its glyphs stands for
    // characters other than those the /ToUnicode map gives it (the first
    // text seen for it), or for more than the map can hold.
    bool add(const text::ShapedLine& line);
    // The glyphs drawn (glyph 0, which stands for nothing, left out).
    const std::set<uint32_t>& glyphs() const noexcept { return m_glyphs; }
    // The /ToUnicode map's entries, by CID.
    std::map<uint32_t, std::u32string> unicodeByCid() const;
    // The /W array's widths, by CID.
    std::map<uint32_t, int32_t> widthByCid() const;

    // The font cut down to the glyphs drawn, numbers kept. CTextError
    // (internal) when a drawn glyph's CID in it is not the one the content
    // named, which would show other glyphs.
    text::FontSubset makeSubset() const;

private:
    std::optional<std::u32string> mappedText(uint32_t glyph) const;

    const text::CFont& m_font;
    std::vector<uint32_t> m_cidOfGlyph;  // CID-keyed CFF: by glyph; empty where CIDs are glyph numbers
    std::set<uint32_t> m_glyphs;
    text::CGlyphText m_texts;
};

} // namespace tessaro
