// Fonts from files: what a descriptor needs, read from real fonts of
// Debian's packages; collections by index; missing, damaged and
// unsupported files refused with messages that name them.
#include "platform/FileSystem.h"
#include "tests/text/TextFonts.h"
#include "text/Font.h"
#include "text/TextError.h"

#include <gtest/gtest.h>

using namespace tessaro;
using namespace tessaro::text;

namespace {

CTextError openError(const std::string& spec)
{
    try {
        CFont::open(spec);
    } catch (const CTextError& e) {
        return e;
    }
    ADD_FAILURE() << "opened " << spec;
    return CTextError("", CTextError::Kind::internal);
}

} // namespace

TEST(Font, DescriptorValuesOfRealFonts)
{
    struct Case {
        const char* path;
        const char* postScriptName;
        Outlines outlines;
        bool fixedPitch, serif, italic;
    };
    const Case cases[] = {
        {test::kDejaVuSans, "DejaVuSans", Outlines::trueType, false, false, false},
        {test::kDejaVuSerif, "DejaVuSerif", Outlines::trueType, false, true, false},
        {test::kDejaVuMono, "DejaVuSansMono", Outlines::trueType, true, false, false},
        {test::kDejaVuOblique, "DejaVuSans-Oblique", Outlines::trueType, false, false, true},
        {test::kNimbusSans, "NimbusSans-Regular", Outlines::cff, false, false, false},
    };
    for (const Case& c : cases) {
        if (!test::absentFont(c.path).empty()) continue;
        SCOPED_TRACE(c.path);
        const auto font = CFont::open(c.path);
        const FontMetrics& m = font->metrics();
        EXPECT_EQ(m.postScriptName, c.postScriptName);
        EXPECT_EQ(m.outlines, c.outlines);
        EXPECT_EQ(m.fixedPitch, c.fixedPitch);
        EXPECT_EQ(m.serif, c.serif);
        EXPECT_EQ(m.italic, c.italic);
        EXPECT_EQ(m.italicAngle < 0, c.italic);
        EXPECT_FALSE(m.symbolic);
        // The descriptor's flags: FixedPitch 1, Serif 2, Nonsymbolic 32, Italic 64.
        EXPECT_EQ(m.descriptorFlags(), (c.fixedPitch ? 1u : 0u) | (c.serif ? 2u : 0u) | 32u | (c.italic ? 64u : 0u));
        EXPECT_GT(m.ascender, m.capHeight);
        EXPECT_GT(m.capHeight, m.xHeight);
        EXPECT_GT(m.xHeight, 0);
        EXPECT_LT(m.descender, 0);
        EXPECT_LE(m.bbox.yMin, m.descender);
        EXPECT_GE(m.bbox.yMax, m.capHeight);
        EXPECT_GT(m.stemV, 50);
        EXPECT_NE(font->glyphFor(U'A'), 0u);
        EXPECT_GT(font->advance(font->glyphFor(U'W')), font->advance(font->glyphFor(U'i')) * (c.fixedPitch ? 0 : 1));
    }
    if (test::absentFont(test::kDejaVuSans).empty()) {
        // DejaVu Sans as its tables state it: the ascender and descender of
        // 'hhea' (its OS/2 table does not ask for its typographic ones), the
        // box of 'head'.
        const auto sans = CFont::open(test::kDejaVuSans);
        EXPECT_EQ(sans->metrics().unitsPerEm, 2048u);
        EXPECT_EQ(sans->metrics().ascender, 1901);
        EXPECT_EQ(sans->metrics().descender, -483);
        EXPECT_EQ(sans->metrics().bbox.xMin, -2090);
        EXPECT_EQ(sans->metrics().bbox.yMin, -948);
        EXPECT_EQ(sans->metrics().familyName, "DejaVu Sans");
    }
}

// "FILE:INDEX" picks a face of a collection; an index past its end, and a
// plain font's index other than 0, are refused naming the file.
TEST(Font, CollectionsByIndex)
{
    TESSARO_NEED_FONT(test::kMicroHei);
    const auto first = CFont::open(test::kMicroHei);
    const auto second = CFont::open(std::string(test::kMicroHei) + ":1");
    EXPECT_EQ(first->faceIndex(), 0u);
    EXPECT_EQ(second->faceIndex(), 1u);
    EXPECT_EQ(second->path(), test::kMicroHei);
    EXPECT_NE(first->metrics().familyName, second->metrics().familyName);
    EXPECT_NE(first->glyphFor(U'\u4E2D'), 0u);

    const CTextError past = openError(std::string(test::kMicroHei) + ":2");
    EXPECT_EQ(past.kind(), CTextError::Kind::damagedFont);
    EXPECT_EQ(past.message(), std::string("Font file '") + test::kMicroHei +
                                  "' holds 2 fonts: there is no font 2 (they count from 0)");
    EXPECT_EQ(past.path(), test::kMicroHei);
}

TEST(Font, MissingDamagedAndUnsupportedFilesAreRefused)
{
    test::TempDir dir;
    const std::string missing = dir.file("none.ttf");
    const CTextError absent = openError(missing);
    EXPECT_EQ(absent.kind(), CTextError::Kind::unreadableFont);
    // The system's words for why ("No such file or directory" here).
    EXPECT_EQ(absent.message(), "Font file '" + missing + "' cannot be read: " + platform::whyUnreadable(missing));
    EXPECT_NE(platform::whyUnreadable(missing), "");
    EXPECT_EQ(absent.path(), missing);

    EXPECT_EQ(openError(dir.path().string()).kind(), CTextError::Kind::unreadableFont);  // a folder

    struct Case {
        const char* name;
        std::string bytes;
        CTextError::Kind kind;
        const char* why;
    };
    std::vector<Case> cases = {
        {"empty.ttf", "", CTextError::Kind::damagedFont, "is not a font (TrueType, OpenType or a collection)"},
        {"text.ttf", "This is not a font at all, only some words.", CTextError::Kind::damagedFont,
         "is not a font (TrueType, OpenType or a collection)"},
        // A TrueType header naming tables that are not there.
        {"header.ttf", std::string("\0\1\0\0\0\4\0\100\0\2\0\0", 12), CTextError::Kind::damagedFont,
         "is not a font (TrueType, OpenType or a collection)"},
    };
    if (test::absentFont(test::kDejaVuSans).empty()) {
        const std::string sans = test::readFile(test::kDejaVuSans);
        // Cut short: the table directory points past the end of the file.
        cases.push_back({"cut.ttf", sans.substr(0, 2000), CTextError::Kind::damagedFont,
                         "is damaged: it has no glyphs or no 'head' table"});
    }
    for (const Case& c : cases) {
        const std::string path = dir.write(c.name, c.bytes);
        const CTextError e = openError(path);
        EXPECT_EQ(e.kind(), c.kind) << c.name;
        EXPECT_EQ(e.message(), "Font file '" + path + "' " + c.why) << c.name;
    }
}
