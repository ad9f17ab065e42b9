#include "stamp/PdfNumber.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace tessaro {

namespace {

// Decimals past this are below what a double holds for stamp-sized values.
constexpr int kMaxDecimals = 9;

} // namespace

std::string pdfNumber(double value, int decimals)
{
    if (!std::isfinite(value)) value = 0.0;
    value = std::clamp(value, -kMaxPdfNumber, kMaxPdfNumber);
    decimals = std::clamp(decimals, 0, kMaxDecimals);
    // Ten digits before the point, a sign, the point and the decimals.
    std::array<char, 32> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
    std::string out(text.data(), result.ptr);
    if (out.find('.') != std::string::npos) {
        while (out.back() == '0') out.pop_back();
        if (out.back() == '.') out.pop_back();
    }
    return out == "-0" ? "0" : out;
}

std::string hexString(std::string_view bytes)
{
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2 + 2);
    out += '<';
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    out += '>';
    return out;
}

} // namespace tessaro
