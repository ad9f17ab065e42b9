/*
 * Stores a dictionary's entries and looks them up by key: get resolves the value through
 * m_resolver, getUnresolved returns it as stored, and a missing key gives null.
 */
#include "reader/PdfDict.h"

#include "reader/TextUtil.h"

namespace tessaro {

void CPdfDict::add(std::string_view key, const CPdfObject& value)
{
    // try_emplace keeps an existing entry, so the first of duplicate keys wins.
    m_entries.try_emplace(std::string(upToNul(key)), value);
}

void CPdfDict::add(std::string_view key, CPdfObject&& value)
{
    m_entries.try_emplace(std::string(upToNul(key)), std::move(value));
}

CPdfObject CPdfDict::get(std::string_view key) const
{
    auto it = m_entries.find(key);
    if (it == m_entries.end()) return CPdfObject::makeNull();
    return it->second.resolve(m_resolver);
}

CPdfObject CPdfDict::getUnresolved(std::string_view key) const
{
    auto it = m_entries.find(key);
    if (it == m_entries.end()) return CPdfObject::makeNull();
    return it->second;
}

} // namespace tessaro
