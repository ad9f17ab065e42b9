/*
 * Base-class fallbacks: getRawChar throws unless overridden, and readBytes repeats readByte,
 * testing count first so that no extra byte is consumed.
 */
#include "reader/PdfStream.h"

#include "reader/PdfException.h"

namespace tessaro {

int CPdfStream::getRawChar()
{
    throw CPdfException("Internal: called getRawChar() on non-predictor stream");
}

size_t CPdfStream::readBytes(unsigned char* out, size_t count)
{
    size_t done = 0;
    for (int c; done < count && (c = readByte()) != kEnd;) out[done++] = static_cast<unsigned char>(c);
    return done;
}

} // namespace tessaro
