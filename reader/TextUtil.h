#pragma once

#include <string>
#include <string_view>

namespace tessaro {

// Texts of values and dictionary keys end at the first NUL byte of their source.
inline std::string_view upToNul(std::string_view text)
{
    return text.substr(0, text.find('\0'));
}

// The bytes as hexadecimal digits, two a byte, in upper case: the body of a
// PDF hex string.
inline std::string hexDigits(std::string_view bytes)
{
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

} // namespace tessaro
