#include "stamp/AppendWriter.h"

#include "reader/InputFile.h"
#include "stamp/RawObjectSource.h"

#include <algorithm>
#include <string>

namespace tessaro {

namespace {

// Bytes of a cross-reference stream row's generation field.
constexpr int kGenerationWidth = 2;

// Bytes an offset field needs for the largest offset.
int offsetWidth(int64_t largest)
{
    int width = 1;
    while (width < 8 && largest >> (8 * width) != 0) ++width;
    return width;
}

void appendBigEndian(std::string& out, uint64_t value, int width)
{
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

std::vector<std::pair<size_t, size_t>> CAppendWriter::writtenRuns() const
{
    std::vector<std::pair<size_t, size_t>> runs;
    objectTable.forEachPresent([&](size_t n, const OutputObjectEntry& row) {
        if (n == 0 || !row.written()) return;
        if (runs.empty() || runs.back().second != n) runs.emplace_back(n, n);
        runs.back().second = n + 1;
    });
    return runs;
}

int64_t CAppendWriter::size() const
{
    return std::max<int64_t>(m_namedSize, static_cast<int64_t>(objectTable.size()));
}

void CAppendWriter::finish(const XrefTable& entries, const OutputTrailer& trailer)
{
    if (m_form == Form::stream) {
        writeStream(entries, trailer);
    } else {
        writeTable(entries, trailer);
    }
}

void CAppendWriter::writeTable(const XrefTable& entries, const OutputTrailer& trailer)
{
    const int64_t xrefAt = m_out.position() - m_offsetBase;
    std::string text = "xref\n";
    for (const auto& [first, end] : writtenRuns()) {
        text += std::to_string(first) + " " + std::to_string(end - first) + "\r";
        for (size_t n = first; n < end; ++n) writeXrefLine(text, n, entries);
    }
    text += "trailer\n<<\n/Size " + std::to_string(size()) + "\n/Prev " + std::to_string(m_prev) + "\n"
        + trailerEntries(trailer) + ">>\nstartxref\n" + std::to_string(xrefAt) + "\n%%EOF\n";
    m_out.write(text);
}

// The stream holds a row for itself: it is numbered first, and its rows are
// made once its own position is known. It is neither compressed nor
// encrypted (a cross-reference stream never is), so its bytes are the rows.
void CAppendWriter::writeStream(const XrefTable& entries, const OutputTrailer& trailer)
{
    const int64_t streamAt = m_out.position() - m_offsetBase;
    addObject();
    const int width = offsetWidth(streamAt);
    std::string index;
    std::string rows;
    for (const auto& [first, end] : writtenRuns()) {
        index += (index.empty() ? "" : " ") + std::to_string(first) + " " + std::to_string(end - first);
        for (size_t n = first; n < end; ++n) {
            rows += '\1';
            appendBigEndian(rows, static_cast<uint64_t>(objectTable[n].offset()), width);
            appendBigEndian(rows, static_cast<uint64_t>(generationOf(n, entries)), kGenerationWidth);
        }
    }
    std::string text = " 0 obj\n<<\n/Type /XRef\n/Size " + std::to_string(size()) + "\n/Index [" + index + "]\n/W [1 "
        + std::to_string(width) + " " + std::to_string(kGenerationWidth) + "]\n/Prev " + std::to_string(m_prev) + "\n"
        + trailerEntries(trailer) + "/Length " + std::to_string(rows.size()) + "\n>>\nstream\n";
    text += rows;
    text += "\nendstream\nendobj\nstartxref\n" + std::to_string(streamAt) + "\n%%EOF\n";
    m_out.write(text);
}

} // namespace tessaro
