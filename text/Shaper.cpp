#include "text/Shaper.h"

#include "text/Bidi.h"
#include "text/Font.h"
#include "text/HarfBuzz.h"
#include "text/TextError.h"
#include "text/Unicode.h"

#include <algorithm>

namespace tessaro::text {

namespace {

// A stretch of one script inside a run of one direction.
struct ScriptRun {
    size_t start = 0;
    size_t length = 0;
    uint32_t script = kScriptCommon;
};

bool ownsNoScript(uint32_t script) noexcept
{
    return script == kScriptCommon || script == kScriptInherited || script == kScriptUnknown;
}

// The run split where its script changes; digits, spaces, punctuation and
// marks go with the script before them (or after, at the run's start).
std::vector<ScriptRun> splitByScript(std::u32string_view line, const DirectionRun& run)
{
    std::vector<ScriptRun> runs;
    ScriptRun current{run.start, 0, kScriptCommon};
    for (size_t i = run.start; i < run.start + run.length; ++i) {
        const uint32_t script = scriptOf(line[i]);
        if (!ownsNoScript(script) && script != current.script) {
            if (ownsNoScript(current.script)) {
                current.script = script;  // the leading neutrals join the first script
            } else {
                runs.push_back(current);
                current = {i, 0, script};
            }
        }
        ++current.length;
    }
    runs.push_back(current);
    // Right to left, the later runs of the text lie further left.
    if (run.rightToLeft) std::reverse(runs.begin(), runs.end());
    return runs;
}

// The glyphs of one script run, each cluster's characters on its first
// glyph, with the characters the font lacks noted.
void addRun(const CFont& font, ShapedLine& out, const ScriptRun& run, bool rightToLeft)
{
    const std::vector<HbGlyph> glyphs = font.face().shape(out.text, run.start, run.length, rightToLeft, run.script);
    if (glyphs.empty() && run.length > 0 && !std::all_of(out.text.begin() + static_cast<std::ptrdiff_t>(run.start),
                                                         out.text.begin() + static_cast<std::ptrdiff_t>(run.start + run.length),
                                                         needsNoGlyph)) {
        throw CTextError("The text could not be shaped (out of memory)", CTextError::Kind::internal);
    }
    std::vector<uint32_t> starts;
    for (const HbGlyph& g : glyphs) starts.push_back(g.cluster);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    const auto clusterEnd = [&](uint32_t cluster) {
        const auto next = std::upper_bound(starts.begin(), starts.end(), cluster);
        return next == starts.end() ? static_cast<uint32_t>(run.start + run.length) : *next;
    };
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const HbGlyph& g = glyphs[i];
        // A damaged character map may name glyphs past the font's last one:
        // such a glyph is none, as for a character the font lacks.
        const uint32_t glyph = g.glyph < font.glyphCount() ? g.glyph : 0;
        ShapedGlyph shaped{glyph, g.xAdvance, g.xOffset, g.yOffset, g.cluster, {}};
        const uint32_t end = std::min<uint32_t>(clusterEnd(g.cluster), static_cast<uint32_t>(out.text.size()));
        const std::u32string_view characters = std::u32string_view(out.text).substr(g.cluster, end - g.cluster);
        if (i == 0 || glyphs[i - 1].cluster != g.cluster) shaped.text = characters;
        if (glyph == 0) {
            for (const char32_t c : characters) {
                if (!font.covers(c) && out.missing.find(c) == std::u32string::npos) out.missing += c;
            }
        }
        out.advance += g.xAdvance;
        out.glyphs.push_back(std::move(shaped));
    }
}

} // namespace

ShapedLine shapeLine(const CFont& font, std::string_view utf8)
{
    const std::u32string line = decodeUtf8(utf8);
    return shapeLine(font, std::u32string_view(line));
}

ShapedLine shapeLine(const CFont& font, std::u32string_view line)
{
    ShapedLine out;
    out.text = line;
    const LineOrder order = orderLine(line);
    out.rightToLeft = order.rightToLeft;
    for (const DirectionRun& run : order.runs) {
        for (const ScriptRun& part : splitByScript(line, run)) addRun(font, out, part, run.rightToLeft);
    }
    // Characters the cmap lacks that the shaper covered up (a no-break space
    // drawn as a space) are no loss; those it could not are in missing.
    std::u32string ordered;
    for (const char32_t c : out.text) {
        if (out.missing.find(c) != std::u32string::npos && ordered.find(c) == std::u32string::npos) ordered += c;
    }
    out.missing = ordered;
    return out;
}

} // namespace tessaro::text
