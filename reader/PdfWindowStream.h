#pragma once

#include "reader/PdfStream.h"

namespace tessaro {

// A counted window over another stream, read once front to back: it lets the
// parser, which reads two tokens ahead, take one object of an object stream
// without consuming the start of the next.
class CPdfWindowStream : public CPdfStream {
public:
    // limited false: the window runs to the base stream's end.
    CPdfWindowStream(RefPtr<CPdfStream> base, const CPdfObject& dict, bool limited, int64_t length);

    void rewind() override {}
    int readByte() override;
    int peekByte() override;
    CPdfDict* dictionary() const override { return m_dict.dictionary(); }
    int64_t position() const override { return m_base->position(); }
    int64_t seek(int64_t, int) override { return position(); }
    int64_t startOffset() const override { return 0; }
    void shiftStart(int64_t) override {}
    int64_t dataLength() const override { return 0; }
    RefPtr<CPdfStream> subStream(int64_t, int64_t, const CPdfObject&) override { return nullptr; }

private:
    RefPtr<CPdfStream> m_base;
    CPdfObject m_dict;
    bool m_limited;
    int64_t m_remaining;
};

} // namespace tessaro
