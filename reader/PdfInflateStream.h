#pragma once

#include "reader/PdfPredictor.h"
#include "reader/PdfStream.h"
#include "reader/ZlibCodec.h"

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace tessaro {

// Inflates FlateDecode data (zlib-wrapped) from another stream, and undoes a
// predictor when the decode parameters ask for one. Decoded data is read once,
// front to back. The compressed bytes are read only when the first decoded
// byte is asked for, so a stream that is never read costs nothing.
class CPdfInflateStream : public CPdfStream {
public:
    CPdfInflateStream(RefPtr<CPdfStream> underlying, int32_t predictor, int32_t columns, int32_t colors,
                      int32_t bitsPerComponent);

    void rewind() override {}
    int readByte() override;
    int getRawChar() override;
    size_t readBytes(unsigned char* out, size_t count) override;
    int peekByte() override;
    CPdfDict* dictionary() const override { return m_underlying->dictionary(); }
    int64_t position() const override { return m_underlying->position(); }
    int64_t seek(int64_t, int) override { return position(); }
    int64_t startOffset() const override { return m_underlying->startOffset(); }
    void shiftStart(int64_t delta) override { m_underlying->shiftStart(delta); }
    int64_t dataLength() const override { return m_underlying->dataLength(); }
    RefPtr<CPdfStream> subStream(int64_t, int64_t, const CPdfObject&) override { return nullptr; }
    std::optional<RawExtent> rawExtent() const override;
    bool damaged() const override { return m_damaged || m_underlying->damaged(); }

private:
    static constexpr size_t kInputChunk = 64 * 1024;   // compressed bytes handed to zlib at a time
    static constexpr size_t kOutputChunk = 16 * 1024;  // decoded bytes produced at a time

    void start();
    bool refill();
    int peekRaw();

    RefPtr<CPdfStream> m_underlying;
    std::unique_ptr<CPdfPredictor> m_predictor;
    std::unique_ptr<CZlibInflater> m_zlib;  // made when the first byte is asked for
    bool m_started = false;
    bool m_ended = false;
    bool m_damaged = false;  // inflating stopped before the data's end marker
    int64_t m_inputLeft = 0;
    std::unique_ptr<unsigned char[]> m_input;
    // Allocated, not cleared, when the first byte is asked for: most streams
    // read are small, and zeroing it for each would cost more than inflating.
    std::unique_ptr<unsigned char[]> m_output;
    size_t m_cursor = 0;
    size_t m_fill = 0;
};

// A decoder for the filter name, taking the raw stream, or null when the
// reader cannot decode that filter.
RefPtr<CPdfStream> createDecoder(std::string_view name, const RefPtr<CPdfStream>& raw, const CPdfObject& params);

} // namespace tessaro
