#pragma once

#include "reader/PdfObject.h"
#include "reader/RefCounted.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tessaro {

class CPdfDict;

// The cipher an encrypted file stores a string or stream under.
enum class StreamCipher : uint8_t {
    none,  // in the clear (no encryption, /Identity)
    rc4,   // /V2, and the revisions before crypt filters
    aes,   // /AESV2 (AES-128) and /AESV3 (AES-256), CBC with the vector first
};

// Where a stream's data lies in the input file, for a reader that decodes it
// by itself (on another thread, say): the bytes as they stand, or one plain
// FlateDecode layer over them, either of them after decryption with the
// object's key when the file is encrypted.
struct RawExtent {
    int64_t start = 0;
    int64_t length = 0;
    bool deflated = false;
    StreamCipher cipher = StreamCipher::none;
    std::string key;  // the object key, with a cipher
};

// A shared byte source read one byte at a time. Offsets are absolute positions
// in the input file.
class CPdfStream : public CRefCounted {
public:
    static constexpr int kEnd = -1;  // what readByte and peekByte give at the end of the data

    virtual void rewind() = 0;
    virtual void finish() {}
    // Next byte as 0..255, or kEnd.
    virtual int readByte() = 0;
    // Next byte before predictor decoding; only decoding streams have one.
    virtual int getRawChar();
    // Reads up to count bytes; fewer only at the end of the data.
    virtual size_t readBytes(unsigned char* out, size_t count);
    // The byte readByte will give next, without consuming it.
    virtual int peekByte() = 0;
    virtual CPdfDict* dictionary() const = 0;
    virtual int64_t position() const = 0;
    // whence as in the C library: 0 from the file's start, 2 from its end.
    virtual int64_t seek(int64_t offset, int whence) = 0;
    virtual int64_t startOffset() const = 0;
    virtual void shiftStart(int64_t delta) = 0;
    // Number of data bytes; 0 for a stream without a bound.
    virtual int64_t dataLength() const = 0;
    // A new raw stream over another range of the same file, or null for
    // streams that cannot make one (windows, decoded data).
    virtual RefPtr<CPdfStream> subStream(int64_t start, int64_t length, const CPdfObject& dict) = 0;
    // The extent of a stream not read yet whose decoding needs nothing but
    // that; none for every other stream.
    virtual std::optional<RawExtent> rawExtent() const { return std::nullopt; }
    // Whether decoding (this layer's or one beneath it) met data that breaks
    // its filter's rules and ended early.
    virtual bool damaged() const { return false; }
};

} // namespace tessaro
