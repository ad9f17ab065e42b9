/*
 * Writes an output that begins with the input's own bytes and ends with a cross-reference section
 * for what was added. begin copies the input and fixes the base that offsets count from, objects
 * are then written through the base class, and finish writes the section as a table or a stream.
 * Both forms draw on the same helpers: listedRuns picks the numbers, and rowOf says what each row
 * holds. Whether m_prev is set decides if the section covers just the new objects or the input's
 * as well.
 */
#include "stamp/AppendWriter.h"

#include "reader/InputFile.h"
#include "reader/PdfException.h"
#include "stamp/RawObjectSource.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace tessaro {

namespace {

// Bytes of a cross-reference stream row's generation field.
constexpr int kGenerationWidth = 2;

// Bytes a field needs for its largest value.
int byteWidth(int64_t largest)
{
    // For 70000, shifting by 8 leaves 273 and by 16 leaves 1, but by 24 leaves 0, so the width is
    // 3. Stopping at 8 keeps the shift below the 64 bits of the value.
    int width = 1;
    while (width < 8 && largest >> (8 * width) != 0) ++width;
    return width;
}

void appendBigEndian(std::string& out, uint64_t value, int width)
{
    // The highest byte goes first: 70000 in width 3 becomes 01 11 70 in hexadecimal. Bytes above
    // width are dropped, so width must fit the largest value of the column.
    for (int i = width - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

} // namespace

void CAppendWriter::begin(CRawObjectSource& input, const XrefTable&)
{
    const CInputFile& file = input.file();
    m_out.copyFrom(file, 0, file.size());
    m_offsetBase = input.headerOffset();
    // The first object of the update starts on a line of its own.
    if (file.size() > 0) {
        const std::string last = input.readExact(file.size() - 1, 1);
        if (last != "\n" && last != "\r") m_out.write("\n");
    }
}

std::optional<CAppendWriter::Row> CAppendWriter::rowOf(size_t n, const XrefTable& entries) const
{
    const OutputObjectEntry& written = objectTable[n];
    // A written object comes before the input's entry, so a replaced object is listed at its new
    // place. With m_prev the lookup ends after this, since the older sections still answer for the
    // rest.
    if (written.written()) return Row{1, written.offset(), generationOf(n, entries)};
    if (m_prev) return std::nullopt;
    if (n == 0) return Row{0, 0, kMaxGeneration};  // the head of the free list
    const XrefEntry& entry = entries[n];
    if (entry.kind == kXrefInUse && entry.offset >= 0) {
        return Row{1, entry.offset, std::clamp(entry.generation, 0, kMaxGeneration)};
    }
    if (entry.kind == kXrefCompressed && entry.offset >= 0 && entry.generation >= 0) {
        return Row{2, entry.offset, entry.generation};
    }
    return std::nullopt;
}

std::vector<std::pair<size_t, size_t>> CAppendWriter::listedRuns(const XrefTable& entries) const
{
    // The numbers in pages either table holds, in order: the rest are
    // neither written nor in the input.
    auto nextIn = [](const auto& table, size_t from) {
        // SIZE_MAX stands for no further number, so the smaller of the two tables' answers is
        // right even when one table ends before the other.
        const size_t next = table.nextPresent(from);
        return next < table.size() ? next : SIZE_MAX;
    };
    std::vector<std::pair<size_t, size_t>> runs;
    for (size_t n = m_prev ? 1 : 0;;) {
        const size_t next = std::min(nextIn(objectTable, n), m_prev ? SIZE_MAX : nextIn(entries, n));
        if (next == SIZE_MAX) break;
        if (rowOf(next, entries)) {
            // A number that doesn't continue the last run opens a new one: 3, 4 and 7 give [3, 5)
            // and [7, 8).
            if (runs.empty() || runs.back().second != next) runs.emplace_back(next, next);
            runs.back().second = next + 1;
        }
        n = next + 1;
    }
    // A complete section must start with object 0, the free list's head, even when neither table
    // has a page holding it.
    if (!m_prev && (runs.empty() || runs.front().first != 0)) runs.insert(runs.begin(), {0, 1});
    return runs;
}

int64_t CAppendWriter::size(const XrefTable& entries) const
{
    const auto ours = static_cast<int64_t>(objectTable.size());
    // m_namedSize keeps /Size from shrinking when an update writes only low numbers: with 12 named
    // and a table of 6, it stays 12.
    return std::max({m_namedSize, ours, m_prev ? int64_t{0} : static_cast<int64_t>(entries.size())});
}

std::string CAppendWriter::sizeAndPrev(const XrefTable& entries) const
{
    std::string text = "/Size " + std::to_string(size(entries)) + "\n";
    // Written as given, without m_offsetBase taken off, so it must already count from the header.
    if (m_prev) text += "/Prev " + std::to_string(*m_prev) + "\n";
    return text;
}

void CAppendWriter::finish(const XrefTable& entries, const OutputTrailer& trailer)
{
    if (m_form == Form::stream) {
        writeStream(entries, trailer);
    } else {
        writeTable(entries, trailer);
    }
}

// A table lists objects in the file only: an input with objects in object
// streams gets a stream (the job chooses so).
void CAppendWriter::writeTable(const XrefTable& entries, const OutputTrailer& trailer)
{
    // Taken before the section is written, because startxref must point at the word xref. With the
    // header at byte 10, a section at byte 5010 is given as 5000.
    const int64_t xrefAt = m_out.position() - m_offsetBase;
    std::string text = "xref\n";
    for (const auto& [first, end] : listedRuns(entries)) {
        text += std::to_string(first) + " " + std::to_string(end - first) + "\r";
        for (size_t n = first; n < end; ++n) {
            const std::optional<Row> row = rowOf(n, entries);
            if (row && row->type == 2) throw CPdfException("\nAn object stream's object cannot be listed in a table\n",
                                                           CPdfException::Kind::internal);
            writeXrefLine(text, row ? row->field : 0, row ? row->generation : 0, row && row->type == 1);
        }
    }
    text += "trailer\n<<\n" + sizeAndPrev(entries) + trailerEntries(trailer) + ">>\nstartxref\n"
        + std::to_string(xrefAt) + "\n%%EOF\n";
    m_out.write(text);
}

// The stream holds a row for itself: it is numbered first, and its rows are
// made once its own position is known. It is neither compressed nor
// encrypted (a cross-reference stream never is), so its bytes are the rows.
void CAppendWriter::writeStream(const XrefTable& entries, const OutputTrailer& trailer)
{
    // The position is read before addObject so that it marks the object's start. addObject in turn
    // precedes listedRuns and size, or the stream's own number would be absent from its rows.
    const int64_t streamAt = m_out.position() - m_offsetBase;
    addObject();
    const std::vector<std::pair<size_t, size_t>> runs = listedRuns(entries);
    int64_t largestField = streamAt;
    int64_t largestGeneration = 0;
    for (const auto& [first, end] : runs) {
        for (size_t n = first; n < end; ++n) {
            if (const std::optional<Row> row = rowOf(n, entries)) {
                largestField = std::max(largestField, row->field);
                largestGeneration = std::max(largestGeneration, row->generation);
            }
        }
    }
    const int width = byteWidth(largestField);
    // This column also holds indexes within object streams, which can outgrow two bytes: an index
    // of 65536 makes it three.
    const int generationWidth = std::max(kGenerationWidth, byteWidth(largestGeneration));
    std::string index;
    std::string rows;
    for (const auto& [first, end] : runs) {
        index += (index.empty() ? "" : " ") + std::to_string(first) + " " + std::to_string(end - first);
        for (size_t n = first; n < end; ++n) {
            const Row row = rowOf(n, entries).value_or(Row{0, 0, 0});
            rows += static_cast<char>(row.type);
            appendBigEndian(rows, static_cast<uint64_t>(row.field), width);
            appendBigEndian(rows, static_cast<uint64_t>(row.generation), generationWidth);
        }
    }
    std::string text = " 0 obj\n<<\n/Type /XRef\n" + sizeAndPrev(entries) + "/Index [" + index + "]\n/W [1 "
        + std::to_string(width) + " " + std::to_string(generationWidth) + "]\n" + trailerEntries(trailer) + "/Length "
        + std::to_string(rows.size()) + "\n>>\nstream\n";
    text += rows;
    text += "\nendstream\nendobj\nstartxref\n" + std::to_string(streamAt) + "\n%%EOF\n";
    m_out.write(text);
}

CAppendWriter::Form CAppendWriter::completeForm(const XrefTable& entries)
{
    bool compressed = false;
    // One compressed entry is enough to choose the stream form, since writeTable throws on a row
    // of type 2.
    entries.forEachPresent([&](size_t, const XrefEntry& entry) { compressed |= entry.kind == kXrefCompressed; });
    return compressed ? Form::stream : Form::table;
}

} // namespace tessaro
