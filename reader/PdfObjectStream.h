#pragma once

#include "reader/PdfObject.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaro {

class CPdfXref;

// Decoded data of one object stream is never read past this: real object
// streams hold a few megabytes, and the bound stops a decompression bomb.
inline constexpr int64_t kMaxObjectStreamBytes = 256LL * 1024 * 1024;

// One object stream, decoded: its data and the header of number pairs.
struct ObjectStreamData {
    std::shared_ptr<const std::string> data;
    int32_t first = 0;             // /First: where the objects begin
    std::vector<int32_t> numbers;  // object numbers, in header order
    std::vector<int32_t> offsets;  // their offsets from first
};

// Decodes object stream streamNumber and reads its header. Nothing when the
// object is not a stream in the file (one held in another object stream is
// not followed), when /N is not a positive integer or /First not an
// integer, or when a header pair is not two integers.
std::optional<ObjectStreamData> decodeObjectStream(CPdfXref& xref, int32_t streamNumber);

// Every object of one object stream, parsed when it is built.
class CPdfObjectStream {
public:
    // From a decoding of the object stream; an empty one gives an empty reader.
    CPdfObjectStream(CPdfXref& xref, int32_t streamNumber, const ObjectStreamData& stream);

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
