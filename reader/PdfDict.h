#pragma once

#include "reader/PdfObject.h"

#include <map>
#include <string>
#include <string_view>

namespace tessaro {

// A shared PDF dictionary. The first occurrence of a key wins; a missing key
// reads as null. There is no removal.
class CPdfDict : public CRefCounted {
public:
    explicit CPdfDict(CObjectResolver* resolver) : m_resolver(resolver) {}

    void add(std::string_view key, const CPdfObject& value);
    void add(std::string_view key, CPdfObject&& value);
    // The entry with one level of reference followed.
    CPdfObject get(std::string_view key) const;
    // The entry as stored: a reference stays a reference.
    CPdfObject getUnresolved(std::string_view key) const;
    bool has(std::string_view key) const { return m_entries.find(key) != m_entries.end(); }
    // Every entry as stored, in key order.
    template <class Visit>
    void forEach(Visit&& visit) const
    {
        for (const auto& [key, value] : m_entries) visit(std::string_view(key), value);
    }

    CObjectResolver* resolver() const noexcept { return m_resolver; }
    void setResolver(CObjectResolver* resolver) noexcept { m_resolver = resolver; }

private:
    CObjectResolver* m_resolver;
    std::map<std::string, CPdfObject, std::less<>> m_entries;
};

} // namespace tessaro
