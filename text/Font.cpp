/*
 * Turns a font file, or bytes in memory, into a face with the measurements a PDF font descriptor
 * needs. Both ways in secure the bytes first, mapped or held by the object, because the face lies
 * over them; then they share one loading step that checks the face index, creates the face,
 * settles the kind of outlines and reads the metrics. Whatever cannot be used ends in a CTextError
 * naming the file, so a caller gets either a fully loaded font or an exception. Character queries
 * afterwards go to the face.
 */
#include "text/Font.h"

#include "platform/FileSystem.h"
#include "text/HarfBuzz.h"
#include "text/TextError.h"
#include "text/Unicode.h"

#include <algorithm>
#include <cmath>

namespace tessaro::text {

namespace {

// The name records HarfBuzz is asked for.
constexpr unsigned kNameFamily = 1;
constexpr unsigned kNamePostScript = 6;
// A PostScript name is at most 63 characters; a PDF subset adds its tag and a "+".
constexpr size_t kMaxPostScriptName = 63;
// The OS/2 weight class HarfBuzz gives a font that states none.
constexpr int kRegularWeight = 400;
// A face index of a collection that no real collection reaches.
constexpr unsigned long kMaxFaceIndex = 0xFFFF;

// Big-endian integers of a table, or false past its end.
bool readU16(std::string_view table, size_t offset, uint32_t& value)
{
    // The size is tested first because size() - 2 would wrap around for a shorter table. On
    // failure value is left as it was, which readMetrics relies on to keep its defaults.
    if (table.size() < 2 || offset > table.size() - 2) return false;
    value = (uint32_t{static_cast<unsigned char>(table[offset])} << 8) | static_cast<unsigned char>(table[offset + 1]);
    return true;
}
bool readS16(std::string_view table, size_t offset, int32_t& value)
{
    uint32_t u = 0;
    if (!readU16(table, offset, u)) return false;
    // Two's complement done by hand: 0xFFFE is 65534, less 65536 gives -2.
    value = u >= 0x8000 ? static_cast<int32_t>(u) - 0x10000 : static_cast<int32_t>(u);
    return true;
}
bool readU32(std::string_view table, size_t offset, uint32_t& value)
{
    uint32_t high = 0, low = 0;
    if (!readU16(table, offset, high) || !readU16(table, offset + 2, low)) return false;
    value = (high << 16) | low;
    return true;
}

// "PATH:INDEX" split, unless the whole spec names a file.
void splitSpec(const std::string& spec, std::string& path, unsigned& index)
{
    path = spec;
    index = 0;
    // An existing file wins over the index syntax, so a file really named "a:1" is opened as such.
    // Otherwise "a.ttc:2" becomes path "a.ttc" and index 2, and a suffix that is no acceptable
    // index leaves the whole spec as the path.
    if (platform::isRegularFile(spec)) return;
    const size_t colon = spec.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == spec.size()) return;
    const std::string digits = spec.substr(colon + 1);
    // At most five digits, so stoul below cannot overflow; 65536 to 99999 still get through here
    // and are turned away by kMaxFaceIndex.
    if (digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return;
    }
    const unsigned long value = std::stoul(digits);
    if (value > kMaxFaceIndex) return;
    path = spec.substr(0, colon);
    index = static_cast<unsigned>(value);
}

// Unfit characters are dropped, not escaped: "Foo Sans (Bold)" becomes "FooSansBold". A name with
// no printable ASCII comes out empty, and the caller must have a fallback.
std::string pdfSafeName(std::string_view name)
{
    std::string out;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        // Regular characters of a PDF name, with none of its delimiters or '#'.
        if (u > 32 && u < 127 && std::string_view("()<>[]{}/%#").find(c) == std::string_view::npos) out += c;
        if (out.size() == kMaxPostScriptName) break;
    }
    return out;
}

// Serif from the PANOSE classification where the font gives one for Latin
// text, else from the IBM family class (1 to 5 and 7 are serif designs).
bool isSerif(std::string_view os2)
{
    // Byte 32 is the PANOSE family kind, where 2 means Latin text, and the next byte is its serif
    // style. Styles outside 2 to 13 settle nothing and fall through to the family class.
    const size_t panose = 32;
    if (os2.size() > panose + 1 && os2[panose] == 2) {
        const auto serifStyle = static_cast<unsigned char>(os2[panose + 1]);
        if (serifStyle >= 2 && serifStyle <= 10) return true;
        if (serifStyle >= 11 && serifStyle <= 13) return false;
    }
    int32_t familyClass = 0;
    if (!readS16(os2, 30, familyClass)) return false;
    // The class is the high byte and the subclass the low one: 0x0201 gives class 2, a serif
    // design.
    const int32_t cls = familyClass >> 8;
    return (cls >= 1 && cls <= 5) || cls == 7;
}

