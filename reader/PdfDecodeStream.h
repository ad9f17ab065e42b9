#pragma once

#include "reader/PdfPredictor.h"
#include "reader/PdfStream.h"

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace tessaro {

// A decoder for one of the text and run-length filters (ASCIIHexDecode,
// ASCII85Decode, RunLengthDecode, LZWDecode) read front to back over another
// stream, which may itself decode. Decoded bytes are made a chunk at a time
// as they are asked for, so memory stays a few kilobytes whatever the data
// decodes to; whoever reads decides how much of it to read. Data that breaks
// the filter's rules ends the stream after the bytes decoded before it, and
// the stream then says it is damaged.
class CPdfDecodeStream : public CPdfStream {
public:
    explicit CPdfDecodeStream(RefPtr<CPdfStream> underlying);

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
    // Decoded data has no length known before it is read: a bound no read
    // reaches, so that a decoder above this one reads until this one ends.
    int64_t dataLength() const override { return std::numeric_limits<int64_t>::max(); }
    RefPtr<CPdfStream> subStream(int64_t, int64_t, const CPdfObject&) override { return nullptr; }
    bool damaged() const override { return m_damaged || m_underlying->damaged(); }

    // A PNG or TIFF predictor undone over the decoded bytes (LZW takes one).
    void setPredictor(int32_t predictor, int32_t columns, int32_t colors, int32_t bitsPerComponent);

protected:
    // Decoded bytes made per refill, about: a decoder stops after the step
    // that reaches it (a run or an LZW string adds at most a few kilobytes).
    static constexpr size_t kOutputChunk = 16 * 1024;

    // Appends the next decoded bytes to out; false once the data has ended.
    virtual bool decodeMore(std::vector<unsigned char>& out) = 0;
    // The underlying stream's next byte, or kEnd.
    int inputByte();
    void markDamaged() noexcept { m_damaged = true; }

private:
    static constexpr size_t kInputChunk = 4 * 1024;  // encoded bytes read from the underlying stream at a time

    bool refill();
    int peekRaw();

    RefPtr<CPdfStream> m_underlying;
    std::unique_ptr<CPdfPredictor> m_predictor;
    std::array<unsigned char, kInputChunk> m_input{};
    size_t m_inputCursor = 0;
    size_t m_inputFill = 0;
    bool m_inputEnded = false;
    std::vector<unsigned char> m_output;
    size_t m_cursor = 0;
    bool m_ended = false;
    bool m_damaged = false;
};

// ASCIIHexDecode: pairs of hexadecimal digits up to '>', white space ignored.
class CPdfAsciiHexStream : public CPdfDecodeStream {
public:
    using CPdfDecodeStream::CPdfDecodeStream;

protected:
    bool decodeMore(std::vector<unsigned char>& out) override;

private:
    int m_high = -1;  // the first digit of a pair not yet complete
    bool m_done = false;
};

// ASCII85Decode: groups of five base-85 digits for four bytes, 'z' for four
// zero bytes, up to "~>".
class CPdfAscii85Stream : public CPdfDecodeStream {
public:
    using CPdfDecodeStream::CPdfDecodeStream;

protected:
    bool decodeMore(std::vector<unsigned char>& out) override;

private:
    bool m_done = false;
};

// RunLengthDecode: a length byte, then that many plus one bytes to copy, or
// one byte to repeat 257 minus it times; 128 ends the data.
class CPdfRunLengthStream : public CPdfDecodeStream {
public:
    using CPdfDecodeStream::CPdfDecodeStream;

protected:
    bool decodeMore(std::vector<unsigned char>& out) override;

private:
    bool m_done = false;
};

// LZWDecode: variable-width codes of 9 to 12 bits, most significant bit
// first; earlyChange as the decode parameter /EarlyChange (1 unless given).
class CPdfLzwStream : public CPdfDecodeStream {
public:
    CPdfLzwStream(RefPtr<CPdfStream> underlying, bool earlyChange);

protected:
    bool decodeMore(std::vector<unsigned char>& out) override;

private:
    static constexpr int kMaxCodeBits = 12;              // the widest code the filter defines
    static constexpr int kTableSize = 1 << kMaxCodeBits;  // codes 0 to 4095
    static constexpr int kClearCode = 256;
    static constexpr int kEndCode = 257;
    static constexpr int kFirstFreeCode = 258;

    struct Entry {
        uint16_t prefix = 0;  // the code of the string without its last byte
        uint16_t length = 0;  // bytes in the string, at most kTableSize
        uint8_t last = 0;
    };

    int readCode();
    void clearTable();

    bool m_earlyChange;
    std::array<Entry, kTableSize> m_table{};
    int m_nextCode = kFirstFreeCode;
    int m_codeBits = 9;
    int m_previous = -1;  // the last code decoded since a clear, or none
    uint32_t m_bitBuffer = 0;
    int m_bitCount = 0;
    bool m_done = false;
};

} // namespace tessaro
