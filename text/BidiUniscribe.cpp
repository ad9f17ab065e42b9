// The one file that includes Uniscribe (usp10.h): the line's levels and
// order on Windows, from the system's own bidirectional algorithm.
// Uniscribe works in UTF-16; the levels come back per code point.
#include "text/BidiLevels.h"

#include <windows.h>
#include <usp10.h>

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_set>

namespace tessaro::text {

namespace {

// The embedding that holds the line (see unitLevels), and the isolates
// inside which no first strong character is looked for.
constexpr wchar_t kLeftToRightEmbedding = 0x202A;
constexpr wchar_t kRightToLeftEmbedding = 0x202B;
constexpr wchar_t kPopDirectionalFormatting = 0x202C;
constexpr char32_t kLeftToRightIsolate = 0x2066;
constexpr char32_t kRightToLeftIsolate = 0x2067;
constexpr char32_t kFirstStrongIsolate = 0x2068;
constexpr char32_t kPopDirectionalIsolate = 0x2069;
// A strong right-to-left letter (HEBREW LETTER ALEF), beside which a
// number and a left-to-right letter part ways.
constexpr wchar_t kAlef = 0x05D0;
// The embedding's two characters around the line.
constexpr size_t kEmbeddingUnits = 2;
static_assert(2 * kLongestLine + 1 + kEmbeddingUnits <= static_cast<size_t>(std::numeric_limits<int>::max()));

bool odd(unsigned level) noexcept { return (level & 1) != 0; }

struct Utf16Line {
    std::wstring units;
    // The index in units of each code point's first unit, and one past the
    // last unit at the end.
    std::vector<size_t> firstUnit;

    std::wstring_view codePoint(size_t i) const
    {
        return std::wstring_view(units).substr(firstUnit[i], firstUnit[i + 1] - firstUnit[i]);
    }
};

Utf16Line toUtf16(std::u32string_view line)
{
    Utf16Line out;
    out.units.reserve(line.size());
    out.firstUnit.reserve(line.size() + 1);
    for (const char32_t c : line) {
        out.firstUnit.push_back(out.units.size());
        if (c < 0x10000) {
            out.units += static_cast<wchar_t>(c);
        } else {
            out.units += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            out.units += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    out.firstUnit.push_back(out.units.size());
    return out;
}

// The level of each unit of text, laid out as a paragraph of the given
// direction. The text goes inside an embedding of that direction (LRE or
// RLE, then PDF), which raises every level by two and changes nothing else
// the algorithm decides, trailing whitespace included (it falls back to
// the paragraph's level, below the embedding's). Without it Uniscribe
// gives digits at the paragraph's level 0 the level 2, so that digits
// right after a Latin word and before an Arabic one are drawn past the
// Arabic, and a mark at the start of a right-to-left line an even level.
std::vector<uint8_t> unitLevels(std::wstring_view text, bool rightToLeft)
{
    std::wstring embedded;
    embedded.reserve(text.size() + kEmbeddingUnits);
    embedded += rightToLeft ? kRightToLeftEmbedding : kLeftToRightEmbedding;
    embedded += text;
    embedded += kPopDirectionalFormatting;
    // At most one item a unit, and the closing one that marks the end.
    std::vector<SCRIPT_ITEM> items(embedded.size() + 1);
    SCRIPT_CONTROL control{};
    SCRIPT_STATE state{};
    state.uBidiLevel = rightToLeft ? 1 : 0;
    int count = 0;
    const HRESULT result = ScriptItemize(embedded.data(), static_cast<int>(embedded.size()),
                                         static_cast<int>(items.size()), &control, &state, items.data(), &count);
    if (result == E_OUTOFMEMORY) throw layoutFailed("out of memory");
    if (FAILED(result) || count < 1 || static_cast<size_t>(count) >= items.size()) {
        throw layoutFailed("Uniscribe could not itemize it");
    }
    // Item i covers the units from its iCharPos to the next one's; the
    // embedding's own two units are left out.
    std::vector<uint8_t> levels(text.size(), state.uBidiLevel);
    for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
        const auto from = static_cast<size_t>(std::clamp(items[i].iCharPos, 1, static_cast<int>(text.size()) + 1));
        const auto to = static_cast<size_t>(std::clamp(items[i + 1].iCharPos, 1, static_cast<int>(text.size()) + 1));
        for (size_t u = from; u < to; ++u) levels[u - 1] = static_cast<uint8_t>(items[i].a.s.uBidiLevel);
    }
    return levels;
}

enum class Strong { none, leftToRight, rightToLeft };

// The strong direction of one character (its UTF-16 units), by how
// Uniscribe levels it, so that the line's direction and its levels come
// from one judgement (GetStringTypeW would name the types of single
// units, none beyond the Basic Multilingual Plane). In a right-to-left
// embedding only left-to-right letters and numbers rise to an even level;
// in a left-to-right one only right-to-left letters take an odd level;
// after an alef a number rises above the alef, a left-to-right letter
// falls to the embedding's level, below it.
Strong strongDirection(std::wstring_view character)
{
    if (odd(unitLevels(character, true)[0])) {
        return odd(unitLevels(character, false)[0]) ? Strong::rightToLeft : Strong::none;
    }
    const std::wstring afterAlef = kAlef + std::wstring(character);
    const std::vector<uint8_t> levels = unitLevels(afterAlef, false);
    return levels[1] < levels[0] ? Strong::leftToRight : Strong::none;
}

// The line's direction from its first strong character, those between an
// isolate initiator and its matching PDI (or the line's end) skipped. Each
// character is asked about once: a long line of digits and spaces costs a
// few calls, not two a character.
bool firstStrongIsRightToLeft(std::u32string_view line, const Utf16Line& utf16)
{
    std::unordered_set<char32_t> notStrong;
    size_t openIsolates = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        const char32_t c = line[i];
        if (c == kLeftToRightIsolate || c == kRightToLeftIsolate || c == kFirstStrongIsolate) {
            ++openIsolates;
        } else if (c == kPopDirectionalIsolate) {
            if (openIsolates > 0) --openIsolates;
        } else if (openIsolates == 0 && !notStrong.contains(c)) {
            const Strong strong = strongDirection(utf16.codePoint(i));
            if (strong != Strong::none) return strong == Strong::rightToLeft;
            notStrong.insert(c);
        }
    }
    return false;
}

} // namespace

LineLevels resolveLevels(std::u32string_view line)
{
    const Utf16Line utf16 = toUtf16(line);
    LineLevels out;
    out.rightToLeft = firstStrongIsRightToLeft(line, utf16);
    const std::vector<uint8_t> units = unitLevels(utf16.units, out.rightToLeft);
    // A code point's level is its first unit's (Uniscribe keeps the two
    // units of a pair together).
    out.levels.reserve(line.size());
    for (size_t i = 0; i < line.size(); ++i) out.levels.push_back(units[utf16.firstUnit[i]]);
    // ScriptLayout reorders runs by their levels: with one run a code point
    // it gives the order of the code points.
    std::vector<int> visualToLogical(line.size());
    std::vector<int> logicalToVisual(line.size());
    if (FAILED(ScriptLayout(static_cast<int>(line.size()), out.levels.data(), visualToLogical.data(),
                            logicalToVisual.data()))) {
        throw layoutFailed("Uniscribe could not order it");
    }
    out.visualToLogical.reserve(line.size());
    for (const int logical : visualToLogical) {
        // Bidi.cpp checks that the order names each code point once.
        out.visualToLogical.push_back(logical < 0 ? line.size() : static_cast<size_t>(logical));
    }
    return out;
}

} // namespace tessaro::text
