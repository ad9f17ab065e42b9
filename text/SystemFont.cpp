#include "text/SystemFont.h"

#include "platform/SystemFonts.h"
#include "text/TextError.h"
#include "text/Unicode.h"

#include <optional>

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

// The first installed font that shows every one of the characters.
std::optional<SystemFont> firstShowing(std::u32string_view wanted)
{
    for (const platform::InstalledFont& installed : platform::fontsFor(wanted)) {
        std::unique_ptr<CFont> font = tryOpen(installed);
        if (font && font->missingCharacters(wanted).empty()) return SystemFont{std::move(font), describe(installed)};
    }
    return std::nullopt;
}

// Characters looked for one by one when no font shows them all: each look
// loads the system's font list again, so a long text is told by its first ones.
constexpr size_t kMaxCharactersSought = 32;

} // namespace

SystemFont defaultFontFor(std::u32string_view text)
{
    std::u32string wanted;
    for (const char32_t c : text) {
        if (!needsNoGlyph(c) && wanted.find(c) == std::u32string::npos) wanted += c;
    }
    if (std::optional<SystemFont> found = firstShowing(wanted)) return std::move(*found);
    std::u32string lacking;
    for (size_t i = 0; i < wanted.size() && i < kMaxCharactersSought; ++i) {
        if (!firstShowing(wanted.substr(i, 1))) lacking += wanted[i];
    }
    if (lacking.empty()) {
        throw CTextError("No installed font shows all of " + describeCharacters(wanted), CTextError::Kind::noFont);
    }
    throw CTextError("No installed font shows " + describeCharacters(lacking), CTextError::Kind::noFont);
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
