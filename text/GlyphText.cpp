/*
 * Collects the first text seen for each glyph and notes glyphs that later come with another.
 */
#include "text/GlyphText.h"

namespace tessaro::text {

void CGlyphText::add(const ShapedLine& line)
{
    for (const ShapedGlyph& g : line.glyphs) {
        // Unrelated missing characters share glyph 0, so no one text fits it.
        if (g.text.empty() || g.glyph == 0) continue;
        const auto [at, added] = m_entries.emplace(g.glyph, g.text);
        if (!added && at->second != g.text) m_ambiguous.insert(g.glyph);
    }
}

} // namespace tessaro::text
