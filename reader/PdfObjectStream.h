#pragma once

#include "reader/Limits.h"
#include "reader/PdfObject.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

class CPdfXref;

// Decoded data of one object stream is never read past this: real object
// streams hold a few megabytes, and the bound stops a decompression bomb.
inline constexpr int64_t kMaxObjectStreamBytes = fuzzableLimit(256LL * 1024 * 1024, kFuzzByteLimit);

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

// One decoded object stream, handing out its objects as bytes or parsed.
// Objects are parsed when asked for, not all at once: a stream may hold
// thousands of which a job needs a few, and the bytes are kept anyway.
class CPdfObjectStream {
public:
    // From a decoding of the object stream; an empty one gives an empty reader.
    CPdfObjectStream(int32_t streamNumber, ObjectStreamData stream);

    int32_t streamNumber() const noexcept { return m_streamNumber; }
    int32_t count() const noexcept { return static_cast<int32_t>(m_stream.numbers.size()); }
    // Decoded bytes held, for the cache's budget.
    int64_t byteSize() const noexcept { return m_stream.data ? static_cast<int64_t>(m_stream.data->size()) : 0; }

    // The object at index parsed (references resolve through xref) when the
    // header lists number there; null otherwise.
    CPdfObject objectAt(CPdfXref& xref, int32_t index, int32_t number) const;
    // The bytes from the object's start to the next object's start (or the
    // end of the data), when index and number match and the range lies inside
    // the data. Valid as long as this reader lives.
    std::optional<std::string_view> rawObjectAt(int32_t index, int32_t number) const;

private:
    struct Window {
        int64_t start;
        int64_t length;
    };

    int32_t m_streamNumber;
    ObjectStreamData m_stream;
    std::vector<Window> m_windows;  // where the parser reads each object
};

} // namespace tessaro
