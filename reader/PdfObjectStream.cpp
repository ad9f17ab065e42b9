#include "reader/PdfObjectStream.h"

#include "reader/PdfDict.h"
#include "reader/PdfParser.h"
#include "reader/PdfWindowStream.h"
#include "reader/PdfXref.h"

namespace tessaro {

namespace {

constexpr size_t kReadChunk = 64 * 1024;  // decoded bytes fetched per read

} // namespace

std::optional<ObjectStreamData> decodeObjectStream(CPdfXref& xref, int32_t streamNumber)
{
    const auto& entries = xref.entries();
    if (streamNumber >= 0 && static_cast<size_t>(streamNumber) < entries.size()
        && entries[static_cast<size_t>(streamNumber)].kind != kXrefInUse) {
        return std::nullopt;
    }
    const CPdfObject value = xref.fetchObject(streamNumber, 0);
    if (value.kind() != kindStream) return std::nullopt;
    const CPdfObject n = value.stream()->dictionary()->get("N");
    const CPdfObject first = value.stream()->dictionary()->get("First");
    if (n.kind() != kindInteger || n.integer() <= 0 || n.integer() > CPdfXref::kMaxEntries
        || first.kind() != kindInteger) {
        return std::nullopt;
    }

    // Decoded into the reader's scratch buffer, then kept in a block of just
    // the size needed: a buffer that doubles as it fills would keep up to
    // twice the data, and leave the heap strewn with the blocks it outgrew.
    std::string& scratch = xref.decodeScratch();
    scratch.clear();
    for (;;) {
        const size_t old = scratch.size();
        scratch.resize(old + kReadChunk);
        const size_t got = value.stream()->readBytes(reinterpret_cast<unsigned char*>(scratch.data() + old), kReadChunk);
        scratch.resize(old + got);
        if (got < kReadChunk) break;
        if (static_cast<int64_t>(scratch.size()) > kMaxObjectStreamBytes) return std::nullopt;
    }
    auto data = std::make_shared<const std::string>(scratch);

    ObjectStreamData stream;
    stream.data = data;
    stream.first = first.integer();
    CPdfParser header(&xref, makeRef<CPdfWindowStream>(data, 0, stream.first));
    for (int32_t i = 0; i < n.integer(); ++i) {
        const CPdfObject number = header.parseObject();
        const CPdfObject offset = header.parseObject();
        if (number.kind() != kindInteger || offset.kind() != kindInteger) return std::nullopt;
        stream.numbers.push_back(number.integer());
        stream.offsets.push_back(offset.integer());
    }
    return stream;
}

CPdfObjectStream::CPdfObjectStream(int32_t streamNumber, ObjectStreamData stream)
    : m_streamNumber(streamNumber)
    , m_stream(std::move(stream))
{
    if (!m_stream.data || m_stream.numbers.empty()) {
        m_stream.numbers.clear();
        return;
    }
    const std::string& data = *m_stream.data;
    const size_t count = m_stream.numbers.size();
    // The objects follow one another: each starts where the one before
    // ended, its length the difference of their offsets (the last, or one
    // whose length is negative, runs to the end of the data). Each gets a
    // window of its own, since the parser reads two tokens ahead.
    const auto size = static_cast<int64_t>(data.size());
    int64_t at = std::min<int64_t>(m_stream.first, size);
    at = std::min<int64_t>(at + std::max<int32_t>(m_stream.offsets[0], 0), size);
    m_windows.reserve(count);
    for (size_t k = 0; k < count; ++k) {
        const int64_t length = k + 1 < count ? int64_t{m_stream.offsets[k + 1]} - m_stream.offsets[k] : -1;
        const int64_t end = length >= 0 ? std::min(at + length, size) : size;
        m_windows.push_back({at, end - at});
        at = end;
    }
}

CPdfObject CPdfObjectStream::objectAt(CPdfXref& xref, int32_t index, int32_t number) const
{
    if (index < 0 || index >= count() || m_stream.numbers[static_cast<size_t>(index)] != number) {
        return CPdfObject::makeNull();
    }
    const Window& window = m_windows[static_cast<size_t>(index)];
    CPdfParser parser(&xref, makeRef<CPdfWindowStream>(m_stream.data, window.start, window.length));
    return parser.parseObject();
}

std::optional<std::string_view> CPdfObjectStream::rawObjectAt(int32_t index, int32_t number) const
{
    if (index < 0 || index >= count() || m_stream.numbers[static_cast<size_t>(index)] != number) return std::nullopt;
    const auto i = static_cast<size_t>(index);
    const std::string& data = *m_stream.data;
    const auto size = static_cast<int64_t>(data.size());
    const int64_t start = int64_t{m_stream.first} + m_stream.offsets[i];
    const int64_t end = i + 1 < m_stream.offsets.size() ? int64_t{m_stream.first} + m_stream.offsets[i + 1] : size;
    if (start < 0 || start > end || end > size) return std::nullopt;
    return std::string_view(data.data() + start, static_cast<size_t>(end - start));
}

} // namespace tessaro
