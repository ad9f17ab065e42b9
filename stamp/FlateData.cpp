#include "stamp/FlateData.h"

#include "reader/PdfException.h"
#include "reader/ZlibCodec.h"

namespace tessaro {

std::string flateData(std::string_view bytes)
{
    // A stamp's data is kilobytes to a few megabytes, a font file at most
    // CFont::kMaxFontBytes: far below what zlib can count.
    WholeDeflate deflated = deflateWhole(bytes);
    if (deflated.failure == WholeDeflate::Failure::tooLarge) {
        throw CPdfException("Internal: data too large to compress", CPdfException::Kind::internal);
    }
    if (deflated.failure == WholeDeflate::Failure::zlib) {
        throw CPdfException("Internal: zlib could not compress a stream (" + std::to_string(deflated.status) + ")",
                            CPdfException::Kind::internal);
    }
    return std::move(deflated.bytes);
}

} // namespace tessaro
