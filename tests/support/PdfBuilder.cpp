/*
 * Builds PDF bytes in one growing buffer and notes where each object lands, so that
 * cross-reference data comes from the notes. Writing an object leaves a row in the pending
 * section; xrefTable or xrefStream takes those rows, writes them in runs of consecutive numbers
 * and links back to the section before. Objects written after that go into a new section, which
 * makes an incremental update. Contents of an object stream need xrefStream, since the classic
 * table has no row for them.
 */
#include "tests/support/PdfBuilder.h"

#include <algorithm>
#include <stdexcept>
#include <zlib.h>

namespace tessaro::test {

std::string deflate(std::string_view bytes)
{
    // compressBound gives the worst case; compress then overwrites size with the length really
    // used, and the string is cut to it.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    if (compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                 static_cast<uLong>(bytes.size())) != Z_OK) {
        throw std::runtime_error("compress failed");
    }
    out.resize(size);
    return out;
}

PdfBuilder::PdfBuilder(std::string_view header) : m_bytes(header) {}

PdfBuilder& PdfBuilder::junkBeforeHeader(std::string_view junk)
{
    // Offsets already noted stay right, because they are relative to the header and m_headerAt
    // moves with it.
    m_bytes.insert(0, junk);
    m_headerAt += static_cast<int64_t>(junk.size());
    return *this;
}

PdfBuilder& PdfBuilder::raw(std::string_view bytes)
{
    m_bytes.append(bytes);
    return *this;
}

PdfBuilder& PdfBuilder::object(int number, std::string_view body, int generation)
{
    const int64_t offset = size() - m_headerAt;
    // A number written twice in one section keeps only the later row, though both bodies stay in
    // the bytes.
    m_section[number] = Entry{1, offset, generation};
    m_offsets[number] = offset;
    m_size = std::max(m_size, number + 1);
    m_bytes += std::to_string(number) + " " + std::to_string(generation) + " obj\n";
    m_bytes.append(body);
    m_bytes += "\nendobj\n";
    return *this;
}

PdfBuilder& PdfBuilder::stream(int number, std::string_view dictEntries, std::string_view data, int generation)
{
    // /Length counts the data alone, without the line break put before endstream.
    std::string body = "<< " + std::string(dictEntries) + " /Length " + std::to_string(data.size()) + " >>\nstream\n";
    body.append(data);
    body += "\nendstream";
    return object(number, body, generation);
}

PdfBuilder& PdfBuilder::objectStream(int number, const std::vector<std::pair<int, std::string>>& objects,
                                     std::string_view extraEntries)
{
    std::string header;
    std::string body;
    for (size_t i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, so it is relative to the first
        // object. For 4 with "<<>>" and 5 with "7" the header is "4 0 5 5 " and a line break, and
        // /First is 9.
        header += std::to_string(objects[i].first) + " " + std::to_string(body.size()) + " ";
        body += objects[i].second + "\n";
        // No entry goes into m_offsets, as a compressed object has no file offset of its own.
        m_section[objects[i].first] = Entry{2, number, static_cast<int>(i)};
        m_size = std::max(m_size, objects[i].first + 1);
    }
    header += "\n";
    const std::string data = deflate(header + body);
    std::string entries = "/Type /ObjStm /N " + std::to_string(objects.size()) + " /First "
        + std::to_string(header.size()) + " /Filter /FlateDecode";
    if (!extraEntries.empty()) entries += " " + std::string(extraEntries);
    return stream(number, entries, data);
}

std::pair<int, std::vector<std::pair<int, PdfBuilder::Entry>>> PdfBuilder::takeSection()
{
    // The map yields rows in ascending order, which the grouping into runs relies on. m_size is
    // not reset, so /Size covers the whole file and not just this section.
    std::vector<std::pair<int, Entry>> rows(m_section.begin(), m_section.end());
    m_section.clear();
    return {m_size, rows};
}

