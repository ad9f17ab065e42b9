#include "reader/PdfWindowStream.h"

namespace tessaro {

CPdfWindowStream::CPdfWindowStream(RefPtr<CPdfStream> base, const CPdfObject& dict, bool limited,
                                   int64_t length)
    : m_base(std::move(base))
    , m_dict(dict)
    , m_limited(limited)
    , m_remaining(length)
{
}

int CPdfWindowStream::readByte()
{
    if (m_limited) {
        if (m_remaining <= 0) return kEnd;
        --m_remaining;
    }
    return m_base->readByte();
}

int CPdfWindowStream::peekByte()
{
    if (m_limited && m_remaining <= 0) return kEnd;
    return m_base->peekByte();
}

} // namespace tessaro
