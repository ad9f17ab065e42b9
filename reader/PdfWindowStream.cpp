/*
 * Serves part of a shared string as a byte stream, with a cursor that moves towards an end fixed
 * at construction.
 */
#include "reader/PdfWindowStream.h"

#include <algorithm>

namespace tessaro {

CPdfWindowStream::CPdfWindowStream(std::shared_ptr<const std::string> data, int64_t begin, int64_t length)
    : m_data(std::move(data))
{
    const auto size = static_cast<int64_t>(m_data->size());
    const int64_t from = std::clamp<int64_t>(begin, 0, size);
    m_cursor = static_cast<size_t>(from);
    // With 10 bytes of data, begin 8 and length 5 give cursor 8 and end 10.
    m_end = static_cast<size_t>(std::clamp<int64_t>(length, 0, size - from) + from);
}

size_t CPdfWindowStream::readBytes(unsigned char* out, size_t count)
{
    const size_t n = std::min(count, m_end - m_cursor);
    std::copy_n(m_data->data() + m_cursor, n, out);
    m_cursor += n;
    return n;
}

} // namespace tessaro
