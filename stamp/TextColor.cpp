/*
 * Turns a colour written by a user into three components from 0 to 1, and those into PDF colour
 * operators. A "#RRGGBB" text and a named colour both become a packed 24-bit number first, so a
 * single conversion serves the two forms.
 */
#include "stamp/TextColor.h"

#include "stamp/PdfNumber.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace tessaro {

namespace {

struct NamedColor {
    const char* name;
    uint32_t rgb;
};

// Names must be in lower case, since readColor lowers the user's text before it compares.
constexpr std::array<NamedColor, 22> kNamedColors = {{
    {"black", 0x000000}, {"white", 0xFFFFFF}, {"red", 0xFF0000},    {"green", 0x008000}, {"blue", 0x0000FF},
    {"yellow", 0xFFFF00}, {"cyan", 0x00FFFF}, {"magenta", 0xFF00FF}, {"orange", 0xFFA500}, {"purple", 0x800080},
    {"brown", 0xA52A2A}, {"pink", 0xFFC0CB},  {"gray", 0x808080},    {"grey", 0x808080},  {"silver", 0xC0C0C0},
    {"maroon", 0x800000}, {"navy", 0x000080}, {"olive", 0x808000},   {"teal", 0x008080},  {"lime", 0x00FF00},
    {"aqua", 0x00FFFF},  {"fuchsia", 0xFF00FF},
}};
// Digits enough that every 8-bit component comes back as it was.
constexpr int kComponentDecimals = 4;

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The top byte of the 24 bits is red: 0xFFA500 gives 255/255, 165/255 and 0/255, that is 1, about
// 0.647 and 0.
RgbColor fromRgb(uint32_t rgb)
{
    return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
}

// Changes ASCII letters alone, whatever the locale; other bytes pass through.
std::string lowered(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

std::string components(const RgbColor& c)
{
    return pdfNumber(c.red, kComponentDecimals) + " " + pdfNumber(c.green, kComponentDecimals) + " "
        + pdfNumber(c.blue, kComponentDecimals);
}

} // namespace

std::string RgbColor::fillOperator() const { return components(*this) + " rg"; }
std::string RgbColor::strokeOperator() const { return components(*this) + " RG"; }

std::optional<RgbColor> readColor(std::string_view text, std::string& error)
{
    if (text.size() == 7 && text[0] == '#') {
        uint32_t rgb = 0;
        bool hex = true;
        for (size_t i = 1; i < text.size(); ++i) {
            const int v = hexValue(text[i]);
            hex = hex && v >= 0;
            // A bad digit counts as 0 here, because -1 cast to unsigned would set every bit. The
            // number is then dropped, as hex is false, and the text goes on to the name search and
            // its error.
            rgb = (rgb << 4) | static_cast<uint32_t>(std::max(v, 0));
        }
        if (hex) return fromRgb(rgb);
    }
    const std::string name = lowered(text);
    for (const NamedColor& named : kNamedColors) {
        if (name == named.name) return fromRgb(named.rgb);
    }
    error = "bad colour '" + std::string(text) + "': write #RRGGBB or a name such as black, gray, red, blue or orange";
    return std::nullopt;
}

} // namespace tessaro
