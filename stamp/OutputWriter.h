#pragma once

#include "reader/PdfXref.h"
#include "stamp/OutputFile.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

namespace tessaro {

class CRawObjectSource;

// One row per output object number: the source of the cross-reference table.
struct OutputObjectEntry {
    int64_t offset = 0;      // position of the object's first byte in the output
    int32_t generation = 0;
    bool written = false;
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
    // Records that object number, of the given generation, starts here.
    void beginObject(int32_t number, int32_t generation);
    void writeObjectNumber(int32_t number);
    void writeXrefTable();
    void writeTrailer(int64_t xrefPosition, int32_t rootNum, int32_t rootGen, int32_t infoNum, int32_t infoGen);

    COutputFile& file() noexcept { return m_out; }

private:
    COutputFile& m_out;
};

} // namespace tessaro
