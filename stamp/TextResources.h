#pragma once

#include "text/FontSubset.h"
#include "text/Standard14.h"

#include <cstdint>
#include <map>
#include <string>

namespace tessaro {

class CFontUse;

// The objects a text stamp adds to the output, as texts from the blank after
// their numbers through "endobj" and a line end, as the picture's are: its
// font, and the transparency state it is drawn through. New objects' texts,
// so an encrypted output seals them as it seals the picture's
// (COutputEncryptor::sealNew).

// A standard font by name: nothing embedded, codes in WinAnsiEncoding, or
// the font's built-in encoding for Symbol and ZapfDingbats.
std::string makeStandard14FontObject(text::Standard14Font font);

// "ABCDEF": the tag a subset's name carries ("ABCDEF+DejaVuSans"), six
// capital letters from a value of the run's seed, so that two subsets of a
// font in one reader's cache are told apart.
std::string subsetTag(uint64_t seedValue);

// The numbers the caller gave the embedded font's five objects.
struct EmbeddedFontNumbers {
    int32_t font = 0;        // the Type 0 font the page's /Font names
    int32_t cidFont = 0;     // its descendant
    int32_t descriptor = 0;
    int32_t fontFile = 0;    // the font program
    int32_t toUnicode = 0;   // the map readers extract the text by
};

// The five objects' texts, by the numbers given.
struct EmbeddedFontObjects {
    std::string font;
    std::string cidFont;
    std::string descriptor;
    std::string fontFile;
    std::string toUnicode;
};

// The glyphs a stamp drew as a Type 0 font with Identity-H: a CIDFontType2
// (TrueType outlines in FontFile2, /CIDToGIDMap /Identity) or a
// CIDFontType0 (a CFF program in FontFile3, /Subtype /CIDFontType0C), its
// descriptor from the font's metrics, the widths of the glyphs drawn, and a
// /ToUnicode map of their characters. The font program and the map are
// Flate-compressed. subset is use.makeSubset()'s.
EmbeddedFontObjects makeEmbeddedFontObjects(const CFontUse& use, const text::FontSubset& subset,
                                            const std::string& tag, const EmbeddedFontNumbers& numbers);

// The /W array of widths by CID, consecutive CIDs in one run:
// "[3[600 550]17[278]]".
std::string widthsArray(const std::map<uint32_t, int32_t>& widths);
// The /ToUnicode CMap's text: each CID (two bytes, Identity-H) to the
// UTF-16 of its characters, at most 100 to a section as the CMap format
// allows.
std::string toUnicodeCMap(const std::map<uint32_t, std::u32string>& texts);

// The text's transparency state: the fill alpha and, for outlined text,
// the stroking alpha, both the percentage divided by 100 (0 to 1).
std::string makeTextExtGStateObject(float opacity);

} // namespace tessaro
