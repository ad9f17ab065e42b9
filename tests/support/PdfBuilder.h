#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaro::test {

// zlib-compresses bytes (for Flate fixtures).
std::string deflate(std::string_view bytes);

// Writes a small PDF from readable text. Objects are appended as given; the
// builder remembers where each starts and writes the cross-reference data
// (a classic table or a stream) and the trailer for them, so a fixture
// shows its point and never a hand-counted offset.
//
//   PdfBuilder pdf;
//   pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
//   pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
//   pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
//   pdf.xrefTable("/Root 1 0 R");
class PdfBuilder {
public:
    explicit PdfBuilder(std::string_view header = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");

    // Appends bytes as they are.
    PdfBuilder& raw(std::string_view bytes);
    // "n g obj\n" body "\nendobj\n"
    PdfBuilder& object(int number, std::string_view body, int generation = 0);
    // A stream object; dictEntries go inside << >> before the /Length the builder adds.
    PdfBuilder& stream(int number, std::string_view dictEntries, std::string_view data, int generation = 0);
    // An object stream holding the given objects (number, text); they are
    // listed as compressed in the next cross-reference stream.
    PdfBuilder& objectStream(int number, const std::vector<std::pair<int, std::string>>& objects,
                             std::string_view extraEntries = "");

    // A classic table for the objects written since the last section (with
    // the free head entry 0 in the first section), "trailer", the trailer
    // entries, startxref and %%EOF. /Size and /Prev are added. Returns the
    // table's offset.
    int64_t xrefTable(std::string_view trailerEntries);
    // A cross-reference stream object for the same objects (and itself).
    // /Size, /W, /Index, /Prev, /Length are added; widths are {1, 4, 2}.
    // With predictor 12 the rows are PNG Up encoded and /DecodeParms added.
    int64_t xrefStream(int number, std::string_view dictEntries, bool compress = true, int predictor = 0);

    int64_t offsetOf(int number) const { return m_offsets.at(number); }
    const std::string& bytes() const noexcept { return m_bytes; }
    int64_t size() const noexcept { return static_cast<int64_t>(m_bytes.size()); }
    // Offsets count from the header: bytes before it shift nothing.
    PdfBuilder& junkBeforeHeader(std::string_view junk);

private:
    struct Entry {
        int kind = 1;          // 1 in file, 2 compressed
        int64_t offset = 0;    // or the object stream's number
        int generation = 0;    // or the index in the object stream
    };
    std::pair<int, std::vector<std::pair<int, Entry>>> takeSection();

    std::string m_bytes;
    int64_t m_headerAt = 0;
    std::map<int, Entry> m_section;
    std::map<int, int64_t> m_offsets;
    int m_size = 1;
    int64_t m_lastXref = -1;
};

// A catalog and `pages` pages in one page-tree node, each page's dictionary
// holding pageEntries besides /Type and /Parent, with a classic table.
std::string pdfWithPages(int pages, std::string_view pageEntries);

} // namespace tessaro::test
