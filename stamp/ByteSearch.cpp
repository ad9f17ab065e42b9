/*
 * Searches raw bytes without tokenizing: findKeyValue uses findBytes to get past a key, then reads
 * the digits after it.
 */
#include "stamp/ByteSearch.h"

#include <algorithm>
#include <limits>

namespace tessaro {

std::optional<size_t> findBytes(std::string_view text, size_t start, size_t end, std::string_view pattern)
{
    end = std::min(end, text.size());
    // Ruling out start >= end first keeps the unsigned subtraction from wrapping.
    if (pattern.empty() || start >= end || end - start < pattern.size()) return std::nullopt;
    const size_t at = text.substr(start, end - start).find(pattern);
    if (at == std::string_view::npos) return std::nullopt;
    // With "ab/Size" and "/Size", at is 2 and the result 6, the "e".
    return start + at + pattern.size() - 1;
}

KeyValue findKeyValue(std::string_view text, std::string_view key)
{
    KeyValue result;
    const std::optional<size_t> keyEnd = findBytes(text, 0, text.size(), key);
    if (!keyEnd) return result;
    size_t i = *keyEnd + 1;
    while (i < text.size() && (text[i] < '0' || text[i] > '9')) ++i;
    if (i == text.size()) return result;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Clamping at every digit keeps the 64-bit product from overflowing, however long the run.
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), std::numeric_limits<int32_t>::max());
    }
    result.value = static_cast<int32_t>(value);
    // At the end of text substr gives an empty view, which compares unequal.
    result.isReference = text.substr(i, 4) == " 0 R";
    return result;
}

} // namespace tessaro