int64_t PdfBuilder::xrefTable(std::string_view trailerEntries)
{
    auto [size, rows] = takeSection();
    const bool first = m_lastXref < 0;
    if (first) rows.insert(rows.begin(), {0, Entry{0, 0, 65535}});
    const int64_t at = this->size() - m_headerAt;
    m_bytes += "xref\n";
    // One subsection per run of consecutive numbers.
    for (size_t i = 0; i < rows.size();) {
        // Rows 0, 1, 2 and 5 give the subsections "0 3" and "5 1".
        size_t j = i + 1;
        while (j < rows.size() && rows[j].first == rows[j - 1].first + 1) ++j;
        m_bytes += std::to_string(rows[i].first) + " " + std::to_string(j - i) + "\n";
        for (size_t k = i; k < j; ++k) {
            const Entry& e = rows[k].second;
            if (e.kind == 2) throw std::logic_error("compressed objects need a cross-reference stream");
            char line[24];
            // Each row must be exactly 20 bytes, line end included, because readers find rows by
            // multiplying.
            std::snprintf(line, sizeof line, "%010lld %05d %c\r\n", static_cast<long long>(e.offset), e.generation,
                          e.kind == 0 ? 'f' : 'n');
            m_bytes += line;
        }
        i = j;
    }
    m_bytes += "trailer\n<< /Size " + std::to_string(size) + " ";
    if (!first) m_bytes += "/Prev " + std::to_string(m_lastXref) + " ";
    m_bytes.append(trailerEntries);
    m_bytes += " >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
    m_lastXref = at;
    return at;
}

int64_t PdfBuilder::xrefStream(int number, std::string_view dictEntries, bool compress, int predictor)
{
    const int64_t at = size() - m_headerAt;
    // The stream's own row goes in before the section is taken, so it lists itself and /Size
    // counts it.
    m_section[number] = Entry{1, at, 0};
    m_offsets[number] = at;
    m_size = std::max(m_size, number + 1);
    auto [size, rows] = takeSection();
    const bool first = m_lastXref < 0;
    if (first) rows.insert(rows.begin(), {0, Entry{0, 0, 65535}});

    std::string index;
    std::string data;
    // Up prediction treats the row above the first as zeros; the previous row carries over from
    // one subsection to the next.
    std::string previous(7, '\0');
    for (size_t i = 0; i < rows.size();) {
        size_t j = i + 1;
        while (j < rows.size() && rows[j].first == rows[j - 1].first + 1) ++j;
        index += std::to_string(rows[i].first) + " " + std::to_string(j - i) + " ";
        for (size_t k = i; k < j; ++k) {
            const Entry& e = rows[k].second;
            std::string row(7, '\0');
            row[0] = static_cast<char>(e.kind);
            // High byte first: offset 300 becomes 00 00 01 2C.
            for (int b = 0; b < 4; ++b) row[1 + b] = static_cast<char>((e.offset >> (8 * (3 - b))) & 0xFF);
            row[5] = static_cast<char>((e.generation >> 8) & 0xFF);
            row[6] = static_cast<char>(e.generation & 0xFF);
            if (predictor == 12) {
                data += '\x02';  // PNG Up
                // Differences wrap modulo 256: 5 after 250 is stored as 11. The leading tag byte
                // is not counted in /Columns.
                for (int b = 0; b < 7; ++b) data += static_cast<char>(row[b] - previous[b]);
                previous = row;
            } else {
                data += row;
            }
        }
        i = j;
    }
    std::string dict = "/Type /XRef /Size " + std::to_string(size) + " /W [1 4 2] /Index [" + index + "]";
    if (!first) dict += " /Prev " + std::to_string(m_lastXref);
    if (compress) dict += " /Filter /FlateDecode";
    if (predictor == 12) dict += " /DecodeParms << /Predictor 12 /Columns 7 >>";
    if (!dictEntries.empty()) dict += " " + std::string(dictEntries);
    const std::string payload = compress ? deflate(data) : data;
    // Written directly, since object() would add a row for this stream to the next section.
    m_bytes += std::to_string(number) + " 0 obj\n<< " + dict + " /Length " + std::to_string(payload.size())
        + " >>\nstream\n" + payload + "\nendstream\nendobj\n";
    m_bytes += "startxref\n" + std::to_string(at) + "\n%%EOF\n";
    m_lastXref = at;
    return at;
}

std::string pdfWithPages(int pages, std::string_view pageEntries)
{
    PdfBuilder pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    // Pages are numbered from 3, after the catalog and the tree node: two pages give objects 3 and
    // 4 and /Size 5.
    for (int i = 0; i < pages; ++i) kids += std::to_string(3 + i) + " 0 R ";
    pdf.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    for (int i = 0; i < pages; ++i) {
        pdf.object(3 + i, "<< /Type /Page /Parent 2 0 R " + std::string(pageEntries) + " >>");
    }
    pdf.xrefTable("/Root 1 0 R");
    return pdf.bytes();
}

} // namespace tessaro::test
