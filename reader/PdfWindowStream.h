#pragma once

#include "reader/PdfStream.h"

#include <memory>
#include <string>

namespace tessaro {

// A counted window of an object stream's decoded data, read once front to
// back: it lets the parser, which reads two tokens ahead, take one object of
// an object stream without reading into the next.
class CPdfWindowStream : public CPdfStream {
public:
    // The window covers data[begin, begin + length), cut to the data's end.
    CPdfWindowStream(std::shared_ptr<const std::string> data, int64_t begin, int64_t length);

    void rewind() override {}
    int readByte() override { return m_cursor < m_end ? static_cast<unsigned char>((*m_data)[m_cursor++]) : kEnd; }
    size_t readBytes(unsigned char* out, size_t count) override;
    int peekByte() override { return m_cursor < m_end ? static_cast<unsigned char>((*m_data)[m_cursor]) : kEnd; }
    CPdfDict* dictionary() const override { return nullptr; }
    int64_t position() const override { return static_cast<int64_t>(m_cursor); }
    int64_t seek(int64_t, int) override { return position(); }
    int64_t startOffset() const override { return 0; }
    void shiftStart(int64_t) override {}
    int64_t dataLength() const override { return 0; }
    RefPtr<CPdfStream> subStream(int64_t, int64_t, const CPdfObject&) override { return nullptr; }

    // Where the window ends in the data.
    size_t end() const noexcept { return m_end; }

private:
    std::shared_ptr<const std::string> m_data;
    size_t m_cursor;
    size_t m_end;
};

} // namespace tessaro
