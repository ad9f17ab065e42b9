#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tessaro {

// Index of the last byte of the first occurrence of pattern lying wholly in
// text[start, end), or nothing.
std::optional<size_t> findBytes(std::string_view text, size_t start, size_t end, std::string_view pattern);

struct KeyValue {
    int32_t value = 0;       // the number after the key; 0 when the key is absent
    bool isReference = false; // the number is followed by " 0 R"
};

// The first run of decimal digits after the first occurrence of key, as bytes
// anywhere in text. Values beyond 32 bits are clamped.
KeyValue findKeyValue(std::string_view text, std::string_view key);

} // namespace tessaro
