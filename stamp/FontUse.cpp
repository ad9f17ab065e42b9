/*
 * Gathers the glyphs that drawn lines use, then answers from that one set what the font's objects
 * need: Unicode text, widths and the subset. The constructor settles how a glyph number becomes a
 * CID, and the maps and the subset check all go through that same rule. The maps and the subset
 * cover just the lines added so far, so they are to be asked for after the last line.
 */
#include "stamp/FontUse.h"

#include "text/CffCharset.h"
#include "text/Font.h"
#include "text/HarfBuzz.h"
#include "text/Shaper.h"
#include "text/TextError.h"
#include "text/Unicode.h"

#include <cmath>

namespace tessaro {

namespace {

// UTF-16 code units of a text: two for a character beyond the basic plane.
size_t utf16Units(std::u32string_view text)
{
    size_t units = 0;
    for (const char32_t c : text) units += c > 0xFFFF ? 2 : 1;
    return units;
}

} // namespace

CFontUse::CFontUse(const text::CFont& font) : m_font(font)
{
    // Returning here leaves m_cidOfGlyph empty, which cidOf reads as "the CID is the glyph
    // number"; a CFF font that is not CID-keyed ends up the same way.
    if (font.metrics().outlines != text::Outlines::cff) return;
    const std::string_view cff = font.face().table(text::makeTag('C', 'F', 'F', ' '));
    const text::CffCharset charset = text::readCffCharset(cff, font.glyphCount());
    if (!charset.readable) {
        throw text::CTextError("Font file '" + font.path() + "' is damaged: its CFF program cannot be read",
                               text::CTextError::Kind::damagedFont, font.path());
    }
    if (charset.cidKeyed) m_cidOfGlyph = charset.cidOf;
}

uint32_t CFontUse::cidOf(uint32_t glyph) const noexcept
{
    if (m_cidOfGlyph.empty()) return glyph;
    // A glyph past the charset's end gets CID 0 instead of reading out of bounds.
    return glyph < m_cidOfGlyph.size() ? m_cidOfGlyph[glyph] : 0;
}

int32_t CFontUse::width(uint32_t glyph) const noexcept
{
    return static_cast<int32_t>(std::lround(m_font.metrics().toThousandths(m_font.advance(glyph))));
}

std::optional<std::u32string> CFontUse::mappedText(uint32_t glyph) const
{
    const auto found = m_texts.entries().find(glyph);
    // The limit counts UTF-16 units, not characters: 128 characters beyond the basic plane make
    // 256 units and fit, 129 make 258 and do not.
    if (found == m_texts.entries().end() || utf16Units(found->second) > kMaxMappedUnits) return std::nullopt;
    return found->second;
}

bool CFontUse::add(const text::ShapedLine& line)
{
    // Must come before the loop, since mappedText looks there for glyphs first seen in this line.
    m_texts.add(line);
    bool needsActualText = false;
    for (const text::ShapedGlyph& g : line.glyphs) {
        if (g.glyph == 0) continue;
        m_glyphs.insert(g.glyph);
        // A glyph without text of its own is still drawn, so it is recorded above but has nothing
        // to compare.
        if (g.text.empty()) continue;
        const std::optional<std::u32string> mapped = mappedText(g.glyph);
        needsActualText = needsActualText || !mapped || *mapped != g.text;
    }
    return needsActualText;
}

std::map<uint32_t, std::u32string> CFontUse::unicodeByCid() const
{
    std::map<uint32_t, std::u32string> map;
    for (const uint32_t glyph : m_glyphs) {
        // Glyphs with no text, or too much, get no entry; if two share a CID, emplace keeps the
        // lower glyph's.
        if (std::optional<std::u32string> text = mappedText(glyph)) map.emplace(cidOf(glyph), std::move(*text));
    }
    return map;
}

std::map<uint32_t, int32_t> CFontUse::widthByCid() const
{
    std::map<uint32_t, int32_t> widths;
    for (const uint32_t glyph : m_glyphs) widths.emplace(cidOf(glyph), width(glyph));
    return widths;
}

text::FontSubset CFontUse::makeSubset() const
{
    text::FontSubset subset = text::subsetFont(m_font, std::vector<uint32_t>(m_glyphs.begin(), m_glyphs.end()), true);
    for (const uint32_t glyph : m_glyphs) {
        // Pages already drawn name the CIDs from cidOf, so a differing subset cannot be used.
        if (subset.cidFor(glyph) != cidOf(glyph)) {
            throw text::CTextError("The font '" + m_font.path() + "' could not be subset: glyph " + std::to_string(glyph)
                                       + " moved to another CID",
                                   text::CTextError::Kind::internal, m_font.path());
        }
    }
    return subset;
}

} // namespace tessaro
