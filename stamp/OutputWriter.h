#pragma once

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
    // A row for an object that starts at the current position.
    OutputObjectEntry row() const;

    COutputFile& m_out;
};

} // namespace tessaro
