/*
 * Holds one PDF value as a kind plus the storage that kind uses: a scalar, a text, or a counted
 * reference to an array, dictionary or stream. The setters first wipe the value through clear()
 * and then fill in the new kind, so nothing of the earlier one lingers. The accessors check the
 * kind before they touch the storage, and the typed pointers they return depend on kind and
 * composite being set together.
 */
#include "reader/PdfObject.h"

#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/PdfStream.h"
#include "reader/ObjectResolver.h"
#include "reader/TextUtil.h"

#include <algorithm>
#include <cstdint>

namespace tessaro {

CPdfObject::CPdfObject(CPdfObject&& other) noexcept
    : m_kind(std::exchange(other.m_kind, kindEmpty))
    , m_scalar(other.m_scalar)
    , m_text(std::move(other.m_text))
    , m_composite(std::move(other.m_composite))
{
    // A moved-from std::string may hold anything, so it is emptied to match kindEmpty. The scalar
    // left behind does no harm, as the kind no longer points to it.
    other.m_text.clear();
}

CPdfObject& CPdfObject::operator=(const CPdfObject& other)
{
    if (this != &other) {
        // The copy comes first because other may live inside the composite this value holds, such
        // as an element of its own array; releasing that composite could destroy other before it
        // was read.
        CPdfObject copy(other);
        *this = std::move(copy);
    }
    return *this;
}

CPdfObject& CPdfObject::operator=(CPdfObject&& other) noexcept
{
    if (this != &other) {
        m_kind = std::exchange(other.m_kind, kindEmpty);
        m_scalar = other.m_scalar;
        m_text = std::move(other.m_text);
        other.m_text.clear();
        m_composite = std::move(other.m_composite);
    }
    return *this;
}

CPdfObject CPdfObject::makeInteger(int32_t value)
{
    CPdfObject o;
    o.setInteger(value);
    return o;
}

CPdfObject CPdfObject::makeName(std::string_view text)
{
    CPdfObject o;
    o.setName(text);
    return o;
}

CPdfObject CPdfObject::makeKeyword(std::string_view text)
{
    CPdfObject o;
    o.setKeyword(text);
    return o;
}

CPdfObject CPdfObject::makeReference(int32_t number, int32_t generation)
{
    CPdfObject o;
    o.setReference(number, generation);
    return o;
}

CPdfObject CPdfObject::makeNull()
{
    CPdfObject o;
    o.setNull();
    return o;
}

void CPdfObject::clear() noexcept
{
    m_kind = kindEmpty;
    m_scalar = {};
    m_text.clear();
    m_composite.reset();
}

// An array, dictionary or stream is shared, not cloned: a change made through one value shows in
// the other.
void CPdfObject::copyFrom(const CPdfObject& source)
{
    if (this == &source) return;
    clear();
    m_kind = source.m_kind;
    m_scalar = source.m_scalar;
    m_text = source.m_text;
    m_composite = source.m_composite;
}

void CPdfObject::setBoolean(bool value)
{
    clear();
    m_kind = kindBoolean;
    m_scalar.boolean = value;
}

// Values outside 32 bits saturate: 3000000000 stored by setInteger64() reads as 2147483647. Other
// kinds give 0, reals included.
int32_t CPdfObject::integer() const noexcept
{
    if (m_kind != kindInteger) return 0;
    return static_cast<int32_t>(std::clamp<int64_t>(m_scalar.integer, INT32_MIN, INT32_MAX));
}

void CPdfObject::setInteger64(int64_t value)
{
    // Sets the kind and wipes the rest; the full 64-bit value then replaces the 0.
    setInteger(0);
    m_scalar.integer = value;
}

void CPdfObject::setInteger(int32_t value)
{
    clear();
    m_kind = kindInteger;
    m_scalar.integer = value;
}

void CPdfObject::setReal(double value)
{
    clear();
    m_kind = kindReal;
    m_scalar.real = value;
}

// The text must not be a view of this value's own m_text, which clear() empties before the
// assignment reads it.
void CPdfObject::setText(PdfKind kind, std::string_view text)
{
    clear();
    m_kind = kind;
    m_text.assign(upToNul(text));
}

void CPdfObject::setString(std::string_view text) { setText(kindString, text); }

// Skips upToNul(), so bytes such as those of an /ID are kept as given, zero bytes included.
void CPdfObject::setBinaryString(std::string_view bytes)
{
    clear();
    m_kind = kindString;
    m_text.assign(bytes);
}
void CPdfObject::setName(std::string_view text) { setText(kindName, text); }
void CPdfObject::setKeyword(std::string_view text) { setText(kindKeyword, text); }

void CPdfObject::setNull()
{
    clear();
    m_kind = kindNull;
}

void CPdfObject::setReference(int32_t number, int32_t generation)
{
    clear();
    m_kind = kindReference;
    m_scalar.ref.number = number;
    m_scalar.ref.generation = generation;
}

void CPdfObject::setError()
{
    clear();
    m_kind = kindError;
}

void CPdfObject::setEndOfInput()
{
    clear();
    m_kind = kindEndOfInput;
}

// A null composite makes the value a PDF null rather than a typed value with nothing behind it.
// Otherwise the extra reference keeps the object alive through clear(), even when this value held
// the last one.
void CPdfObject::setComposite(PdfKind kind, const CRefCounted* composite)
{
    RefPtr<const CRefCounted> keep(composite);  // composite may be held by this value already
    clear();
    m_kind = composite ? kind : kindNull;
    m_composite = std::move(keep);
}

void CPdfObject::setNewArray(CObjectResolver* resolver)
{
    clear();
    m_kind = kindArray;
    m_composite = makeRef<CPdfArray>(resolver);
}

void CPdfObject::setNewDictionary(CObjectResolver* resolver)
{
    clear();
    m_kind = kindDictionary;
    m_composite = makeRef<CPdfDict>(resolver);
}

void CPdfObject::setDictionary(CPdfDict* dict) { setComposite(kindDictionary, dict); }
void CPdfObject::setStream(CPdfStream* stream) { setComposite(kindStream, stream); }

// The pointer is borrowed: no reference is added, so it is good only while some value or RefPtr
// still holds the array. It allows changes even through a const value.
CPdfArray* CPdfObject::array() const noexcept
{
    return m_kind == kindArray ? const_cast<CPdfArray*>(static_cast<const CPdfArray*>(m_composite.get())) : nullptr;
}

CPdfDict* CPdfObject::dictionary() const noexcept
{
    return m_kind == kindDictionary ? const_cast<CPdfDict*>(static_cast<const CPdfDict*>(m_composite.get())) : nullptr;
}

CPdfStream* CPdfObject::stream() const noexcept
{
    return m_kind == kindStream ? const_cast<CPdfStream*>(static_cast<const CPdfStream*>(m_composite.get())) : nullptr;
}

// Makes a single fetch and does not look at what comes back. Without a resolver a reference is
// returned as it stands, as is a value of another kind.
CPdfObject CPdfObject::resolve(CObjectResolver* resolver) const
{
    if (m_kind == kindReference && resolver) {
        return resolver->fetchObject(m_scalar.ref.number, m_scalar.ref.generation);
    }
    return *this;
}

} // namespace tessaro
