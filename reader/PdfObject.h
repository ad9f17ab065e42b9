#pragma once

#include "reader/RefCounted.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tessaro {

class CPdfArray;
class CPdfDict;
class CPdfStream;
class CObjectResolver;

// The kind of a value. The numbering is fixed: callers compare against it.
enum PdfKind : int32_t {
    kindBoolean = 0,
    kindInteger = 1,
    kindReal = 2,
    kindString = 3,
    kindName = 4,
    kindNull = 5,
    kindArray = 6,
    kindDictionary = 7,
    kindStream = 8,
    kindReference = 9,
    kindKeyword = 10,
    kindError = 11,
    kindEndOfInput = 12,
    kindEmpty = 13,
};

// A tagged PDF value. Texts are owned and never hold a NUL byte (a text ends at
// the first NUL of what it was made from), but for binary strings, made for
// the keys and identifiers of encryption; arrays, dictionaries and streams
// are shared, so copying a value never copies a composite.
class CPdfObject {
public:
    CPdfObject() noexcept = default;
    CPdfObject(const CPdfObject& other) { copyFrom(other); }
    CPdfObject(CPdfObject&& other) noexcept;
    CPdfObject& operator=(const CPdfObject& other);
    CPdfObject& operator=(CPdfObject&& other) noexcept;
    ~CPdfObject() = default;

    static CPdfObject makeInteger(int32_t value);
    static CPdfObject makeName(std::string_view text);
    static CPdfObject makeKeyword(std::string_view text);
    static CPdfObject makeReference(int32_t number, int32_t generation);
    static CPdfObject makeNull();

    // Gives the payload back; the value is empty afterwards.
    void clear() noexcept;
    // Makes this value a copy of source (shares composites, copies texts).
    void copyFrom(const CPdfObject& source);
    void copyTo(CPdfObject& target) const { target.copyFrom(*this); }

    void setBoolean(bool value);
    void setInteger(int32_t value);
    // An integer as written, beyond 32 bits when it is: byte offsets in
    // files over 2 GiB. integer() still reads it clamped to 32 bits.
    void setInteger64(int64_t value);
    void setReal(double value);
    void setString(std::string_view text);
    // A string that keeps every byte, NULs included.
    void setBinaryString(std::string_view bytes);
    void setName(std::string_view text);
    void setKeyword(std::string_view text);
    void setNull();
    void setReference(int32_t number, int32_t generation);
    void setError();
    void setEndOfInput();
    void setNewArray(CObjectResolver* resolver);
    void setNewDictionary(CObjectResolver* resolver);
    void setDictionary(CPdfDict* dict);
    void setStream(CPdfStream* stream);

    // Follows one level of reference through resolver; any other value (or
    // a null resolver) comes back as a copy of itself.
    CPdfObject resolve(CObjectResolver* resolver) const;

    PdfKind kind() const noexcept { return m_kind; }
    bool isKeyword(std::string_view text) const noexcept { return m_kind == kindKeyword && m_text == text; }
    bool isName(std::string_view text) const noexcept { return m_kind == kindName && m_text == text; }

    // Payload access: a payload of another kind reads as zero or empty.
    bool boolean() const noexcept { return m_kind == kindBoolean && m_scalar.boolean; }
    int32_t integer() const noexcept;
    int64_t integer64() const noexcept { return m_kind == kindInteger ? m_scalar.integer : 0; }
    double real() const noexcept { return m_kind == kindReal ? m_scalar.real : 0.0; }
    const std::string& text() const noexcept { return m_text; }
    CPdfArray* array() const noexcept;
    CPdfDict* dictionary() const noexcept;
    CPdfStream* stream() const noexcept;
    int32_t objectNumber() const noexcept { return m_kind == kindReference ? m_scalar.ref.number : 0; }
    int32_t generation() const noexcept { return m_kind == kindReference ? m_scalar.ref.generation : 0; }

private:
    void setText(PdfKind kind, std::string_view text);
    void setComposite(PdfKind kind, const CRefCounted* composite);

    PdfKind m_kind = kindEmpty;
    union Scalar {
        bool boolean;
        int64_t integer;
        double real;
        struct {
            int32_t number;
            int32_t generation;
        } ref;
    } m_scalar{};
    std::string m_text;
    RefPtr<const CRefCounted> m_composite;
};

} // namespace tessaro
