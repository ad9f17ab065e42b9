#pragma once

#include <string>
#include <string_view>

namespace tessaro {

// The bytes as one zlib stream, for a /FlateDecode stream of the output
// (a font program, a /ToUnicode map), made by zlib's compress2 through
// reader/ZlibCodec, the one file that includes zlib. Throws CPdfException
// (internal) when zlib cannot (out of memory).
std::string flateData(std::string_view bytes);

} // namespace tessaro
