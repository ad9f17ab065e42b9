/*
 * Fetches the stored element, then resolves it; an index out of range throws.
 */
#include "reader/PdfArray.h"

namespace tessaro {

CPdfObject CPdfArray::get(int32_t index) const
{
    return element(index).resolve(m_resolver);
}

} // namespace tessaro