// A Microsoft symbol character map (platform 3, encoding 0).
bool hasSymbolCmap(std::string_view cmap)
{
    uint32_t count = 0;
    if (!readU16(cmap, 2, count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t platformId = 0, encodingId = 0;
        // Encoding records are 8 bytes each and start at byte 4; a table cut short ends the search
        // with what was found so far, which is no symbol map.
        if (!readU16(cmap, 4 + 8 * size_t{i}, platformId) || !readU16(cmap, 6 + 8 * size_t{i}, encodingId)) break;
        if (platformId == 3 && encodingId == 0) return true;
    }
    return false;
}

[[noreturn]] void refuse(CTextError::Kind kind, const std::string& path, const std::string& why)
{
    throw CTextError("Font file '" + path + "' " + why, kind, path);
}

} // namespace

// Exactly one of Symbolic (4) and Nonsymbolic (32) is set. A serif italic with Latin letters gives
// 2 + 32 + 64 = 98.
uint32_t FontMetrics::descriptorFlags() const noexcept
{
    uint32_t flags = 0;
    if (fixedPitch) flags |= 1u << 0;
    if (serif) flags |= 1u << 1;
    flags |= symbolic ? 1u << 2 : 1u << 5;
    if (italic) flags |= 1u << 6;
    return flags;
}

// Public so that make_unique can reach it, with the private Token marking it as meant for open and
// fromBytes. The object is not usable yet: m_face is null until load has run, and the glyph
// queries dereference it.
CFont::CFont(Token, std::string path, unsigned index) : m_path(std::move(path)), m_index(index) {}
// Defined here because the header only declares the classes its unique_ptr members own, and
// destroying them needs the full types.
CFont::~CFont() = default;

std::unique_ptr<CFont> CFont::open(const std::string& spec)
{
    std::string path;
    unsigned index = 0;
    splitSpec(spec, path, index);
    auto font = std::make_unique<CFont>(Token{}, path, index);
    font->m_file = platform::CReadFile::open(path);
    if (!font->m_file) {
        const std::string why = platform::whyUnreadable(path);
        refuse(CTextError::Kind::unreadableFont, path, "cannot be read: " + (why.empty() ? "not a regular file" : why));
    }
    // Checked before anything is mapped or read, which also bounds the buffer allocated below.
    if (font->m_file->size() > kMaxFontBytes) {
        refuse(CTextError::Kind::damagedFont, path, "is larger than any font (over 256 MB)");
    }
    std::string_view bytes = font->m_file->mapped();
    if (bytes.empty() && font->m_file->size() > 0) {
        // The system maps no file here: read it instead.
        font->m_bytes.resize(static_cast<size_t>(font->m_file->size()));
        if (font->m_file->read(0, font->m_bytes.data(), font->m_bytes.size()) != font->m_bytes.size()) {
            refuse(CTextError::Kind::unreadableFont, path, "cannot be read: a read error");
        }
        // From here the view is of m_bytes, so the file is no longer needed. In the mapped case
        // m_file must stay open as long as the face does.
        bytes = font->m_bytes;
        font->m_file.reset();
    }
    font->load(bytes);
    return font;
}

std::unique_ptr<CFont> CFont::fromBytes(std::string bytes, unsigned index, const std::string& name)
{
    auto font = std::make_unique<CFont>(Token{}, name, index);
    if (static_cast<int64_t>(bytes.size()) > kMaxFontBytes) {
        refuse(CTextError::Kind::damagedFont, name, "is larger than any font (over 256 MB)");
    }
    // Moved into the member before loading, so that the face lies over storage that lives as long
    // as the font and not over the parameter.
    font->m_bytes = std::move(bytes);
    font->load(font->m_bytes);
    return font;
}

