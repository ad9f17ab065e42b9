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

    auto data = std::make_shared<std::string>();
    for (;;) {
        const size_t old = data->size();
        data->resize(old + kReadChunk);
        const size_t got = value.stream()->readBytes(reinterpret_cast<unsigned char*>(data->data() + old), kReadChunk);
        data->resize(old + got);
        if (got < kReadChunk) break;
        if (static_cast<int64_t>(data->size()) > kMaxObjectStreamBytes) return std::nullopt;
    }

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

CPdfObjectStream::CPdfObjectStream(CPdfXref& xref, int32_t streamNumber, const ObjectStreamData& stream)
    : m_streamNumber(streamNumber)
{
    if (!stream.data || stream.numbers.empty()) return;
    const size_t count = stream.numbers.size();
    // The objects follow one another: each starts where the one before
    // ended, its length the difference of their offsets (the last, or one
    // whose length is negative, runs to the end of the data). Each gets a
    // window of its own, since the parser reads two tokens ahead.
    int64_t at = std::min<int64_t>(stream.first, static_cast<int64_t>(stream.data->size()));
    at += std::max<int32_t>(stream.offsets[0], 0);
    m_objects.reserve(count);
    for (size_t k = 0; k < count; ++k) {
        const int64_t length = k + 1 < count ? int64_t{stream.offsets[k + 1]} - stream.offsets[k] : -1;
        auto window = makeRef<CPdfWindowStream>(stream.data, at,
                                                length >= 0 ? length : static_cast<int64_t>(stream.data->size()));
        at = static_cast<int64_t>(window->end());
        CPdfParser parser(&xref, window);
        m_objects.push_back(parser.parseObject());
    }
    m_objectNumbers = stream.numbers;
}

CPdfObject CPdfObjectStream::objectAt(int32_t index, int32_t number) const
{
    if (index < 0 || index >= count() || m_objectNumbers[static_cast<size_t>(index)] != number) {
        return CPdfObject::makeNull();
    }
    return m_objects[static_cast<size_t>(index)];
}

} // namespace tessaro
