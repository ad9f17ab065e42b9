#pragma once

#include "reader/Limits.h"
#include "reader/PdfObject.h"

#include <cstdint>
#include <vector>

namespace tessaro {

class CPdfDict;
class CPdfXref;

// Rebuilds a table whose cross-reference data cannot be used, from what the
// file still holds: one pass over the file finds every "n g obj" header (the
// last definition of a number wins, as a later update would) and the last
// trailers; headers and trailers inside another object's stream data (a PDF
// attached to this one) are not the file's own. The objects held in the
// object streams found that way are added where no header stands for them.
// The trailer is the newest one (a classic trailer or a cross-reference
// stream's dictionary) whose /Root the rebuilt table holds; failing that,
// one made for the last catalog in the file. A trailer without /Encrypt
// takes it from any other the file holds, and one made names the
// encryption dictionary found among the objects: an encrypted file never
// reads as a plain one because the trailer that said so was lost.
class CPdfXrefRebuilder {
public:
    // Stream objects read to find where their data ends, and objects read
    // to find object streams, cross-reference streams, catalogs and
    // encryption dictionaries. Past this many the rest are taken as they
    // stand: the headers alone still give their places.
    static constexpr size_t kMaxObjectsRead = fuzzableLimit(1'000'000, 1 << 14);
    // Cross-reference streams kept as trailer candidates, the newest: only
    // the newest matter, and each keeps a dictionary.
    static constexpr size_t kMaxXrefStreamsKept = 16;

    explicit CPdfXrefRebuilder(CPdfXref& xref) noexcept : m_xref(xref) {}

    // Fills the reader's table, trailer and catalog; throws "PDF file was
    // damaged" when the file holds neither a usable trailer nor a catalog.
    void rebuild();

private:
    void addHeaders();
    // The table from the headers the index holds: the newest of each number.
    void takeNewestHeaders();
    // Drops the headers and trailers that lie inside a stream's data.
    void dropWhatStreamsHold();
    // Reads each object once: notes the object streams (whose objects it
    // then adds), the cross-reference streams, the last catalog and the last
    // encryption dictionary.
    void addObjectStreams();
    void noteObject(int32_t number, int64_t offset, std::vector<int32_t>& objectStreams);
    void chooseTrailer();
    // Gives the chosen trailer the /Encrypt and /ID it lacks; made when no
    // trailer survived and it was made for the catalog.
    void keepProtection(CPdfDict& trailer, bool made);

    struct Candidate {
        int64_t at;        // file offset, for which is newest
        CPdfObject dict;   // a cross-reference stream's dictionary
    };

    CPdfXref& m_xref;
    std::vector<Candidate> m_xrefStreams;
    int64_t m_catalogAt = -1;
    CPdfObject m_catalog;  // a reference to the last catalog in the file
    int64_t m_encryptionAt = -1;
    CPdfObject m_encryption;  // a reference to the last encryption dictionary
    // Of every trailer the file holds, usable or not: the newest /Encrypt and /ID.
    int64_t m_encryptAt = -1;
    CPdfObject m_encrypt;
    int64_t m_idAt = -1;
    CPdfObject m_id;
};

} // namespace tessaro