void CFont::load(std::string_view bytes)
{
    const unsigned faces = CHbFace::faceCount(bytes);
    if (faces == 0) refuse(CTextError::Kind::damagedFont, m_path, "is not a font (TrueType, OpenType or a collection)");
    if (m_index >= faces) {
        refuse(CTextError::Kind::damagedFont, m_path,
               "holds " + std::to_string(faces) + (faces == 1 ? " font" : " fonts") + ": there is no font " +
                   std::to_string(m_index) + " (they count from 0)");
    }
    m_face = CHbFace::load(bytes, m_index);
    if (!m_face) refuse(CTextError::Kind::damagedFont, m_path, "is damaged: it has no glyphs or no 'head' table");
    // TrueType outlines need both tables, since 'loca' says where each glyph lies in 'glyf'. A
    // font with both counts as TrueType even if it has a 'CFF ' table too.
    const bool glyf = !m_face->table(makeTag('g', 'l', 'y', 'f')).empty() && !m_face->table(makeTag('l', 'o', 'c', 'a')).empty();
    if (glyf) {
        m_metrics.outlines = Outlines::trueType;
    } else if (!m_face->table(makeTag('C', 'F', 'F', ' ')).empty()) {
        m_metrics.outlines = Outlines::cff;
    } else if (!m_face->table(makeTag('C', 'F', 'F', '2')).empty()) {
        refuse(CTextError::Kind::unsupportedFont, m_path, "has CFF2 outlines, which a PDF cannot embed");
    } else {
        refuse(CTextError::Kind::unsupportedFont, m_path, "has no outlines (bitmap glyphs only), which a PDF cannot embed");
    }
    // Comes last because it asks the face for tables, names and glyphs.
    readMetrics();
}

void CFont::readMetrics()
{
    FontMetrics& m = m_metrics;
    m.unitsPerEm = m_face->unitsPerEm();
    const HbVerticalMetrics v = m_face->verticalMetrics();
    m.ascender = v.ascender;
    m.descender = v.descender;
    m.capHeight = v.capHeight;
    m.xHeight = v.xHeight;
    const std::string_view head = m_face->table(makeTag('h', 'e', 'a', 'd'));
    // The results are ignored on purpose of the defaults: a side of the box that cannot be read
    // stays 0.
    readS16(head, 36, m.bbox.xMin);
    readS16(head, 38, m.bbox.yMin);
    readS16(head, 40, m.bbox.xMax);
    readS16(head, 42, m.bbox.yMax);
    m.italicAngle = m_face->italicAngle();
    m.weight = m_face->weight() > 0 ? m_face->weight() : kRegularWeight;
    // Weight 400 gives 50 + 37.9, rounded to 88; weight 700 gives 50 + 116.0, rounded to 166.
    m.stemV = static_cast<int32_t>(std::lround(50.0 + std::pow(m.weight / 65.0, 2.0)));
    uint32_t fixed = 0;
    m.fixedPitch = readU32(m_face->table(makeTag('p', 'o', 's', 't')), 12, fixed) && fixed != 0;
    const std::string_view os2 = m_face->table(makeTag('O', 'S', '/', '2'));
    m.serif = isSerif(os2);
    uint32_t selection = 0;
    // Bit 0 of the selection flags is italic. Either sign is enough, so a font with a slant but no
    // flag still counts.
    m.italic = (readU16(os2, 62, selection) && (selection & 1u) != 0) || m.italicAngle != 0.0;
    // Needs m_face in place, as covers looks the letters up in it; lacking either one of the two
    // letters makes the font symbolic.
    m.symbolic = hasSymbolCmap(m_face->table(makeTag('c', 'm', 'a', 'p'))) || !covers(U'A') || !covers(U'z');
    m.familyName = m_face->name(kNameFamily);
    m.postScriptName = pdfSafeName(m_face->name(kNamePostScript));
    // The family name goes through the same filter and may come out empty as well, hence the fixed
    // name after it.
    if (m.postScriptName.empty()) m.postScriptName = pdfSafeName(m.familyName);
    if (m.postScriptName.empty()) m.postScriptName = "Font";
}

unsigned CFont::glyphCount() const noexcept { return m_face->glyphCount(); }

uint32_t CFont::glyphFor(char32_t c) const noexcept
{
    uint32_t glyph = 0;
    // A damaged character map may name glyphs the font does not have.
    return m_face->nominalGlyph(c, glyph) && glyph < m_face->glyphCount() ? glyph : 0;
}

// Characters that need no glyph are asked about first, so a font without a glyph for a joiner is
// not reported as lacking it.
bool CFont::covers(char32_t c) const noexcept { return needsNoGlyph(c) || glyphFor(c) != 0; }

std::u32string CFont::missingCharacters(std::u32string_view text) const
{
    std::u32string missing;
    for (const char32_t c : text) {
        // The search through missing keeps each character to its first appearance: for a font
        // without x and y, "xyx" gives "xy".
        if (!covers(c) && missing.find(c) == std::u32string::npos) missing += c;
    }
    return missing;
}

int32_t CFont::advance(uint32_t glyph) const noexcept { return m_face->advance(glyph); }

} // namespace tessaro::text
