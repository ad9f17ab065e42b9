/*
 * Cuts a font down with HarfBuzz and turns the result into what a PDF embeds: a font program and a
 * table from source glyph to CID. subsetFont drops numbers the font does not have and has
 * CHbFace::subset make the font; for CFF outlines cffProgram then unwraps the bare table and reads
 * its CIDs. The two numberings are joined last, and any failure leaves as a CTextError.
 */
#include "text/FontSubset.h"

#include "text/CffCharset.h"
#include "text/HarfBuzz.h"
#include "text/TextError.h"

namespace tessaro::text {

namespace {

[[noreturn]] void failed(const CFont& font, const char* why)
{
    throw CTextError("The font '" + font.path() + "' could not be subset: " + why, CTextError::Kind::internal,
                     font.path());
}

// The bare CFF program of a subset and the CID of each of its glyphs.
std::string cffProgram(const CFont& font, const std::string& subset, std::vector<uint32_t>& cidOfNew)
{
    const std::unique_ptr<CHbFace> face = CHbFace::load(subset, 0);
    const std::string_view cff = face ? face->table(makeTag('C', 'F', 'F', ' ')) : std::string_view();
    if (cff.empty()) failed(font, "it has no CFF table");
    const CffCharset charset = readCffCharset(cff, face->glyphCount());
    if (!charset.readable) failed(font, "its CFF program cannot be read");
    cidOfNew = charset.cidOf;  // empty where glyph numbers are the CIDs
    // cff only points into subset, which dies with the caller's HbSubset, so the program is copied
    // out.
    return std::string(cff);
}

} // namespace

FontSubset subsetFont(const CFont& font, const std::vector<uint32_t>& glyphs, bool keepGlyphIds)
{
    std::vector<uint32_t> wanted;
    for (const uint32_t g : glyphs) {
        if (g < font.glyphCount()) wanted.push_back(g);
    }
    HbSubset made = font.face().subset(wanted, keepGlyphIds);
    if (made.bytes.empty()) failed(font, "HarfBuzz's subsetter refused it");

    FontSubset subset;
    subset.outlines = font.metrics().outlines;
    subset.glyphIdsKept = keepGlyphIds;
    std::vector<uint32_t> cidOfNew;
    if (subset.outlines == Outlines::cff) {
        subset.bytes = cffProgram(font, made.bytes, cidOfNew);
    } else {
        subset.bytes = std::move(made.bytes);
    }
    // One entry for each glyph of the source font, as newGlyphOf has; what the loop passes over
    // stays kNoCid.
    subset.cidOfGlyph.assign(made.newGlyphOf.size(), FontSubset::kNoCid);
    for (size_t old = 0; old < made.newGlyphOf.size(); ++old) {
        const uint32_t now = made.newGlyphOf[old];
        if (now == HbSubset::kNoGlyph) continue;
        // Say source glyph 70 became glyph 3: without a charset its CID is 3, with one it is
        // whatever cidOfNew[3] holds.
        if (cidOfNew.empty()) {
            subset.cidOfGlyph[old] = now;
        } else if (now < cidOfNew.size()) {
            subset.cidOfGlyph[old] = cidOfNew[now];
        }
    }
    return subset;
}

} // namespace tessaro::text
