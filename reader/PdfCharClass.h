#pragma once

#include <array>
#include <cstdint>

namespace tessaro {

// The three kinds of byte PDF syntax knows, in one table that every scanner
// of PDF text reads: the parser, the raw dictionary scanner, the content
// scanner and the raw object cutter then see the same tokens by
// construction. A table lookup, not the C library's locale-dependent
// classes.
enum class PdfCharClass : uint8_t { regular, white, delimiter };

namespace detail {

constexpr std::array<PdfCharClass, 256> makePdfCharClasses()
{
    std::array<PdfCharClass, 256> classes{};
    for (const unsigned char c : {0x00, 0x09, 0x0A, 0x0C, 0x0D, 0x20}) classes[c] = PdfCharClass::white;
    for (const unsigned char c : {'%', '(', ')', '/', '<', '>', '[', ']', '{', '}'}) classes[c] = PdfCharClass::delimiter;
    return classes;
}

inline constexpr std::array<PdfCharClass, 256> kPdfCharClasses = makePdfCharClasses();

} // namespace detail

constexpr PdfCharClass pdfCharClass(unsigned char c) noexcept
{
    return detail::kPdfCharClasses[c];
}
constexpr bool isPdfWhite(unsigned char c) noexcept
{
    return pdfCharClass(c) == PdfCharClass::white;
}
constexpr bool isPdfDelimiter(unsigned char c) noexcept
{
    return pdfCharClass(c) == PdfCharClass::delimiter;
}
constexpr bool isPdfRegular(unsigned char c) noexcept
{
    return pdfCharClass(c) == PdfCharClass::regular;
}
// The same for bytes held as char, as texts hold them.
constexpr bool isPdfWhite(char c) noexcept
{
    return isPdfWhite(static_cast<unsigned char>(c));
}
constexpr bool isPdfDelimiter(char c) noexcept
{
    return isPdfDelimiter(static_cast<unsigned char>(c));
}
constexpr bool isPdfRegular(char c) noexcept
{
    return isPdfRegular(static_cast<unsigned char>(c));
}
// The same for bytes read one at a time, which come as 0..255 or as a
// negative end marker that is of no class.
constexpr bool isPdfWhite(int c) noexcept
{
    return c >= 0 && c <= 0xFF && isPdfWhite(static_cast<unsigned char>(c));
}
constexpr bool isPdfRegular(int c) noexcept
{
    return c >= 0 && c <= 0xFF && isPdfRegular(static_cast<unsigned char>(c));
}

// Decimal digits, as numbers, object numbers and offsets are written.
constexpr bool isPdfDigit(int c) noexcept
{
    return c >= '0' && c <= '9';
}
// A hexadecimal digit's value (either case), or -1 for any other byte: hex
// strings, name escapes and the ASCIIHex filter read digits so.
constexpr int hexValue(int c) noexcept
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace tessaro
