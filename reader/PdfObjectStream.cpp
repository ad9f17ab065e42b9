#include "reader/PdfObjectStream.h"

#include "reader/PdfDict.h"
#include "reader/PdfParser.h"
#include "reader/PdfWindowStream.h"
#include "reader/PdfXref.h"

namespace tessaro {

namespace {

void drain(CPdfStream& stream)
{
    while (stream.readByte() != CPdfStream::kEnd) {
    }
}

} // namespace

bool readObjectStreamHeader(CPdfXref& xref, const RefPtr<CPdfStream>& stream, int64_t count, int32_t first,
                            std::vector<int32_t>& numbers, std::vector<int32_t>& offsets)
{
    const CPdfObject nullDict = CPdfObject::makeNull();
    auto window = makeRef<CPdfWindowStream>(stream, nullDict, true, first);
    {
        CPdfParser parser(&xref, window);
        for (int64_t i = 0; i < count; ++i) {
            const CPdfObject number = parser.parseObject();
            const CPdfObject offset = parser.parseObject();
            if (number.kind() != kindInteger || offset.kind() != kindInteger) return false;
            numbers.push_back(number.integer());
            offsets.push_back(offset.integer());
        }
    }
    drain(*window);  // the decoded stream now stands exactly at first
    return true;
}

CPdfObjectStream::CPdfObjectStream(CPdfXref& xref, int32_t streamNumber)
    : m_streamNumber(streamNumber)
{
    // The object stream itself must lie in the file: one held in another
    // object stream is not followed.
    const auto& entries = xref.entries();
    if (streamNumber >= 0 && static_cast<size_t>(streamNumber) < entries.size()
        && entries[static_cast<size_t>(streamNumber)].kind != kXrefInUse) {
        return;
    }
    const CPdfObject value = xref.fetchObject(streamNumber, 0);
    if (value.kind() != kindStream) return;
    const CPdfObject n = value.stream()->dictionary()->get("N");
    const CPdfObject first = value.stream()->dictionary()->get("First");
    if (n.kind() != kindInteger || n.integer() <= 0 || n.integer() > CPdfXref::kMaxEntries
        || first.kind() != kindInteger) {
        return;
    }

    const CPdfObject nullDict = CPdfObject::makeNull();
    const auto decoded = makeRef<CPdfWindowStream>(RefPtr<CPdfStream>(value.stream()), nullDict, true,
                                                   kMaxObjectStreamBytes);
    std::vector<int32_t> numbers;
    std::vector<int32_t> offsets;
    if (!readObjectStreamHeader(xref, decoded, n.integer(), first.integer(), numbers, offsets)) return;

    for (int64_t skip = offsets[0]; skip > 0 && decoded->readByte() != CPdfStream::kEnd; --skip) {
    }
    std::vector<CPdfObject> objects;
    objects.reserve(numbers.size());
    for (size_t k = 0; k < numbers.size(); ++k) {
        // Each object gets a window of its own: the parser reads two tokens
        // ahead and would otherwise take the start of the next object.
        const int64_t length = k + 1 < numbers.size() ? int64_t{offsets[k + 1]} - offsets[k] : -1;
        auto window = makeRef<CPdfWindowStream>(decoded, nullDict, length >= 0, length);
        {
            CPdfParser parser(&xref, window);
            objects.push_back(parser.parseObject());
        }
        drain(*window);
    }
    m_objects = std::move(objects);
    m_objectNumbers = std::move(numbers);
}

CPdfObject CPdfObjectStream::objectAt(int32_t index, int32_t number) const
{
    if (index < 0 || index >= count() || m_objectNumbers[static_cast<size_t>(index)] != number) {
        return CPdfObject::makeNull();
    }
    return m_objects[static_cast<size_t>(index)];
}

} // namespace tessaro
