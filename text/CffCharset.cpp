/*
 * Finds out whether the first font of a CFF program is CID-keyed and, if so, lists the CID of each
 * glyph. A bounds-checked reader steps over the header and the name INDEX to the first Top DICT; a
 * walk of that DICT yields the ROS mark and the charset's offset, and the charset is then expanded
 * into one entry a glyph. Each step needs the position the one before it found, so the first
 * failure ends the reading with the result still marked unreadable.
 */
#include "text/CffCharset.h"

namespace tessaro::text {

namespace {

// The two-byte operators of a Top DICT begin with this byte.
constexpr unsigned kEscape = 12;
// Both bytes packed into one number, 12 * 256 + 30 = 3102, which no one-byte operator can equal;
// readTopDict packs what it reads in the same way.
constexpr unsigned kOperatorRos = (kEscape << 8) | 30;
constexpr unsigned kOperatorCharset = 15;
// Operands a DICT operator takes at most (the font matrix's six; ROS's three).
constexpr size_t kMaxOperands = 48;

class CCffReader {
public:
    explicit CCffReader(std::string_view bytes) : m_bytes(bytes) {}

    bool byteAt(size_t pos, uint32_t& value) const
    {
        if (pos >= m_bytes.size()) return false;
        value = static_cast<unsigned char>(m_bytes[pos]);
        return true;
    }
    // A big-endian number of size bytes (1 to 4).
    bool numberAt(size_t pos, size_t size, uint32_t& value) const
    {
        // The position is compared before the subtraction, which would otherwise wrap around; pos
        // + size is never formed, so a huge pos cannot overflow past the check.
        if (size == 0 || size > 4 || pos > m_bytes.size() || size > m_bytes.size() - pos) return false;
        value = 0;
        for (size_t i = 0; i < size; ++i) value = (value << 8) | static_cast<unsigned char>(m_bytes[pos + i]);
        return true;
    }
    // The first entry of the INDEX at pos and where the INDEX ends.
    bool index(size_t pos, size_t& firstStart, size_t& firstEnd, size_t& end) const
    {
        uint32_t count = 0, offSize = 0;
        if (!numberAt(pos, 2, count)) return false;
        if (count == 0) {
            firstStart = firstEnd = end = pos + 2;
            return true;
        }
        if (!byteAt(pos + 2, offSize) || offSize < 1 || offSize > 4) return false;
        const size_t offsets = pos + 3;
        // With pos 4, one entry and one-byte offsets, the offsets lie at 7 and 8 and dataBase is
        // 8, so an offset of 1 means byte 9, the first after them.
        const size_t dataBase = offsets + (size_t{count} + 1) * offSize - 1;  // offsets count from 1
        uint32_t first = 0, second = 0, last = 0;
        if (!numberAt(offsets, offSize, first) || !numberAt(offsets + offSize, offSize, second) ||
            !numberAt(offsets + size_t{count} * offSize, offSize, last)) {
            return false;
        }
        // These tests give slice its precondition, start <= end <= size. With a single entry,
        // second and last are the same offset. Offsets between the second and the last are not
        // looked at.
        if (first == 0 || second < first || last < second || dataBase + last > m_bytes.size()) return false;
        firstStart = dataBase + first;
        firstEnd = dataBase + second;
        end = dataBase + last;
        return true;
    }
    std::string_view slice(size_t start, size_t end) const { return m_bytes.substr(start, end - start); }

private:
    std::string_view m_bytes;
};

// Walks a DICT: for each operator, whether it is ROS and its first operand.
// Reals are skipped (no operator read here takes one).
bool readTopDict(std::string_view dict, bool& hasRos, int64_t& charsetOffset)
{
    // Operands come before their operator, so the walk keeps the count and the latest value until
    // an operator uses them up. For charset, which takes one operand, the latest value is the
    // offset.
    size_t operands = 0;
    int64_t last = 0;
    for (size_t i = 0; i < dict.size();) {
        const auto b0 = static_cast<unsigned char>(dict[i]);
        // Yields -1 past the end of the DICT, which no byte can equal, so checking the furthest
        // byte of an operand covers the nearer ones too.
        const auto at = [&](size_t k) { return i + k < dict.size() ? static_cast<unsigned char>(dict[i + k]) : -1; };
        if (b0 <= 21) {
            unsigned op = b0;
            if (b0 == kEscape) {
                if (at(1) < 0) return false;
                op = (kEscape << 8) | static_cast<unsigned>(at(1));
                ++i;
            }
            if (op == kOperatorRos) hasRos = true;
            if (op == kOperatorCharset && operands > 0) charsetOffset = last;
            operands = 0;
            ++i;
            continue;
        }
        if (++operands > kMaxOperands) return false;
        if (b0 >= 32 && b0 <= 246) {
            last = b0 - 139;
            i += 1;
        } else if (b0 >= 247 && b0 <= 254) {
            if (at(1) < 0) return false;
            // The two ranges meet the one-byte numbers (-107 to 107) without overlap: 247 0 is
            // 108, 250 255 is 1131, 251 0 is -108 and 254 255 is -1131.
            last = b0 <= 250 ? (b0 - 247) * 256 + at(1) + 108 : -(b0 - 251) * 256 - at(1) - 108;
            i += 2;
        } else if (b0 == 28) {
            if (at(2) < 0) return false;
            last = static_cast<int16_t>((at(1) << 8) | at(2));
            i += 3;
        } else if (b0 == 29) {
            if (at(4) < 0) return false;
            last = static_cast<int32_t>((uint32_t(at(1)) << 24) | (uint32_t(at(2)) << 16) | (uint32_t(at(3)) << 8) | uint32_t(at(4)));
            i += 5;
        } else if (b0 == 30) {
            // A real: nibbles up to one of value 15.
            for (++i; i < dict.size() && (dict[i] & 0x0F) != 0x0F && (dict[i] & 0xF0) != 0xF0; ++i) {}
            // The loop stops on the byte that holds the closing nibble in either half; running off
            // the end means the number was never closed.
            if (i == dict.size()) return false;
            ++i;
            last = 0;
        } else {
            return false;  // reserved bytes
        }
    }
    return true;
}

// The CID of glyphs 1 and up from a charset of format 0, 1 or 2.
bool readCharset(const CCffReader& cff, size_t pos, unsigned glyphCount, std::vector<uint32_t>& cidOf)
{
    uint32_t format = 0;
    if (!cff.byteAt(pos++, format) || format > 2) return false;
    // Glyph 0 is not stored in a charset, so its zero stays and the filling starts at glyph 1.
    cidOf.assign(glyphCount, 0);
    unsigned glyph = 1;
    while (glyph < glyphCount) {
        uint32_t first = 0, left = 0;
        if (format == 0) {
            if (!cff.numberAt(pos, 2, first)) return false;
            cidOf[glyph++] = first;
            pos += 2;
            continue;
        }
        const size_t leftSize = format == 1 ? 1 : 2;
        if (!cff.numberAt(pos, 2, first) || !cff.numberAt(pos + 2, leftSize, left)) return false;
        pos += 2 + leftSize;
        // left counts the glyphs after the first: first 10 and left 2 give CIDs 10, 11 and 12. A
        // range that runs past the last glyph is cut off there, and since each range fills at
        // least one glyph the outer loop ends.
        for (uint32_t k = 0; k <= left && glyph < glyphCount; ++k) cidOf[glyph++] = first + k;
    }
    return true;
}

} // namespace

// An early return may leave cidKeyed set or cidOf partly filled, so readable has to be tested
// before either is used. For a program that is not CID-keyed, cidOf stays empty and the charset is
// not read.
CffCharset readCffCharset(std::string_view bytes, unsigned glyphCount)
{
    CffCharset result;
    const CCffReader cff(bytes);
    uint32_t headerSize = 0;
    size_t nameStart = 0, nameEnd = 0, namesEnd = 0, dictStart = 0, dictEnd = 0, dictsEnd = 0;
    if (!cff.byteAt(2, headerSize) || !cff.index(headerSize, nameStart, nameEnd, namesEnd) ||
        !cff.index(namesEnd, dictStart, dictEnd, dictsEnd) || dictEnd <= dictStart) {
        return result;
    }
    int64_t charsetOffset = 0;
    if (!readTopDict(cff.slice(dictStart, dictEnd), result.cidKeyed, charsetOffset)) return result;
    if (result.cidKeyed) {
        // A CID-keyed program always has a charset of its own (past the header).
        if (charsetOffset <= 2 || static_cast<uint64_t>(charsetOffset) >= bytes.size()) return result;
        if (!readCharset(cff, static_cast<size_t>(charsetOffset), glyphCount, result.cidOf)) return result;
    }
    result.readable = true;
    return result;
}

} // namespace tessaro::text
