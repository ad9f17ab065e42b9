// makeBlockJpeg: a JPEG whose 8x8 blocks are each of one colour needs no
// transform: every block is its DC coefficient alone, so the file is the
// markers, standard Huffman tables and one short code per block. Readers
// decode it like libjpeg's.

#include "tests/support/TestSupport.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tessaro::test {

namespace {

// The DC table of the JPEG standard's luminance example (Annex K.3): code
// lengths 1 to 16 and the categories 0 to 11 in code order.
constexpr std::array<uint8_t, 16> kDcLengths = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
constexpr std::array<uint8_t, 12> kDcSymbols = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
// One AC symbol is enough: end of block (0x00), coded as the single bit 0.
constexpr std::array<uint8_t, 16> kAcLengths = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

class BitWriter {
public:
    explicit BitWriter(std::string& out) : m_out(out) {}
    void put(uint32_t bits, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            m_byte = static_cast<uint8_t>((m_byte << 1) | ((bits >> i) & 1));
            if (++m_filled == 8) emit();
        }
    }
    // Pads the last byte with one bits, as the standard asks.
    void finish()
    {
        while (m_filled != 0) put(1, 1);
    }

private:
    void emit()
    {
        m_out += static_cast<char>(m_byte);
        if (m_byte == 0xFF) m_out += '\0';  // byte stuffing
        m_byte = 0;
        m_filled = 0;
    }
    std::string& m_out;
    uint8_t m_byte = 0;
    int m_filled = 0;
};

void marker(std::string& out, uint8_t code, const std::vector<uint8_t>& body)
{
    out += '\xFF';
    out += static_cast<char>(code);
    const size_t length = body.size() + 2;
    out += static_cast<char>(length >> 8);
    out += static_cast<char>(length & 0xFF);
    out.append(body.begin(), body.end());
}

// Canonical Huffman codes from the code lengths, as decoders rebuild them.
std::array<std::pair<uint32_t, int>, 12> dcCodes()
{
    std::array<std::pair<uint32_t, int>, 12> codes{};
    uint32_t code = 0;
    size_t k = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < kDcLengths[static_cast<size_t>(length - 1)]; ++i) codes[kDcSymbols[k++]] = {code++, length};
        code <<= 1;
    }
    return codes;
}

// The colour as stored: RGB becomes YCbCr (JFIF), gray and CMYK stay.
std::vector<int> storedSamples(int components, const std::vector<uint8_t>& colour)
{
    if (components != 3) return std::vector<int>(colour.begin(), colour.begin() + components);
    const double r = colour[0], g = colour[1], b = colour[2];
    return {static_cast<int>(0.299 * r + 0.587 * g + 0.114 * b + 0.5),
            static_cast<int>(-0.168736 * r - 0.331264 * g + 0.5 * b + 128.5),
            static_cast<int>(0.5 * r - 0.418688 * g - 0.081312 * b + 128.5)};
}

} // namespace

std::string makeBlockJpeg(int width, int height, int components, const BlockColour& colourOf)
{
    std::string out = "\xFF\xD8";
    if (components == 4) {
        // Adobe marker, transform 0: the samples are CMYK as given.
        marker(out, 0xEE, {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 0});
    } else {
        marker(out, 0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
    }
    std::vector<uint8_t> quant = {0};  // table 0, 8-bit, every step 1
    quant.resize(65, 1);
    marker(out, 0xDB, quant);
    std::vector<uint8_t> frame = {8, static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height),
                                  static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width),
                                  static_cast<uint8_t>(components)};
    for (int c = 0; c < components; ++c) frame.insert(frame.end(), {static_cast<uint8_t>(c + 1), 0x11, 0});
    marker(out, 0xC0, frame);
    std::vector<uint8_t> tables = {0x00};
    tables.insert(tables.end(), kDcLengths.begin(), kDcLengths.end());
    tables.insert(tables.end(), kDcSymbols.begin(), kDcSymbols.end());
    tables.push_back(0x10);
    tables.insert(tables.end(), kAcLengths.begin(), kAcLengths.end());
    tables.push_back(0x00);
    marker(out, 0xC4, tables);
    std::vector<uint8_t> scan = {static_cast<uint8_t>(components)};
    for (int c = 0; c < components; ++c) scan.insert(scan.end(), {static_cast<uint8_t>(c + 1), 0x00});
    scan.insert(scan.end(), {0, 63, 0});
    marker(out, 0xDA, scan);

    const auto codes = dcCodes();
    BitWriter bits(out);
    std::vector<int> previous(static_cast<size_t>(components), 0);
    for (int by = 0; by < (height + 7) / 8; ++by) {
        for (int bx = 0; bx < (width + 7) / 8; ++bx) {
            const std::vector<int> samples = storedSamples(components, colourOf(bx, by));
            for (int c = 0; c < components; ++c) {
                // The DC coefficient of a flat block is 8 times its level-shifted
                // sample, coded as the difference from the block before.
                const int level = 8 * (samples[static_cast<size_t>(c)] - 128);
                const int dc = level - previous[static_cast<size_t>(c)];
                previous[static_cast<size_t>(c)] = level;
                int category = 0;
                for (int magnitude = dc < 0 ? -dc : dc; magnitude > 0; magnitude >>= 1) ++category;
                bits.put(codes[static_cast<size_t>(category)].first, codes[static_cast<size_t>(category)].second);
                if (category > 0) {
                    const int value = dc < 0 ? dc + (1 << category) - 1 : dc;
                    bits.put(static_cast<uint32_t>(value), category);
                }
                bits.put(0, 1);  // end of block
            }
        }
    }
    bits.finish();
    out += "\xFF\xD9";
    return out;
}

} // namespace tessaro::test
