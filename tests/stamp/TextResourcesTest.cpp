// The objects of a text stamp's font: a standard font named, or the glyphs
// drawn embedded as a Type 0 font whose program, widths and /ToUnicode map
// agree with the content, sealed like the picture's objects when the
// output is encrypted.

#include "reader/PdfCrypt.h"
#include "reader/PdfXref.h"
#include "stamp/FontUse.h"
#include "stamp/OutputEncryptor.h"
#include "stamp/StampSeed.h"
#include "stamp/TextLayout.h"
#include "stamp/TextResources.h"
#include "tests/text/TextFonts.h"
#include "text/Font.h"
#include "text/Shaper.h"
#include "text/Unicode.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <regex>
#include <string>

using namespace tessaro;

namespace {

constexpr EmbeddedFontNumbers kNumbers{11, 12, 13, 14, 15};

std::string inflated(const std::string& data)
{
    std::string out(data.size() * 200 + 4096, '\0');
    uLongf size = static_cast<uLongf>(out.size());
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                         static_cast<uLong>(data.size())),
              Z_OK);
    out.resize(size);
    return out;
}

// A stream object's data: what its /Length says follows "stream\n".
std::string dataOf(const std::string& object)
{
    std::smatch length;
    EXPECT_TRUE(std::regex_search(object, length, std::regex("/Length (\\d+)")));
    const size_t at = object.find("stream\n") + 7;
    const size_t size = std::stoul(length[1]);
    EXPECT_EQ(object.compare(at + size, 18, "\nendstream\nendobj\n"), 0) << "the /Length is not the data's";
    return object.substr(at, size);
}

// Lays lines out in the font, so that its use holds their glyphs.
std::string withText(CFontUse& use, const std::vector<std::string>& lines)
{
    return CTextBlock::lay(lines, TextFace::of(use)).content({}, "F1");
}

} // namespace

TEST(TextResources, StandardFontsAreNamedWithTheirEncoding)
{
    EXPECT_EQ(makeStandard14FontObject(text::Standard14Font::helvetica),
              " 0 obj\n<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>\nendobj\n");
    EXPECT_EQ(makeStandard14FontObject(text::Standard14Font::timesBoldItalic),
              " 0 obj\n<</Type/Font/Subtype/Type1/BaseFont/Times-BoldItalic/Encoding/WinAnsiEncoding>>\nendobj\n");
    // Their own encodings: no /Encoding.
    EXPECT_EQ(makeStandard14FontObject(text::Standard14Font::symbol),
              " 0 obj\n<</Type/Font/Subtype/Type1/BaseFont/Symbol>>\nendobj\n");
    EXPECT_EQ(makeStandard14FontObject(text::Standard14Font::zapfDingbats),
              " 0 obj\n<</Type/Font/Subtype/Type1/BaseFont/ZapfDingbats>>\nendobj\n");
    EXPECT_EQ(makeTextExtGStateObject(50), " 0 obj<</Type/ExtGState/ca 0.5/CA 0.5>>\nendobj\n");
    EXPECT_EQ(makeTextExtGStateObject(7), " 0 obj<</Type/ExtGState/ca 0.07/CA 0.07>>\nendobj\n");
    EXPECT_EQ(makeTextExtGStateObject(150), " 0 obj<</Type/ExtGState/ca 1/CA 1>>\nendobj\n");
}

TEST(TextResources, SubsetTagsWidthsAndUnicodeMaps)
{
    std::set<std::string> tags;
    for (uint64_t seed = 0; seed < 1000; ++seed) {
        const std::string tag = subsetTag(seed);
        ASSERT_TRUE(std::regex_match(tag, std::regex("[A-Z]{6}"))) << tag;
        tags.insert(tag);
    }
    EXPECT_EQ(tags.size(), 1000u);
    EXPECT_EQ(subsetTag(42), subsetTag(42));

    EXPECT_EQ(widthsArray({}), "[]");
    EXPECT_EQ(widthsArray({{3, 600}, {4, 550}, {17, 278}, {18, 0}, {65535, 1000}}),
              "[3[600 550]17[278 0]65535[1000]]");

    std::map<uint32_t, std::u32string> texts{{3, U" "}, {0x1F2, U"ffi"}, {7, U"\U0001F600"}};
    for (uint32_t cid = 100; cid < 301; ++cid) texts.emplace(cid, U"a");
    const std::string cmap = toUnicodeCMap(texts);
    EXPECT_NE(cmap.find("<0003> <0020>\n"), std::string::npos);
    EXPECT_NE(cmap.find("<01F2> <006600660069>\n"), std::string::npos);   // a ligature: its letters
    EXPECT_NE(cmap.find("<0007> <D83DDE00>\n"), std::string::npos);       // beyond the basic plane: a surrogate pair
    // 204 entries: sections of 100, 100 and 4.
    EXPECT_NE(cmap.find("100 beginbfchar\n"), std::string::npos);
    EXPECT_NE(cmap.find("4 beginbfchar\n"), std::string::npos);
    EXPECT_NE(cmap.find("<0000> <FFFF>\nendcodespacerange\n"), std::string::npos);
}

