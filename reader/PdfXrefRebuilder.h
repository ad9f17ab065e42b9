#pragma once

#include "reader/PdfObject.h"

#include <cstdint>
#include <vector>

namespace tessaro {

class CPdfXref;

// Rebuilds a table whose cross-reference data cannot be used, from what the
// file still holds: one pass over the file finds every "n g obj" header (the
// last definition of a number wins, as a later update would) and the last
// trailers; the objects held in the object streams found that way are added
// where no header stands for them. The trailer is the newest one (a classic
// trailer or a cross-reference stream's dictionary) whose /Root the rebuilt
// table holds; failing that, one made for the last catalog in the file.
class CPdfXrefRebuilder {
public:
    explicit CPdfXrefRebuilder(CPdfXref& xref) noexcept : m_xref(xref) {}

    // Fills the reader's table, trailer and catalog; throws "PDF file was
    // damaged" when the file holds neither a usable trailer nor a catalog.
    void rebuild();

private:
    void addHeaders();
    // Reads each object once: notes the object streams (whose objects it
    // then adds), the cross-reference streams and the last catalog.
    void addObjectStreams();
    void chooseTrailer();

    struct Candidate {
        int64_t at;        // file offset, for which is newest
        CPdfObject dict;   // a cross-reference stream's dictionary
    };

    CPdfXref& m_xref;
    std::vector<Candidate> m_xrefStreams;
    int64_t m_catalogAt = -1;
    CPdfObject m_catalog;  // a reference to the last catalog in the file
};

} // namespace tessaro
