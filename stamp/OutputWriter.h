#pragma once

#include "reader/PagedTable.h"
#include "reader/PdfXref.h"
#include "stamp/OutputFile.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tessaro {

class COutputEncryptor;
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

// What the output's trailer names besides its size and its sections.
struct OutputTrailer {
    int32_t rootNum = 0;
    int32_t rootGen = 0;
    int32_t infoNum = 0;   // 0: no /Info
    int32_t infoGen = 0;
    std::string id;        // the /ID array as written, "[<..> <..>]"; empty: none
    std::string encrypt;   // the /Encrypt value as written; empty: none
};

// What every way of writing the output shares: the bookkeeping of the
// objects written, by number, and the numbering of new objects. How the
// output begins and ends is the subclass's: a whole new file
// (CRewriteWriter) or the input followed by an update (CAppendWriter).
// The output is written strictly front to back.
class COutputWriter {
public:
    explicit COutputWriter(COutputFile& out) : m_out(out) {}
    virtual ~COutputWriter() = default;
    COutputWriter(const COutputWriter&) = delete;
    COutputWriter& operator=(const COutputWriter&) = delete;

    // Rows by object number; its size() is one past the highest number written.
    CPagedTable<OutputObjectEntry> objectTable;
    // Numbers new objects must not take (the input refers to them without
    // having them); their rows stay free.
    std::unordered_set<int32_t> reservedNumbers;

    // What comes before the first object written.
    virtual void begin(CRawObjectSource& input, const XrefTable& entries) = 0;
    // The cross-reference data and trailer after the last object.
    virtual void finish(const XrefTable& entries, const OutputTrailer& trailer) = 0;

    // New objects take numbers from first up (first is above every input
    // object's number).
    void startNewObjectsAt(int32_t first) noexcept { m_nextNumber = first; }
    // Appends a row for a new object at the current position and writes its number.
    int32_t addObject();
    // The number the next new object takes, without writing anything: a
    // page's edits name its new streams before they are written.
    int32_t dealNumber();
    // Writes new object number (dealt before) from its text after the
    // number (" 0 obj ... endobj"), sealed when the output is encrypted.
    void writeNewObject(int32_t number, std::string_view text);
    // Records that input object number starts here.
    void beginObject(int32_t number);
    // Writes input object number from its text (its number through
    // "endobj"), sealed as the input's encryption asks when it has one.
    void writeInputObject(int32_t number, std::string_view text);
    // Set for an encrypted input, whose output keeps its protection.
    const COutputEncryptor* encryptor = nullptr;
    void writeObjectNumber(int32_t number);

    COutputFile& file() noexcept { return m_out; }

protected:
    // Highest generation a cross-reference line can state (five digits; real
    // files stop at 65535).
    static constexpr int32_t kMaxGeneration = 65535;
    // Table text is written out in pieces of about this size.
    static constexpr size_t kTextChunk = 1 << 20;

    // The generation a row of the output's table states: the input object's
    // own, 0 for a new object or one that was held in an object stream.
    static int32_t generationOf(size_t n, const XrefTable& entries);
    // Appends the table line of row n ("oooooooooo ggggg n", CR) to text, and
    // writes text out once it is long.
    void writeXrefLine(std::string& text, size_t n, const XrefTable& entries);
    // The same for a line of these fields.
    void writeXrefLine(std::string& text, int64_t offset, int64_t generation, bool inUse);
    // The trailer's entries after /Size, each on a line of its own.
    static std::string trailerEntries(const OutputTrailer& trailer);

    COutputFile& m_out;
    // Where offset 0 of the output's table lies: the input's header, for an
    // update to an input with bytes before it.
    int64_t m_offsetBase = 0;

private:
    // A row for an object that starts at the current position.
    OutputObjectEntry row() const;

    int32_t m_nextNumber = 1;
};

} // namespace tessaro
