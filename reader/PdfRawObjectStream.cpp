/*
 * Keeps one decoded object stream and cuts raw object bytes out of it. If decoding fails the
 * numbers stay empty, so rawObjectAt returns before it touches the null data pointer.
 */
#include "reader/PdfRawObjectStream.h"

namespace tessaro {

CPdfRawObjectStream::CPdfRawObjectStream(CPdfXref& xref, int32_t streamNumber)
    : m_streamNumber(streamNumber)
{
    if (std::optional<ObjectStreamData> stream = decodeObjectStream(xref, streamNumber)) m_stream = std::move(*stream);
}

std::optional<std::string_view> CPdfRawObjectStream::rawObjectAt(int32_t index, int32_t number) const
{
    if (index < 0 || index >= count() || m_stream.numbers[static_cast<size_t>(index)] != number) return std::nullopt;
    const auto i = static_cast<size_t>(index);
    const std::string& data = *m_stream.data;
    const auto size = static_cast<int64_t>(data.size());
    const int64_t start = int64_t{m_stream.first} + m_stream.offsets[i];
    // With first 20, offsets 0 and 15 and 60 bytes of data, the objects span 20 to 35 and 35 to
    // 60.
    const int64_t end = i + 1 < m_stream.offsets.size() ? int64_t{m_stream.first} + m_stream.offsets[i + 1] : size;
    if (start < 0 || start > end || end > size) return std::nullopt;
    return std::string_view(data.data() + start, static_cast<size_t>(end - start));
}

} // namespace tessaro
