#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaro {

// A text stamp's colour, each component from 0 to 1, as the content's
// "rg" and "RG" operators take it.
struct RgbColor {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;

    // "1 0 0 rg": the fill colour; "1 0 0 RG": the stroking colour.
    std::string fillOperator() const;
    std::string strokeOperator() const;
};

// A colour as a user writes it: "#RRGGBB" (hexadecimal digits in either
// case) or one of the basic names in any case: black, white, red, green,
// blue, yellow, cyan, magenta, orange, purple, brown, pink, gray or grey,
// silver, maroon, navy, olive, teal, lime, aqua, fuchsia (CSS's values, so
// "green" is #008000 as the web has it). Nothing, and error set, otherwise.
std::optional<RgbColor> readColor(std::string_view text, std::string& error);

} // namespace tessaro
