#pragma once

#include "reader/Limits.h"

#include <cstdint>
#include <vector>

namespace tessaro {

class CPdfStream;

// Undoes a PNG or TIFF predictor row by row over the raw bytes of a decoding
// stream (its getRawChar).
class CPdfPredictor {
public:
    // Parameters beyond these bounds describe no real image row; such a
    // predictor reads as empty rather than sizing a buffer from them.
    static constexpr int64_t kMaxRowBytes = fuzzableLimit(1 << 24, 1 << 20);  // 16 MiB: far beyond any cross-reference or object stream row
    static constexpr int32_t kMaxBitsPerComponent = 32;       // widest component a value of 32 bits holds

    CPdfPredictor(CPdfStream& stream, int32_t predictor, int32_t columns, int32_t colors,
                  int32_t bitsPerComponent);

    bool valid() const noexcept { return m_valid; }
    int readByte();
    int peekByte();

private:
    bool nextRow();
    void undoTiff();

    CPdfStream& m_stream;
    int32_t m_predictor;
    int32_t m_components;
    int32_t m_bitsPerComponent;
    int64_t m_valuesPerRow = 0;
    int64_t m_pixelBytes = 0;
    int64_t m_rowBytes = 0;
    std::vector<uint8_t> m_row;
    std::vector<uint8_t> m_previous;
    int64_t m_rowIndex = 0;
    bool m_valid = false;
};

} // namespace tessaro
