#pragma once

#include <string_view>

namespace tessaro {

// Texts of values and dictionary keys end at the first NUL byte of their source.
inline std::string_view upToNul(std::string_view text)
{
    return text.substr(0, text.find('\0'));
}

} // namespace tessaro
