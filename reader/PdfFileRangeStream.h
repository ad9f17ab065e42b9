#pragma once

#include "reader/InputFile.h"
#include "reader/PdfStream.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

namespace tessaro {

// Reads a byte range of the input file through a buffer of its own. Any
// number of these share one CInputFile: every refill reads at an absolute
// offset, so they never disturb one another.
class CPdfFileRangeStream final : public CPdfStream {
public:
    static constexpr int64_t kUnbounded = -1;  // a length that runs to the end of the file

    // How refills read the file: through its block cache, or past it, so
    // that a stream made and read on another thread shares nothing with the
    // reader's own (a failed read is then reported by sharedReadFailed()).
    enum class Reads { cached, shared };

    CPdfFileRangeStream(std::shared_ptr<const CInputFile> file, int64_t start, int64_t length,
                        const CPdfObject& dict, Reads reads = Reads::cached);

    void rewind() override;
    // Inline: the parser reads most values byte by byte from here.
    int readByte() override
    {
        if (m_cursor >= m_fill && !refill()) return kEnd;
        return m_buffer[m_cursor++];
    }
    size_t readBytes(unsigned char* out, size_t count) override;
    // The bytes read in and not yet consumed (none when a refill is due):
    // a tokenizer may look through them at once and consume what it took.
    std::string_view buffered() const noexcept
    {
        return {reinterpret_cast<const char*>(m_buffer.data()) + m_cursor, m_fill - m_cursor};
    }
    void consumeBuffered(size_t count) noexcept { m_cursor += std::min(count, m_fill - m_cursor); }
    int peekByte() override
    {
        if (m_cursor >= m_fill && !refill()) return kEnd;
        return m_buffer[m_cursor];
    }
    CPdfDict* dictionary() const override;
    int64_t position() const override;
    int64_t seek(int64_t offset, int whence) override;
    int64_t startOffset() const override { return m_start; }
    void shiftStart(int64_t delta) override;
    int64_t dataLength() const override { return m_length == kUnbounded ? 0 : m_length; }
    RefPtr<CPdfStream> subStream(int64_t start, int64_t length, const CPdfObject& dict) override;
    std::optional<RawExtent> rawExtent() const override;
    bool sharedReadFailed() const noexcept { return m_sharedReadFailed; }

private:
    // Bytes per refill: one refill holds most objects' dictionaries.
    static constexpr size_t kBufferSize = 4096;
    // Bytes of the first refill after a seek: a page's or a stream's dictionary.
    static constexpr size_t kFirstRefill = 512;

    int64_t end() const;
    bool refill();
    // Reads the file the way m_reads says.
    size_t readFile(int64_t offset, unsigned char* out, size_t count);

    std::shared_ptr<const CInputFile> m_file;
    CPdfObject m_dict;
    Reads m_reads;
    bool m_sharedReadFailed = false;
    int64_t m_start;
    int64_t m_length;
    int64_t m_bufferPos = 0;
    size_t m_cursor = 0;
    size_t m_fill = 0;
    bool m_warm = false;  // a refill since the last seek
    std::array<unsigned char, kBufferSize> m_buffer;  // bytes past m_fill are never read
};

} // namespace tessaro
