#include "stamp/RewriteWriter.h"

#include "reader/InputFile.h"
#include "stamp/RawObjectSource.h"

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>

namespace tessaro {

namespace {

// The header copy moves through memory in pieces of this size.
constexpr size_t kCopyChunk = 1 << 20;

// The header line and, when the next line is a comment (the binary marker),
// that line too: where the first object starts is unknown.
size_t headerLinesLength(std::string_view head)
{
    auto lineEnd = [&head](size_t from) {
        size_t i = head.find_first_of("\r\n", from);
        if (i == std::string_view::npos) return head.size();
        if (head[i] == '\r' && i + 1 < head.size() && head[i + 1] == '\n') ++i;
        return i + 1;
    };
    size_t end = lineEnd(0);
    if (end < head.size() && head[end] == '%') end = lineEnd(end);
    return end;
}

// The header line written for an input whose own names no version.
constexpr std::string_view kFallbackHeader = "%PDF-1.7";

// Whether the header line reads "%PDF-" digit "." digit.
bool namesVersion(std::string_view head)
{
    auto digit = [&head](size_t i) { return i < head.size() && head[i] >= '0' && head[i] <= '9'; };
    return head.rfind("%PDF-", 0) == 0 && digit(5) && head.size() > 6 && head[6] == '.' && digit(7);
}

} // namespace

void CRewriteWriter::copyHeader(CRawObjectSource& input, const XrefTable& entries)
{
    const CInputFile& file = input.file();
    const int64_t start = input.headerOffset();
    const int64_t available = file.size() - start;
    const std::string head = input.readExact(start, static_cast<size_t>(std::min<int64_t>(available, 1024)));
    const auto minimum = static_cast<int64_t>(headerLinesLength(head));

    // The smallest offset of an object stored in the file; offsets inside
    // the header line or past the file's end are of no use.
    int64_t first = std::numeric_limits<int64_t>::max();
    entries.forEachPresent([&](size_t n, const XrefEntry& entry) {
        if (n == 0 || entry.kind != kXrefInUse) return;
        const int64_t offset = entry.offset;
        if (offset >= minimum && offset <= available) first = std::min(first, offset);
    });
    if (first == std::numeric_limits<int64_t>::max()) first = minimum;

    // A header line that names no version ("%PDF-", "%PDF-1") is one readers
    // reject in the output though they opened the input: the output names
    // the version that holds every feature a file can use.
    int64_t done = 0;
    if (!namesVersion(head)) {
        m_out.write(kFallbackHeader);
        done = static_cast<int64_t>(std::min(head.find_first_of("\r\n"), head.size()));
    }
    while (done < first) {
        const auto count = static_cast<size_t>(std::min<int64_t>(first - done, kCopyChunk));
        m_out.write(input.readExact(start + done, count));
        done += static_cast<int64_t>(count);
    }
}

void CRewriteWriter::finish(const XrefTable& entries, const OutputTrailer& trailer)
{
    const int64_t xrefPosition = m_out.position();
    writeXrefTable(entries);
    writeTrailer(xrefPosition, trailer);
}

void CRewriteWriter::writeXrefTable(const XrefTable& entries)
{
    // Subsections [first, end): the head of the free list, then each run of
    // rows whose gaps stay under kMaxFreeRun.
    std::vector<std::pair<size_t, size_t>> sections{{0, 1}};
    objectTable.forEachPresent([&](size_t n, const OutputObjectEntry& row) {
        if (n == 0 || !row.written()) return;
        if (n - sections.back().second >= kMaxFreeRun) sections.emplace_back(n, n);
        sections.back().second = n + 1;
    });

    std::string text = "xref\n";
    for (const auto& [first, end] : sections) {
        text += std::to_string(first) + " " + std::to_string(end - first) + "\r";
        if (first == 0) text += "0000000000 65535 f \r";
        for (size_t n = std::max<size_t>(first, 1); n < end; ++n) writeXrefLine(text, n, entries);
    }
    m_out.write(text);
}

void CRewriteWriter::writeTrailer(int64_t xrefPosition, const OutputTrailer& trailer)
{
    const std::string text = "trailer\n<<\n/Size " + std::to_string(objectTable.size()) + "\n" + trailerEntries(trailer)
        + ">>\nstartxref\n" + std::to_string(xrefPosition) + "\n%%EOF";
    m_out.write(text);
}

} // namespace tessaro
