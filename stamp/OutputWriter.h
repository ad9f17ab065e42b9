#pragma once

#include "reader/PdfXref.h"
#include "stamp/OutputFile.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

namespace tessaro {

class CRawObjectSource;

// One row per output object number: the source of the cross-reference table.
// Only the position is kept (a table row per object of a large file adds
// up): a generation is the input object's own, or 0 for a new object.
struct OutputObjectEntry {
    static constexpr int64_t kNotWritten = -1;

    int64_t offset = kNotWritten;  // position of the object's first byte in the output
    bool written() const noexcept { return offset != kNotWritten; }
};

// The output PDF's frame: what comes before the first object, the
// bookkeeping of every object written, the cross-reference table and the
// trailer. The output is written strictly front to back.
class COutputWriter {
public:
    explicit COutputWriter(COutputFile& out) : m_out(out) {}

    std::vector<OutputObjectEntry> objectTable;
    // Numbers new objects must not take (the input refers to them without
    // having them); their rows stay free.
    std::unordered_set<int32_t> reservedNumbers;

    // The input's bytes before its first object, from its "%PDF-" header on.
    void copyHeader(CRawObjectSource& input, const std::vector<XrefEntry>& entries);
    // Appends a row for a new object at the current position and writes its number.
    int32_t addObject();
    // Records that input object number starts here.
    void beginObject(int32_t number);
    void writeObjectNumber(int32_t number);
    // Input objects' lines carry the generation of their table entry, or 0
    // for one held in an object stream.
    void writeXrefTable(const std::vector<XrefEntry>& entries);
    void writeTrailer(int64_t xrefPosition, int32_t rootNum, int32_t rootGen, int32_t infoNum, int32_t infoGen);

    COutputFile& file() noexcept { return m_out; }

private:
    COutputFile& m_out;
};

} // namespace tessaro
