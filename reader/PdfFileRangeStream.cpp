#include "reader/PdfFileRangeStream.h"

#include <algorithm>

namespace tessaro {

// A negative start becomes 0 and any negative length means unbounded. file must not be null, as
// its size is asked for below.
CPdfFileRangeStream::CPdfFileRangeStream(std::shared_ptr<const CInputFile> file, int64_t start,
                                         int64_t length, const CPdfObject& dict, Reads reads)
    : m_file(std::move(file))
    , m_dict(dict)
    , m_reads(reads)
    , m_start(std::max<int64_t>(start, 0))
    , m_length(length < 0 ? kUnbounded : length)
{
    // A length beyond what the file holds is cut to it before anyone sizes a
    // buffer from it.
    if (m_length != kUnbounded) m_length = std::clamp<int64_t>(m_length, 0, std::max<int64_t>(m_file->size() - m_start, 0));
    // m_bufferPos is 0 until here, so this is what puts the first read at m_start.
    rewind();
}

int64_t CPdfFileRangeStream::end() const
{
    return m_length == kUnbounded ? m_file->size() : m_start + m_length;
}

void CPdfFileRangeStream::rewind()
{
    seek(m_start, 0);
}

bool CPdfFileRangeStream::refill()
{
    m_bufferPos += static_cast<int64_t>(m_fill);
    m_cursor = m_fill = 0;
    const int64_t stop = end();
    if (m_bufferPos >= stop) return false;
    // The first refill after a seek is short: most reads there are one
    // object's dictionary, and the rest of a full buffer would be copied
    // for nothing.
    const size_t wanted = m_warm ? kBufferSize : kFirstRefill;
    m_warm = true;
    const auto count = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(wanted), stop - m_bufferPos));
    m_fill = readFile(m_bufferPos, m_buffer.data(), count);
    return m_fill > 0;
}

size_t CPdfFileRangeStream::readFile(int64_t offset, unsigned char* out, size_t count)
{
    return m_reads == Reads::shared ? m_file->readShared(offset, out, count, m_sharedReadFailed)
                                    : m_file->read(offset, out, count);
}

size_t CPdfFileRangeStream::readBytes(unsigned char* out, size_t count)
{
    size_t done = 0;
    // With the buffer drained, a long read goes straight into out: one read
    // of the file instead of one a buffer's worth.
    if (m_cursor >= m_fill && count >= kBufferSize) {
        m_bufferPos += static_cast<int64_t>(m_fill);
        m_cursor = m_fill = 0;
        // With 10000 bytes asked for and 6000 left in the range, want is 6000 and the loop below
        // adds nothing.
        const auto want = static_cast<size_t>(std::clamp<int64_t>(end() - m_bufferPos, 0, static_cast<int64_t>(count)));
        done = want == 0 ? 0 : readFile(m_bufferPos, out, want);
        m_bufferPos += static_cast<int64_t>(done);
        if (done < want) return done;
    }
    while (done < count) {
        if (m_cursor >= m_fill && !refill()) break;
        const size_t n = std::min(count - done, m_fill - m_cursor);
        std::copy_n(m_buffer.data() + m_cursor, n, out + done);
        m_cursor += n;
        done += n;
    }
    return done;
}

CPdfDict* CPdfFileRangeStream::dictionary() const
{
    return m_dict.dictionary();
}

int64_t CPdfFileRangeStream::position() const
{
    return m_bufferPos + static_cast<int64_t>(m_cursor);
}

int64_t CPdfFileRangeStream::seek(int64_t offset, int whence)
{
    int64_t target = whence == 2 ? m_file->size() + offset : offset;
    target = std::clamp<int64_t>(target, 0, m_file->size());
    m_bufferPos = target;
    m_cursor = m_fill = 0;
    m_warm = false;
    return target;
}

void CPdfFileRangeStream::shiftStart(int64_t delta)
{
    m_start += delta;
    m_bufferPos = m_start;
    m_cursor = m_fill = 0;
    m_warm = false;
}

// start counts from the file's first byte, not from m_start. The new stream has its own buffer and
// position, so this one does not move.
RefPtr<CPdfStream> CPdfFileRangeStream::subStream(int64_t start, int64_t length, const CPdfObject& dict)
{
    return makeRef<CPdfFileRangeStream>(m_file, start, length, dict, m_reads);
}

std::optional<RawExtent> CPdfFileRangeStream::rawExtent() const
{
    if (m_length == kUnbounded || position() != m_start) return std::nullopt;
    return RawExtent{m_start, m_length, false, StreamCipher::none, {}};
}

} // namespace tessaro
