#pragma once

// The name a staged output is written under until it is complete, beside
// its target: "." + the target's name + ".tessaro-" + random letters, so
// that a leftover tells whose it was. The same on every system, over the
// system's own characters (UTF-8 bytes on POSIX, UTF-16 units on Windows).

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

namespace tessaro::platform {

// The longest name of one folder entry the common file systems take:
// 255 bytes on ext4, XFS, btrfs and tmpfs, 255 UTF-16 units on NTFS.
inline constexpr size_t kMaxNameLength = 255;
// The random letters that end a temporary's name.
inline constexpr size_t kRandomLetters = 10;

namespace staged {

inline bool continuesCharacter(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;  // a UTF-8 continuation byte
}

inline bool continuesCharacter(wchar_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;  // the second half of a UTF-16 pair
}

template <class Char>
std::basic_string<Char> prefix(std::basic_string_view<Char> name)
{
    static constexpr Char kTag[] = {'.', 't', 'e', 's', 's', 'a', 'r', 'o', '-'};
    // A target whose name leaves no room for the rest (236 to 255
    // characters) lends only its beginning, cut where a character starts.
    const size_t room = kMaxNameLength - 1 - std::size(kTag) - kRandomLetters;
    size_t keep = std::min(name.size(), room);
    while (keep > 0 && keep < name.size() && continuesCharacter(name[keep])) --keep;
    std::basic_string<Char> text(1, Char('.'));
    text.append(name.substr(0, keep));
    text.append(std::begin(kTag), std::end(kTag));
    return text;
}

} // namespace staged

// The temporary's name up to its random letters, never longer than
// kMaxNameLength with them.
inline std::string stagedPrefix(std::string_view name)
{
    return staged::prefix(name);
}

inline std::wstring stagedPrefix(std::wstring_view name)
{
    return staged::prefix(name);
}

} // namespace tessaro::platform
