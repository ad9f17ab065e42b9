#pragma once

// What a PDF needs of a bare CFF font program that HarfBuzz does not say:
// whether it is CID-keyed, and then which CID each glyph has. In a PDF a
// CIDFontType0 selects glyphs of a CID-keyed program by the CIDs of its
// charset, and those of any other CFF program by glyph number.

#include <cstdint>
#include <string_view>
#include <vector>

namespace tessaro::text {

struct CffCharset {
    bool readable = false;  // false: the program is damaged where these are read
    bool cidKeyed = false;  // its Top DICT has a ROS (registry, ordering, supplement)
    // For a CID-keyed program, the CID of each glyph (glyph 0 has CID 0).
    std::vector<uint32_t> cidOf;
};

// Reads the first font of a CFF program (one table 'CFF '), checking every
// offset and count against its bytes.
CffCharset readCffCharset(std::string_view cff, unsigned glyphCount);

} // namespace tessaro::text
