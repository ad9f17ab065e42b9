#pragma once

#include <cstdint>
#include <optional>

namespace tessaro {

class CPdfObject;

// What values and the parser need of the document they were read from:
// the object a reference names, where a stream's data ends when its
// /Length does not end it, and how strings are read. The cross-reference table implements it (as an
// indirect object holder does); values and the parser know nothing else of
// the table, so that the reader's units do not use each other in a circle.
class CObjectResolver {
public:
    // The object, or null when it is missing, free or does not match.
    virtual CPdfObject fetchObject(int32_t number, int32_t generation) = 0;
    // Where the data of a stream that begins at the file offset start ends
    // when its /Length does not end it; nothing when that is not known.
    virtual std::optional<int64_t> streamDataEnd(int64_t start) = 0;
    // Whether parsers keep the NUL bytes of strings (while binary keys are
    // read, an encryption dictionary's).
    virtual bool keepsStringBytes() const noexcept = 0;

protected:
    CObjectResolver() = default;
    CObjectResolver(const CObjectResolver&) = default;
    CObjectResolver& operator=(const CObjectResolver&) = default;
    ~CObjectResolver() = default;
};

} // namespace tessaro
