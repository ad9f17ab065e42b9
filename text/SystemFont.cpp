#include "text/SystemFont.h"

#include "platform/SystemFonts.h"
#include "text/TextError.h"
#include "text/Unicode.h"

namespace tessaro::text {

namespace {

std::string describe(const platform::InstalledFont& installed)
{
    std::string text = installed.name.empty() ? installed.path : installed.name + " (" + installed.path;
    if (installed.index != 0) text += ":" + std::to_string(installed.index);
    if (!installed.name.empty()) text += ")";
    return text;
}

// The installed font opened, or null when it cannot be (a damaged file is
// passed over: the next candidate may serve).
std::unique_ptr<CFont> tryOpen(const platform::InstalledFont& installed)
{
    const std::string spec = installed.index == 0 ? installed.path : installed.path + ":" + std::to_string(installed.index);
    try {
        return CFont::open(spec);
    } catch (const CTextError&) {
        return nullptr;
    }
}

} // namespace

SystemFont defaultFontFor(std::u32string_view text)
{
    std::u32string wanted;
    for (const char32_t c : text) {
        if (!needsNoGlyph(c) && wanted.find(c) == std::u32string::npos) wanted += c;
    }
    for (const platform::InstalledFont& installed : platform::fontsFor(wanted)) {
        std::unique_ptr<CFont> font = tryOpen(installed);
        if (font && font->missingCharacters(wanted).empty()) return {std::move(font), describe(installed)};
    }
    throw CTextError("No installed font shows " + describeCharacters(wanted), CTextError::Kind::noFont);
}

SystemFont standard14StandIn(Standard14Font font)
{
    const Standard14Substitute substitute = standard14Substitute(font);
    const std::optional<platform::InstalledFont> installed =
        platform::findFont(substitute.family, substitute.bold, substitute.italic, substitute.windowsFile);
    std::unique_ptr<CFont> opened = installed ? tryOpen(*installed) : nullptr;
    if (!opened) {
        throw CTextError(std::string("No installed font stands in for ") + standard14Name(font) + " to be embedded",
                         CTextError::Kind::noFont);
    }
    return {std::move(opened), describe(*installed)};
}

} // namespace tessaro::text
