// The one file that includes fontconfig. Each call loads a configuration of
// its own and destroys it: no state stays behind between calls or threads,
// and loading reads fontconfig's caches, a few milliseconds.
#include "platform/SystemFonts.h"

#include <fontconfig/fontconfig.h>

#include <memory>

namespace tessaro::platform {

namespace {

// Fonts handed back to try, best first: the first that shows the text is
// taken, and the rest matter only when fonts fail to load.
constexpr size_t kMaxCandidates = 8;

template <typename T, void (*destroy)(T*)>
struct Destroy {
    void operator()(T* p) const noexcept { destroy(p); }
};
using ConfigPtr = std::unique_ptr<FcConfig, Destroy<FcConfig, FcConfigDestroy>>;
using PatternPtr = std::unique_ptr<FcPattern, Destroy<FcPattern, FcPatternDestroy>>;
using CharSetPtr = std::unique_ptr<FcCharSet, Destroy<FcCharSet, FcCharSetDestroy>>;
using FontSetPtr = std::unique_ptr<FcFontSet, Destroy<FcFontSet, FcFontSetDestroy>>;

std::string stringOf(FcPattern* font, const char* object)
{
    FcChar8* value = nullptr;
    if (FcPatternGetString(font, object, 0, &value) != FcResultMatch || !value) return {};
    return reinterpret_cast<const char*>(value);
}

int integerOf(FcPattern* font, const char* object, int otherwise)
{
    int value = 0;
    return FcPatternGetInteger(font, object, 0, &value) == FcResultMatch ? value : otherwise;
}

// A face HarfBuzz reads and a PDF embeds: TrueType or CFF outlines, the
// face itself rather than a named instance of a variable font.
bool usable(FcPattern* font)
{
    const std::string format = stringOf(font, FC_FONTFORMAT);
    return (format == "TrueType" || format == "CFF") && (integerOf(font, FC_INDEX, 0) >> 16) == 0 &&
           !stringOf(font, FC_FILE).empty();
}

InstalledFont describe(FcPattern* font)
{
    InstalledFont found;
    found.path = stringOf(font, FC_FILE);
    found.index = static_cast<unsigned>(integerOf(font, FC_INDEX, 0) & 0xFFFF);
    found.name = stringOf(font, FC_FULLNAME);
    if (found.name.empty()) found.name = stringOf(font, FC_FAMILY);
    return found;
}

// The installed fonts sorted by how well they match pattern.
FontSetPtr sorted(FcConfig* config, FcPattern* pattern)
{
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    return FontSetPtr(FcFontSort(config, pattern, FcFalse, nullptr, &result));
}

} // namespace

std::vector<InstalledFont> fontsFor(std::u32string_view characters)
{
    std::vector<InstalledFont> fonts;
    const ConfigPtr config(FcInitLoadConfigAndFonts());
    const PatternPtr pattern(FcPatternCreate());
    const CharSetPtr wanted(FcCharSetCreate());
    if (!config || !pattern || !wanted) return fonts;
    for (const char32_t c : characters) FcCharSetAddChar(wanted.get(), c);
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddCharSet(pattern.get(), FC_CHARSET, wanted.get());
    const FontSetPtr set = sorted(config.get(), pattern.get());
    for (int i = 0; set && i < set->nfont && fonts.size() < kMaxCandidates; ++i) {
        FcPattern* font = set->fonts[i];
        FcCharSet* has = nullptr;
        if (!usable(font) || FcPatternGetCharSet(font, FC_CHARSET, 0, &has) != FcResultMatch) continue;
        if (FcCharSetSubtractCount(wanted.get(), has) == 0) fonts.push_back(describe(font));
    }
    return fonts;
}

std::optional<InstalledFont> findFont(const std::string& family, bool bold, bool italic, const char*)
{
    const ConfigPtr config(FcInitLoadConfigAndFonts());
    const PatternPtr pattern(FcPatternCreate());
    if (!config || !pattern) return std::nullopt;
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    const FontSetPtr set = sorted(config.get(), pattern.get());
    for (int i = 0; set && i < set->nfont; ++i) {
        FcPattern* font = set->fonts[i];
        const std::string got = stringOf(font, FC_FAMILY);
        const bool isBold = integerOf(font, FC_WEIGHT, FC_WEIGHT_REGULAR) >= FC_WEIGHT_DEMIBOLD;
        const bool isItalic = integerOf(font, FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN;
        if (usable(font) && FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(got.c_str()),
                                               reinterpret_cast<const FcChar8*>(family.c_str())) == 0 &&
            isBold == bold && isItalic == italic) {
            return describe(font);
        }
    }
    return std::nullopt;
}

} // namespace tessaro::platform
