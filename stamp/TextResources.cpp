/*
 * Builds, as plain strings, the PDF objects that give a text stamp its font and its opacity. Each
 * object text starts at " 0 obj", so the caller has to write the object's number directly before
 * it. For an embedded font, makeEmbeddedFontObjects does the joining: it takes widths and
 * characters by CID from the font's use, the program from the subset and the object numbers from
 * the caller, and passes them to the helpers for the descriptor, /W array, CMap and streams.
 * Nothing is kept between calls, so the references agree only if the caller writes each text under
 * the number it passed in.
 */
#include "stamp/TextResources.h"

#include "reader/PdfException.h"
#include "stamp/FlateData.h"
#include "stamp/FontUse.h"
#include "stamp/PdfNumber.h"
#include "text/Font.h"
#include "text/Unicode.h"

#include <algorithm>

namespace tessaro {

namespace {

// The CMap format holds at most 100 entries in a bfchar section.
constexpr size_t kMaxCMapSection = 100;
// Identity-H codes are two bytes.
constexpr uint32_t kMaxCid = 0xFFFF;
constexpr int kTagLetters = 6;
constexpr const char* kObjectEnd = "\nendobj\n";

std::string ref(int32_t number) { return std::to_string(number) + " 0 R"; }

// A CID as two bytes, high byte first: 0x0123 gives <0123>. The length is passed explicitly
// because the high byte is zero for CIDs below 256 and would end a C string.
std::string cidHex(uint32_t cid)
{
    const char bytes[2] = {static_cast<char>(cid >> 8), static_cast<char>(cid & 0xFF)};
    return hexString(std::string_view(bytes, 2));
}

// A stream object of our own: the dictionary's entries, the data's /Length,
// the data.
std::string streamObject(const std::string& entries, const std::string& data)
{
    // /Length counts the data alone, not the line end before "endstream". A filter must already be
    // named in entries, with data in its filtered form.
    return " 0 obj\n<<" + entries + "/Length " + std::to_string(data.size()) + ">>\nstream\n" + data
        + "\nendstream\nendobj\n";
}

std::string descriptorObject(const text::FontMetrics& m, const std::string& name, bool cff, int32_t fontFile)
{
    const auto th = [&](int64_t units) { return pdfNumber(m.toThousandths(units), 0); };
    return " 0 obj\n<</Type/FontDescriptor/FontName/" + name + "/Flags " + std::to_string(m.descriptorFlags())
        + "/FontBBox[" + th(m.bbox.xMin) + " " + th(m.bbox.yMin) + " " + th(m.bbox.xMax) + " " + th(m.bbox.yMax)
        + "]/ItalicAngle " + pdfNumber(m.italicAngle, 2) + "/Ascent " + th(m.ascender) + "/Descent "
        + th(m.descender) + "/CapHeight " + th(m.capHeight) + "/XHeight " + th(m.xHeight) + "/StemV "
        + std::to_string(m.stemV) + (cff ? "/FontFile3 " : "/FontFile2 ") + ref(fontFile) + ">>" + kObjectEnd;
}

} // namespace

std::string makeStandard14FontObject(text::Standard14Font font)
{
    const std::string encoding = text::hasBuiltInEncoding(font) ? "" : "/Encoding/WinAnsiEncoding";
    return std::string(" 0 obj\n<</Type/Font/Subtype/Type1/BaseFont/") + text::standard14Name(font) + encoding + ">>"
        + kObjectEnd;
}

std::string subsetTag(uint64_t seedValue)
{
    // SplitMix64's finish: neighbouring seeds give unrelated tags.
    uint64_t z = seedValue + 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    std::string tag;
    // Base 26, lowest digit first: a mixed value of 27 would give "BBAAAA". The same seed gives
    // the same tag.
    for (int i = 0; i < kTagLetters; ++i, z /= 26) tag += static_cast<char>('A' + z % 26);
    return tag;
}

std::string widthsArray(const std::map<uint32_t, int32_t>& widths)
{
    std::string out = "[";
    uint32_t next = 0;
    bool open = false;
    for (const auto& [cid, width] : widths) {
        // With CIDs 3, 4 and 17, next is 4 after the first, so 4 joins its run; 17 is not 5, so it
        // closes that run and opens another. Testing open matters for CID 0, which equals the
        // initial next before any run exists.
        if (!open || cid != next) {
            if (open) out += "]";
            out += std::to_string(cid) + "[";
            open = true;
        } else {
            out += " ";
        }
        out += std::to_string(width);
        next = cid + 1;
    }
    if (open) out += "]";
    return out + "]";
}

std::string toUnicodeCMap(const std::map<uint32_t, std::u32string>& texts)
{
    std::string out =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    auto at = texts.begin();
    while (at != texts.end()) {
        // The count goes ahead of its entries, so it is worked out first: 250 CIDs make sections
        // of 100, 100 and 50, and an empty map makes none.
        const size_t count = std::min<size_t>(kMaxCMapSection, static_cast<size_t>(std::distance(at, texts.end())));
        out += std::to_string(count) + " beginbfchar\n";
        for (size_t i = 0; i < count; ++i, ++at) {
            out += cidHex(at->first) + " " + hexString(text::utf16BigEndian(at->second)) + "\n";
        }
        out += "endbfchar\n";
    }
    return out + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

EmbeddedFontObjects makeEmbeddedFontObjects(const CFontUse& use, const text::FontSubset& subset,
                                            const std::string& tag, const EmbeddedFontNumbers& numbers)
{
    const text::FontMetrics& m = use.font().metrics();
    const bool cff = subset.outlines == text::Outlines::cff;
    const std::map<uint32_t, int32_t> widths = use.widthByCid();
    // The map is ordered by CID, so checking its last key covers every width; rbegin may not be
    // read on an empty map.
    if (!widths.empty() && widths.rbegin()->first > kMaxCid) {
        throw CPdfException("Internal: a CID beyond two bytes", CPdfException::Kind::internal);
    }
    // The CIDFont's /BaseFont and the descriptor's /FontName must be this same name.
    const std::string name = tag + "+" + m.postScriptName;
    EmbeddedFontObjects objects;
    // A CIDFontType0's Type 0 font is named after it and its CMap.
    objects.font = " 0 obj\n<</Type/Font/Subtype/Type0/BaseFont/" + name + (cff ? "-Identity-H" : "")
        + "/Encoding/Identity-H/DescendantFonts[" + ref(numbers.cidFont) + "]/ToUnicode " + ref(numbers.toUnicode)
        + ">>" + kObjectEnd;
    // No /DW is written, so a CID absent from widths takes PDF's default of 1000. The identity map
    // makes each CID the glyph index in the TrueType program.
    objects.cidFont = std::string(" 0 obj\n<</Type/Font/Subtype/") + (cff ? "CIDFontType0" : "CIDFontType2")
        + "/BaseFont/" + name + "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>/FontDescriptor "
        + ref(numbers.descriptor) + "/W" + widthsArray(widths) + (cff ? "" : "/CIDToGIDMap/Identity") + ">>"
        + kObjectEnd;
    objects.descriptor = descriptorObject(m, name, cff, numbers.fontFile);
    // A TrueType program states its length before compression (/Length1).
    const std::string programEntries = cff ? "/Subtype/CIDFontType0C/Filter/FlateDecode"
                                           : "/Length1 " + std::to_string(subset.bytes.size()) + "/Filter/FlateDecode";
    objects.fontFile = streamObject(programEntries, flateData(subset.bytes));
    objects.toUnicode = streamObject("/Filter/FlateDecode", flateData(toUnicodeCMap(use.unicodeByCid())));
    return objects;
}

std::string makeTextExtGStateObject(float opacity)
{
    // Out-of-range percentages are held to the limits: 35 gives 0.35, 150 gives 1 and -5 gives 0.
    const double alpha = std::clamp(static_cast<double>(opacity) / 100.0, 0.0, 1.0);
    const std::string value = pdfNumber(alpha, 2);
    return " 0 obj<</Type/ExtGState/ca " + value + "/CA " + value + ">>\nendobj\n";
}

} // namespace tessaro
