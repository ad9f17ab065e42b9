#pragma once

#include "stamp/OutputWriter.h"

namespace tessaro {

// The output as a whole new file: the input's header, every object, one
// table and trailer.
class CRewriteWriter : public COutputWriter {
public:
    // A run of this many unwritten numbers or more is left out of the table,
    // which goes on in a subsection of its own: an input naming object
    // 8,388,607 beside a few small ones would otherwise cost 160 MB of free
    // lines. Shorter gaps are listed as free lines, as they always were.
    static constexpr size_t kMaxFreeRun = 4096;

    using COutputWriter::COutputWriter;

    void begin(CRawObjectSource& input, const XrefTable& entries) override { copyHeader(input, entries); }
    void finish(const XrefTable& entries, const OutputTrailer& trailer) override;

    // The input's bytes before its first object, from its "%PDF-" header on.
    void copyHeader(CRawObjectSource& input, const XrefTable& entries);
    // Input objects' lines carry the generation of their table entry, or 0
    // for one held in an object stream.
    void writeXrefTable(const XrefTable& entries);
    void writeTrailer(int64_t xrefPosition, const OutputTrailer& trailer);
};

} // namespace tessaro
