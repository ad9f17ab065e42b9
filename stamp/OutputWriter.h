#pragma once

#include "reader/PagedTable.h"
#include "reader/PdfXref.h"
#include "stamp/OutputFile.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

namespace tessaro {

class CRawObjectSource;

// One row per output object number: the source of the cross-reference table.
// Only the position is kept, in the five bytes a table line's ten digits
// need (a row per object of a large file adds up): a generation is the input
// object's own, or 0 for a new object.
#pragma pack(push, 1)
class OutputObjectEntry {
public:
    // The largest offset a line of the table can state.
    static constexpr int64_t kMaxOffset = 9'999'999'999;

    OutputObjectEntry() = default;
    // offset is the position of the object's first byte in the output,
    // 0 to kMaxOffset.
    explicit OutputObjectEntry(int64_t offset) noexcept
        : m_low(static_cast<uint32_t>(offset)), m_high(static_cast<uint8_t>(offset >> 32)) {}

    bool written() const noexcept { return m_low != kNone || m_high != kNoneHigh; }
    int64_t offset() const noexcept { return static_cast<int64_t>(m_high) << 32 | m_low; }

private:
    static constexpr uint32_t kNone = UINT32_MAX;  // all ones: beyond kMaxOffset
    static constexpr uint8_t kNoneHigh = UINT8_MAX;
    uint32_t m_low = kNone;
    uint8_t m_high = kNoneHigh;
};
#pragma pack(pop)
static_assert(sizeof(OutputObjectEntry) == 5);
// The output file never grows past what a row can hold.
static_assert(COutputFile::kMaxOutputBytes == OutputObjectEntry::kMaxOffset);
static_assert(OutputObjectEntry::kMaxOffset < (int64_t{UINT8_MAX} << 32), "a written row never reads as unwritten");

// The output PDF's frame: what comes before the first object, the
// bookkeeping of every object written, the cross-reference table and the
// trailer. The output is written strictly front to back.
class COutputWriter {
public:
    // A run of this many unwritten numbers or more is left out of the table,
    // which goes on in a subsection of its own: an input naming object
    // 8,388,607 beside a few small ones would otherwise cost 160 MB of free
    // lines. Shorter gaps are listed as free lines, as they always were.
    static constexpr size_t kMaxFreeRun = 4096;

    explicit COutputWriter(COutputFile& out) : m_out(out) {}

    // Rows by object number; its size() is one past the highest number written.
    CPagedTable<OutputObjectEntry> objectTable;
    // Numbers new objects must not take (the input refers to them without
    // having them); their rows stay free.
    std::unordered_set<int32_t> reservedNumbers;

    // The input's bytes before its first object, from its "%PDF-" header on.
    void copyHeader(CRawObjectSource& input, const XrefTable& entries);
    // New objects take numbers from first up (first is above every input
    // object's number).
    void startNewObjectsAt(int32_t first) noexcept { m_nextNumber = first; }
    // Appends a row for a new object at the current position and writes its number.
    int32_t addObject();
    // Records that input object number starts here.
    void beginObject(int32_t number);
    void writeObjectNumber(int32_t number);
    // Input objects' lines carry the generation of their table entry, or 0
    // for one held in an object stream.
    void writeXrefTable(const XrefTable& entries);
    void writeTrailer(int64_t xrefPosition, int32_t rootNum, int32_t rootGen, int32_t infoNum, int32_t infoGen);

    COutputFile& file() noexcept { return m_out; }

private:
    // Appends the line of number n, and writes out text once it is long.
    void writeXrefLine(std::string& text, size_t n, const XrefTable& entries);
    // A row for an object that starts at the current position.
    OutputObjectEntry row() const;

    COutputFile& m_out;
    int32_t m_nextNumber = 1;
};

} // namespace tessaro
