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

} // namespace tessaro
