#pragma once

#include <string>
#include <string_view>

namespace tessaro {

// Numbers and strings as the text stamp's objects and content write them,
// whatever the process's locale.

// A number in plain decimal notation with at most `decimals` decimals,
// trailing zeros and a lone point dropped, never "-0" nor an exponent (PDF
// reads neither). A value that is not finite is written 0, and one beyond
// kMaxPdfNumber is clamped to it: no coordinate of a stamp comes near, and
// readers refuse larger reals.
inline constexpr double kMaxPdfNumber = 1.0e9;
std::string pdfNumber(double value, int decimals = 4);

// The bytes as a PDF hex string, "<48656C6C6F>", upper-case digits.
std::string hexString(std::string_view bytes);

} // namespace tessaro
