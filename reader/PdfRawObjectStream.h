#pragma once

#include "reader/PdfObjectStream.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace tessaro {

class CPdfXref;

// The decoded bytes of one object stream, handed out object by object.
class CPdfRawObjectStream {
public:
    CPdfRawObjectStream(CPdfXref& xref, int32_t streamNumber);

    int32_t streamNumber() const noexcept { return m_streamNumber; }
    int32_t count() const noexcept { return static_cast<int32_t>(m_stream.numbers.size()); }
    // The bytes from the object's start to the next object's start (or the
    // end of the data), when index and number match and the range lies inside
    // the data. Valid as long as this reader lives.
    std::optional<std::string_view> rawObjectAt(int32_t index, int32_t number) const;
    // The decoding itself, which the parsed reader starts from.
    const ObjectStreamData& data() const noexcept { return m_stream; }

private:
    int32_t m_streamNumber;
    ObjectStreamData m_stream;  // empty when the object stream is unreadable
};

} // namespace tessaro
