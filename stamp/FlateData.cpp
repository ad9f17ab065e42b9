#include "stamp/FlateData.h"

#include "reader/PdfException.h"

#include <zlib.h>

#include <limits>

namespace tessaro {

std::string flateData(std::string_view bytes)
{
    // compress2 takes a length of its own type; a stamp's data is kilobytes
    // to a few megabytes, a font file at most CFont::kMaxFontBytes.
    if (bytes.size() > std::numeric_limits<uLong>::max() / 2) {
        throw CPdfException("Internal: data too large to compress", CPdfException::Kind::internal);
    }
    const auto size = static_cast<uLong>(bytes.size());
    uLongf room = compressBound(size);
    std::string out(static_cast<size_t>(room), '\0');
    const int status = compress2(reinterpret_cast<Bytef*>(out.data()), &room,
                                 reinterpret_cast<const Bytef*>(bytes.data()), size, Z_DEFAULT_COMPRESSION);
    if (status != Z_OK) {
        throw CPdfException("Internal: zlib could not compress a stream (" + std::to_string(status) + ")",
                            CPdfException::Kind::internal);
    }
    out.resize(static_cast<size_t>(room));
    return out;
}

} // namespace tessaro