// The glyphs drawn in a TrueType and a CFF font: the five objects refer to
// each other by the numbers given, the program is the subset (its glyphs at
// the numbers the content named), /W states the widths the layout counted
// and the map the characters of each glyph.
TEST(TextResources, EmbeddedFontObjectsAgreeWithTheContent)
{
    struct Case {
        const char* font;
        bool cff;
    };
    for (const Case& c : {Case{test::kDejaVuSans, false}, Case{test::kNimbusSans, true}}) {
        if (!test::absentFont(c.font).empty()) continue;
        SCOPED_TRACE(c.font);
        const auto font = text::CFont::open(c.font);
        CFontUse use(*font);
        withText(use, {"Confidential \u00E9t\u00E9", "fi 0123"});
        const text::FontSubset subset = use.makeSubset();
        const EmbeddedFontObjects o = makeEmbeddedFontObjects(use, subset, "QWERTY", kNumbers);
        const std::string name = "QWERTY+" + font->metrics().postScriptName;
        EXPECT_NE(o.font.find("/Subtype/Type0/BaseFont/" + name), std::string::npos) << o.font;
        EXPECT_NE(o.font.find("/Encoding/Identity-H/DescendantFonts[12 0 R]/ToUnicode 15 0 R"), std::string::npos);
        EXPECT_NE(o.cidFont.find(std::string("/Subtype/") + (c.cff ? "CIDFontType0" : "CIDFontType2") + "/BaseFont/" + name
                                 + "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>/FontDescriptor 13 0 R"),
                  std::string::npos)
            << o.cidFont;
        EXPECT_EQ(o.cidFont.find("/CIDToGIDMap/Identity") != std::string::npos, !c.cff);
        EXPECT_NE(o.descriptor.find("/FontName/" + name + "/Flags "), std::string::npos) << o.descriptor;
        EXPECT_NE(o.descriptor.find(std::string(c.cff ? "/FontFile3 " : "/FontFile2 ") + "14 0 R"), std::string::npos);
        // Every glyph drawn with its width, by its CID.
        const uint32_t e = font->glyphFor(U'\u00E9');
        EXPECT_NE(o.cidFont.find(std::to_string(use.cidOf(e)) + "["), std::string::npos);
        EXPECT_EQ(use.widthByCid().at(use.cidOf(e)), use.width(e));
        EXPECT_EQ(use.widthByCid().size(), use.glyphs().size());

        const std::string program = inflated(dataOf(o.fontFile));
        EXPECT_EQ(program, subset.bytes);
        if (c.cff) {
            EXPECT_NE(o.fontFile.find("/Subtype/CIDFontType0C"), std::string::npos);
            EXPECT_EQ(program.substr(0, 1), "\x01");  // a CFF program's major version
        } else {
            EXPECT_NE(o.fontFile.find("/Length1 " + std::to_string(program.size()) + "/"), std::string::npos);
            const auto again = text::CFont::fromBytes(program, 0, "subset");
            for (const char32_t ch : std::u32string(U"Cé0t")) {  // no "f": it is drawn as the "fi" ligature
                EXPECT_EQ(again->glyphFor(ch), font->glyphFor(ch)) << "the glyph's number is kept";
                EXPECT_EQ(again->advance(font->glyphFor(ch)), font->advance(font->glyphFor(ch)));
            }
            EXPECT_EQ(again->glyphFor(U'Z'), 0u);  // not drawn, not kept
        }
        const std::string cmap = inflated(dataOf(o.toUnicode));
        const std::string eAcute = "<" + [&] {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%04X", use.cidOf(e));
            return std::string(hex);
        }() + "> <00E9>\n";
        EXPECT_NE(cmap.find(eAcute), std::string::npos) << cmap;
        EXPECT_EQ(use.unicodeByCid().size(), use.glyphs().size());  // no glyph here stands for nothing
        const text::ShapedLine fi = text::shapeLine(*font, std::string_view("fi"));
        if (fi.glyphs.size() == 1) {
            EXPECT_EQ(use.unicodeByCid().at(use.cidOf(fi.glyphs[0].glyph)), U"fi") << "a ligature reads as its letters";
        }
    }
}

// The font's objects as an encrypted output writes them: each stream's data
// encrypted with its object's key and its /Length the stored length; the
// strings of the descendant's dictionary encrypted too.
TEST(TextResources, EncryptedOutputSealsTheFontObjects)
{
    TESSARO_NEED_FONT(test::kDejaVuSans);
    const auto font = text::CFont::open(test::kDejaVuSans);
    CFontUse use(*font);
    withText(use, {"Sealed \u0394"});
    const EmbeddedFontObjects o = makeEmbeddedFontObjects(use, use.makeSubset(), "ABCDEF", kNumbers);

    CPdfCrypt::Settings settings;
    settings.fileKey = std::string("0123456789abcdef");
    settings.version = 4;
    settings.revision = 4;
    settings.streams = StreamCipher::aes;
    settings.strings = StreamCipher::aes;
    const auto crypt = std::make_shared<const CPdfCrypt>(settings);
    const XrefTable entries;
    CStampSeed seed = CStampSeed::system();  // the IVs; a reproducible seed is no matter here
    const COutputEncryptor encryptor(crypt, entries, seed);
    for (const auto& [number, text] : {std::pair{kNumbers.fontFile, o.fontFile}, std::pair{kNumbers.toUnicode, o.toUnicode}}) {
        const std::string sealed = encryptor.sealNew(number, text);
        const std::string data = dataOf(sealed);
        EXPECT_NE(data, dataOf(text));
        EXPECT_EQ(crypt->decryptString(number, 0, data), dataOf(text)) << number;
    }
    const std::string sealed = encryptor.sealNew(kNumbers.cidFont, o.cidFont);
    EXPECT_EQ(sealed.find("(Adobe)"), std::string::npos);
    std::smatch registry;
    ASSERT_TRUE(std::regex_search(sealed, registry, std::regex("/Registry<([0-9A-F]+)>")));
    const std::string hex = registry[1].str();
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    EXPECT_EQ(crypt->decryptString(kNumbers.cidFont, 0, bytes), "Adobe");
}
