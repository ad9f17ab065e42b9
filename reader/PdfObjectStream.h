#pragma once

#include "reader/PdfObject.h"

#include <cstdint>
#include <vector>

namespace tessaro {

class CPdfXref;
class CPdfStream;

// Decoded data of one object stream is never read past this: real object
// streams hold a few megabytes, and the bound stops a decompression bomb.
inline constexpr int64_t kMaxObjectStreamBytes = 256LL * 1024 * 1024;

// Reads the header of number pairs of an object stream: at most count pairs
// from the first `first` decoded bytes of stream. False when a pair is not two
// integers. Shared by both object stream readers.
bool readObjectStreamHeader(CPdfXref& xref, const RefPtr<CPdfStream>& stream, int64_t count, int32_t first,
                            std::vector<int32_t>& numbers, std::vector<int32_t>& offsets);

// Every object of one object stream, parsed when it is built.
class CPdfObjectStream {
public:
    CPdfObjectStream(CPdfXref& xref, int32_t streamNumber);

    int32_t streamNumber() const noexcept { return m_streamNumber; }
    int32_t count() const noexcept { return static_cast<int32_t>(m_objects.size()); }
    // A copy of the object at index when the header lists number there; null otherwise.
    CPdfObject objectAt(int32_t index, int32_t number) const;

private:
    int32_t m_streamNumber;
    std::vector<CPdfObject> m_objects;
    std::vector<int32_t> m_objectNumbers;
};

} // namespace tessaro
