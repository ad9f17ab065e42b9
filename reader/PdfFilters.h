#pragma once

#include "reader/PdfStream.h"

namespace tessaro {

// The stream to keep for a stream object: the raw stream itself when its
// dictionary names no filter, a decoder in front of it, or null when the
// filter (or a chain of filters) cannot be decoded.
RefPtr<CPdfStream> wrapFilters(const RefPtr<CPdfStream>& raw, const CPdfObject& dictValue);

} // namespace tessaro
