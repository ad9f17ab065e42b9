/*
 * Reverses a predictor one row at a time and hands out the result byte by byte. readByte and
 * peekByte call nextRow once m_rowIndex reaches the end of the row; it pulls bytes through
 * getRawChar, adds the prediction and, for predictor 2, lets undoTiff finish the row. Both row
 * buffers begin with one pixel of zeros that is never written, so the first pixel has a left
 * neighbour without a special case. Bad parameters or a row cut short clear m_valid or leave it
 * false, and reads then give kEnd.
 */
#include "reader/PdfPredictor.h"

#include "reader/PdfStream.h"

#include <cstdlib>

namespace tessaro {

namespace {

uint8_t paeth(int left, int up, int upLeft)
{
    // With left 10, up 20 and upLeft 12, p is 18 and the distances are 8, 2 and 6, so up is
    // chosen. Ties go to left, then up; the order must match the PNG encoder's.
    const int p = left + up - upLeft;
    const int pa = std::abs(p - left);
    const int pb = std::abs(p - up);
    const int pc = std::abs(p - upLeft);
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(left);
    if (pb <= pc) return static_cast<uint8_t>(up);
    return static_cast<uint8_t>(upLeft);
}

} // namespace

CPdfPredictor::CPdfPredictor(CPdfStream& stream, int32_t predictor, int32_t columns, int32_t colors,
                             int32_t bitsPerComponent)
    : m_stream(stream)
    , m_predictor(predictor)
    , m_components(colors)
    , m_bitsPerComponent(bitsPerComponent)
{
    if (columns <= 0 || colors <= 0 || bitsPerComponent <= 0 || bitsPerComponent > kMaxBitsPerComponent) return;
    m_valuesPerRow = int64_t{columns} * colors;  // below 2^62
    // Bounded before it is multiplied by the component width, so that the
    // product cannot overflow (2^31 columns times 2^31 colours times 32 bits would).
    if (m_valuesPerRow > kMaxRowBytes * 8) return;
    const int64_t rowBits = m_valuesPerRow * bitsPerComponent;  // at most 2^27 * 32
    m_pixelBytes = (int64_t{colors} * bitsPerComponent + 7) / 8;
    // Four columns of three 8-bit colours take 12 bytes plus a 3-byte margin, so 15. Pixels
    // narrower than a byte still get a margin of 1.
    m_rowBytes = (rowBits + 7) / 8 + m_pixelBytes;
    if (m_rowBytes > kMaxRowBytes) return;
    m_row.assign(static_cast<size_t>(m_rowBytes), 0);
    m_previous.assign(static_cast<size_t>(m_rowBytes), 0);
    // An index at the row's end makes the first read call nextRow.
    m_rowIndex = m_rowBytes;
    m_valid = true;
}

int CPdfPredictor::readByte()
{
    if (!m_valid) return CPdfStream::kEnd;
    if (m_rowIndex >= m_rowBytes && !nextRow()) return CPdfStream::kEnd;
    return m_row[static_cast<size_t>(m_rowIndex++)];
}

int CPdfPredictor::peekByte()
{
    if (!m_valid) return CPdfStream::kEnd;
    if (m_rowIndex >= m_rowBytes && !nextRow()) return CPdfStream::kEnd;
    return m_row[static_cast<size_t>(m_rowIndex)];
}

bool CPdfPredictor::nextRow()
{
    int filter = m_predictor;
    if (m_predictor >= 10) {
        const int c = m_stream.getRawChar();
        if (c == CPdfStream::kEnd) return false;
        // Each PNG row names its own filter: bytes 0 to 4 become 10 to 14, whatever m_predictor
        // says. Filter 10 and unknown ones add nothing.
        filter = c + 10;
    }
    m_previous.swap(m_row);  // m_previous now holds the last decoded row
    const auto bpp = static_cast<size_t>(m_pixelBytes);
    const auto size = static_cast<size_t>(m_rowBytes);
    for (size_t i = bpp; i < size; ++i) {
        const int c = m_stream.getRawChar();
        if (c == CPdfStream::kEnd) {
            m_valid = false;  // an incomplete last row is dropped, and the data ends
            return false;
        }
        const int left = m_row[i - bpp];
        const int up = m_previous[i];
        const int upLeft = m_previous[i - bpp];
        int base = 0;
        switch (filter) {
        case 11: base = left; break;
        case 12: base = up; break;
        case 13: base = (left + up) / 2; break;
        case 14: base = paeth(left, up, upLeft); break;
        default: break;
        }
        // Wraps at 256, as PNG filters do: 250 + 10 gives 4. The loop runs upward because left
        // must already be decoded.
        m_row[i] = static_cast<uint8_t>(base + c);
    }
    if (m_predictor == 2) undoTiff();
    m_rowIndex = m_pixelBytes;
    return true;
}

// TIFF predictor 2: each value is stored as its difference from the value one
// pixel to the left.
void CPdfPredictor::undoTiff()
{
    const auto bpp = static_cast<size_t>(m_pixelBytes);
    if (m_bitsPerComponent == 8) {
        const auto back = static_cast<size_t>(m_components);
        for (size_t i = bpp; i < m_row.size(); ++i) {
            if (i >= bpp + back) m_row[i] = static_cast<uint8_t>(m_row[i] + m_row[i - back]);
        }
        return;
    }
    const auto bits = static_cast<unsigned>(m_bitsPerComponent);
    const uint64_t mask = (bits >= 64) ? ~uint64_t{0} : ((uint64_t{1} << bits) - 1);
    uint8_t* data = m_row.data() + bpp;
    auto valueAt = [&](int64_t k) {
        uint64_t v = 0;
        const int64_t bit0 = k * bits;
        for (unsigned b = 0; b < bits; ++b) {
            const int64_t bit = bit0 + b;
            v = (v << 1) | ((data[bit >> 3] >> (7 - (bit & 7))) & 1u);
        }
        return v;
    };
    auto store = [&](int64_t k, uint64_t v) {
        const int64_t bit0 = k * bits;
        for (unsigned b = 0; b < bits; ++b) {
            const int64_t bit = bit0 + b;
            const uint8_t m = static_cast<uint8_t>(0x80u >> (bit & 7));
            if ((v >> (bits - 1 - b)) & 1u) data[bit >> 3] |= m;
            else data[bit >> 3] &= static_cast<uint8_t>(~m);
        }
    };
    // Left to right, since each sum builds on the finished value before it. With one 4-bit
    // component, 0x35 holds 3 and 5 and becomes 0x38.
    for (int64_t k = m_components; k < m_valuesPerRow; ++k) {
        store(k, (valueAt(k) + valueAt(k - m_components)) & mask);
    }
}

} // namespace tessaro
