#pragma once

// Encoders for the text and run-length filters, written from the filters'
// definitions, so fixtures can hold data of any length encoded as a writer
// would encode it. (Flate is tessaro::test::deflate in PdfBuilder.h.)

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace tessaro::test {

// ASCIIHexDecode data: two upper-case digits a byte, a line break every 32
// bytes, and '>'.
inline std::string asciiHex(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
        if (i % 32 == 31) out += '\n';
    }
    return out + ">";
}

// ASCII85Decode data, 'z' for four zero bytes, ending "~>".
inline std::string ascii85(std::string_view bytes)
{
    std::string out;
    for (size_t at = 0; at < bytes.size(); at += 4) {
        const size_t n = std::min<size_t>(4, bytes.size() - at);
        uint32_t value = 0;
        for (size_t i = 0; i < 4; ++i) {
            value = value << 8 | (i < n ? static_cast<unsigned char>(bytes[at + i]) : 0u);
        }
        if (n == 4 && value == 0) {
            out += 'z';
            continue;
        }
        char group[5];
        for (int i = 4; i >= 0; --i) {
            group[i] = static_cast<char>('!' + value % 85);
            value /= 85;
        }
        out.append(group, n + 1);
    }
    return out + "~>";
}

// RunLengthDecode data: runs of three or more equal bytes repeated, the rest
// copied, each piece at most 128 bytes; the end-of-data byte 128 last.
inline std::string runLength(std::string_view bytes)
{
    std::string out;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t run = 1;
        while (at + run < bytes.size() && run < 128 && bytes[at + run] == bytes[at]) ++run;
        if (run >= 3) {
            out += static_cast<char>(257 - run);
            out += bytes[at];
            at += run;
            continue;
        }
        size_t literal = 0;
        while (at + literal < bytes.size() && literal < 128) {
            if (at + literal + 2 < bytes.size() && bytes[at + literal] == bytes[at + literal + 1]
                && bytes[at + literal] == bytes[at + literal + 2]) {
                break;
            }
            ++literal;
        }
        out += static_cast<char>(literal - 1);
        out.append(bytes.substr(at, literal));
        at += literal;
    }
    return out + '\x80';
}

// LZWDecode data: a clear code first, codes of 9 to 12 bits, a clear code
// whenever the table fills, and the end code. earlyChange as /EarlyChange.
inline std::string lzw(std::string_view bytes, bool earlyChange = true)
{
    std::string out;
    uint32_t bits = 0;
    int bitCount = 0;
    int width = 9;
    auto emit = [&](int code) {
        bits = bits << width | static_cast<uint32_t>(code);
        bitCount += width;
        while (bitCount >= 8) {
            bitCount -= 8;
            out += static_cast<char>((bits >> bitCount) & 0xFF);
        }
    };
    std::map<std::string, int> table;
    int next = 258;
    auto reset = [&] {
        table.clear();
        for (int i = 0; i < 256; ++i) table[std::string(1, static_cast<char>(i))] = i;
        next = 258;
    };
    reset();
    emit(256);
    width = 9;
    std::string w;
    for (const char c : bytes) {
        if (table.count(w + c)) {
            w += c;
            continue;
        }
        emit(table[w]);
        table[w + c] = next++;
        // The decoder makes each entry one code later than this encoder, and
        // widens its codes when its next entry reaches the width's limit.
        if (next + (earlyChange ? 1 : 0) > (1 << width) && width < 12) ++width;
        if (next == 4096 - (earlyChange ? 1 : 0)) {
            emit(256);
            reset();
            width = 9;
        }
        w = std::string(1, c);
    }
    if (!w.empty()) emit(table[w]);
    // The end code is read after the entry for the last code is made.
    if (!w.empty() && next + 1 + (earlyChange ? 1 : 0) > (1 << width) && width < 12) ++width;
    emit(257);
    if (bitCount > 0) out += static_cast<char>((bits << (8 - bitCount)) & 0xFF);
    return out;
}

} // namespace tessaro::test
