/*
 * Writes objects to the output one after another and notes where each starts, as the source for
 * the cross-reference table. A row is taken from the current output position, so it must be set
 * before the object's first byte goes out. Input objects bring their number in their text, while
 * new objects have theirs dealt and written here. When an encryptor is set, object text passes
 * through it on the way to the file.
 */
#include "stamp/OutputWriter.h"

#include "reader/PdfException.h"
#include "stamp/OutputEncryptor.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <string>

namespace tessaro {

namespace {

// Pads with zeros on the left: 42 at width 5 gives 00042. A longer value is not cut.
void appendPadded(std::string& out, int64_t value, int width)
{
    std::array<char, 24> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    const auto count = static_cast<int>(result.ptr - digits.data());
    out.append(static_cast<size_t>(std::max(0, width - count)), '0');
    out.append(digits.data(), result.ptr);
}

} // namespace

void COutputWriter::writeObjectNumber(int32_t number)
{
    m_out.write(std::to_string(number));
}

int32_t COutputWriter::dealNumber()
{
    while (reservedNumbers.count(m_nextNumber) && m_nextNumber < std::numeric_limits<int32_t>::max()) ++m_nextNumber;
    // The largest 32-bit number is never dealt, so the increment below cannot overflow.
    if (m_nextNumber >= std::numeric_limits<int32_t>::max()) throw CPdfException("\nToo many objects for one output file\n");
    return m_nextNumber++;
}

int32_t COutputWriter::addObject()
{
    const int32_t number = dealNumber();
    objectTable.at(static_cast<size_t>(number)) = row();
    writeObjectNumber(number);
    return number;
}

void COutputWriter::writeNewObject(int32_t number, std::string_view text)
{
    objectTable.at(static_cast<size_t>(number)) = row();
    writeObjectNumber(number);
    if (encryptor) {
        m_out.write(encryptor->sealNew(number, text));
    } else {
        m_out.write(text);
    }
}

void COutputWriter::beginObject(int32_t number)
{
    // A negative number would become a huge index in the cast below.
    if (number < 0) throw CPdfException("\nToo many objects for one output file\n");
    objectTable.at(static_cast<size_t>(number)) = row();
}

OutputObjectEntry COutputWriter::row() const
{
    // With a base of 100, an object at position 1100 gets offset 1000.
    return OutputObjectEntry(m_out.position() - m_offsetBase);
}

int32_t COutputWriter::generationOf(size_t n, const XrefTable& entries)
{
    // n may lie past the input's table, so the size is checked before the entry is read.
    const int32_t generation = n < entries.size() && entries[n].kind == kXrefInUse ? entries[n].generation : 0;
    return std::clamp(generation, 0, kMaxGeneration);
}

void COutputWriter::writeXrefLine(std::string& text, size_t n, const XrefTable& entries)
{
    const OutputObjectEntry& row = objectTable[n];
    writeXrefLine(text, row.written() ? row.offset() : 0, row.written() ? generationOf(n, entries) : 0, row.written());
}

// A line is 20 bytes: 10 digits, a space, 5 digits and 4 closing characters. Text shorter than
// kTextChunk stays in the string for the caller to write.
void COutputWriter::writeXrefLine(std::string& text, int64_t offset, int64_t generation, bool inUse)
{
    appendPadded(text, offset, 10);
    text += ' ';
    appendPadded(text, generation, 5);
    text += inUse ? " n \r" : " f \r";
    if (text.size() >= kTextChunk) {
        m_out.write(text);
        text.clear();
    }
}

std::string COutputWriter::trailerEntries(const OutputTrailer& trailer)
{
    std::string text = "/Root " + std::to_string(trailer.rootNum) + " " + std::to_string(trailer.rootGen) + " R\n";
    if (trailer.infoNum != 0) {
        text += "/Info " + std::to_string(trailer.infoNum) + " " + std::to_string(trailer.infoGen) + " R\n";
    }
    if (!trailer.encrypt.empty()) text += "/Encrypt " + trailer.encrypt + "\n";
    if (!trailer.id.empty()) text += "/ID " + trailer.id + "\n";
    return text;
}

void COutputWriter::writeInputObject(int32_t number, std::string_view text)
{
    beginObject(number);
    if (encryptor) {
        if (const std::optional<std::string> sealed = encryptor->sealCopied(number, text)) {
            m_out.write(*sealed);
            return;
        }
    }
    m_out.write(text);
}

} // namespace tessaro
