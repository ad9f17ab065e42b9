#include "reader/PdfRawObjectStream.h"

#include "reader/PdfDict.h"
#include "reader/PdfObjectStream.h"
#include "reader/PdfStream.h"
#include "reader/PdfXref.h"

namespace tessaro {

namespace {

constexpr size_t kReadChunk = 64 * 1024;  // decoded bytes fetched per read

} // namespace

CPdfRawObjectStream::CPdfRawObjectStream(CPdfXref& xref, int32_t streamNumber)
    : m_streamNumber(streamNumber)
{
    const auto& entries = xref.entries();
    if (streamNumber >= 0 && static_cast<size_t>(streamNumber) < entries.size()
        && entries[static_cast<size_t>(streamNumber)].kind != kXrefInUse) {
        return;
    }
    const CPdfObject value = xref.fetchObject(streamNumber, 0);
    if (value.kind() != kindStream) return;

    std::vector<char> data;
    for (;;) {
        const size_t old = data.size();
        data.resize(old + kReadChunk);
        const size_t got = value.stream()->readBytes(reinterpret_cast<unsigned char*>(data.data() + old), kReadChunk);
        data.resize(old + got);
        if (got < kReadChunk) break;
        if (static_cast<int64_t>(data.size()) > kMaxObjectStreamBytes) return;
    }

    const CPdfObject n = value.stream()->dictionary()->get("N");
    const CPdfObject first = value.stream()->dictionary()->get("First");
    if (n.kind() != kindInteger || n.integer() <= 0 || n.integer() > CPdfXref::kMaxEntries
        || first.kind() != kindInteger) {
        return;
    }
    // A decoded stream reads once: the header comes from a fresh decoding.
    const CPdfObject again = xref.fetchObject(streamNumber, 0);
    if (again.kind() != kindStream) return;
    std::vector<int32_t> numbers;
    std::vector<int32_t> offsets;
    if (!readObjectStreamHeader(xref, RefPtr<CPdfStream>(again.stream()), n.integer(), first.integer(), numbers,
                                offsets)) {
        return;
    }
    m_objectNumbers = std::move(numbers);
    m_offsets = std::move(offsets);
    m_data = std::move(data);
    m_first = first.integer();
}

std::optional<std::string_view> CPdfRawObjectStream::rawObjectAt(int32_t index, int32_t number) const
{
    if (index < 0 || index >= count() || m_objectNumbers[static_cast<size_t>(index)] != number) return std::nullopt;
    const auto i = static_cast<size_t>(index);
    const int64_t size = static_cast<int64_t>(m_data.size());
    const int64_t start = int64_t{m_first} + m_offsets[i];
    const int64_t end = i + 1 < m_offsets.size() ? int64_t{m_first} + m_offsets[i + 1] : size;
    if (start < 0 || start > end || end > size) return std::nullopt;
    return std::string_view(m_data.data() + start, static_cast<size_t>(end - start));
}

} // namespace tessaro
