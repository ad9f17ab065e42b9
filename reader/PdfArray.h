#pragma once

#include "reader/PdfObject.h"

#include <vector>

namespace tessaro {

// A shared PDF array. Elements are stored as parsed; get() follows one level
// of reference through the cross-reference reader the array was parsed with.
class CPdfArray : public CRefCounted {
public:
    explicit CPdfArray(CObjectResolver* resolver) : m_resolver(resolver) {}

    int32_t count() const noexcept { return static_cast<int32_t>(m_elements.size()); }
    // The stored value, references unresolved. index must be below count().
    const CPdfObject& element(int32_t index) const { return m_elements.at(static_cast<size_t>(index)); }
    CPdfObject get(int32_t index) const;
    void append(const CPdfObject& value) { m_elements.push_back(value); }
    void append(CPdfObject&& value) { m_elements.push_back(std::move(value)); }

private:
    CObjectResolver* m_resolver;
    std::vector<CPdfObject> m_elements;
};

} // namespace tessaro
