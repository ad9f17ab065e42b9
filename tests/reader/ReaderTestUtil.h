#pragma once

// Helpers shared by the reader's tests: parsing bytes from a temporary file,
// describing values compactly, opening fixtures and writing cross-reference
// streams with any field widths.

#include "reader/InputFile.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/PdfDocument.h"
#include "reader/PdfException.h"
#include "reader/PdfFileRangeStream.h"
#include "reader/PdfParser.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro::test {

// A text escape of bytes outside printable ASCII, so table rows stay readable.
inline std::string escapeBytes(std::string_view bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

// One value as a short text: "i:5", "r:0.5", "s:Hello", "/Name", "k:obj",
// "1 0 R", "[i:1 i:2]", "dict", "stream", "true", "null", "error", "eof".
inline std::string describe(const CPdfObject& value)
{
    switch (value.kind()) {
    case kindBoolean: return value.boolean() ? "true" : "false";
    case kindInteger: return "i:" + std::to_string(value.integer());
    case kindReal: {
        char text[64];
        std::snprintf(text, sizeof text, "r:%g", value.real());
        return text;
    }
    case kindString: return "s:" + escapeBytes(value.text());
    case kindName: return "/" + escapeBytes(value.text());
    case kindNull: return "null";
    case kindArray: {
        std::string out = "[";
        for (int32_t i = 0; i < value.array()->count(); ++i) {
            if (i > 0) out += " ";
            out += describe(value.array()->element(i));
        }
        return out + "]";
    }
    case kindDictionary: return "dict";
    case kindStream: return "stream";
    case kindReference: return std::to_string(value.objectNumber()) + " " + std::to_string(value.generation()) + " R";
    case kindKeyword: return "k:" + escapeBytes(value.text());
    case kindError: return "error";
    case kindEndOfInput: return "eof";
    case kindEmpty: return "empty";
    }
    return "?";
}

// A parser without a cross-reference reader over bytes written to a file.
class BytesParser {
public:
    explicit BytesParser(std::string_view bytes, CPdfParser::StreamMode mode = CPdfParser::StreamMode::decode)
        : m_path(m_dir.write("input.bin", bytes))
        , m_file(CInputFile::open(m_path))
        , m_parser(nullptr, makeRef<CPdfFileRangeStream>(m_file, 0, CPdfFileRangeStream::kUnbounded,
                                                         CPdfObject::makeNull()),
                   mode)
    {
    }
    CPdfParser& parser() { return m_parser; }
    CPdfObject next() { return m_parser.parseObject(); }

private:
    TempDir m_dir;
    std::string m_path;
    std::shared_ptr<const CInputFile> m_file;
    CPdfParser m_parser;
};

// Every value in bytes up to the end of the input, described and joined by " | ".
inline std::string parseAll(std::string_view bytes)
{
    BytesParser in(bytes);
    std::string out;
    for (int guard = 0; guard < 1000; ++guard) {
        const CPdfObject value = in.next();
        if (value.kind() == kindEndOfInput) break;
        if (!out.empty()) out += " | ";
        out += describe(value);
    }
    return out;
}

// All bytes a stream value gives, read with readByte.
inline std::string readAll(const CPdfObject& value)
{
    std::string out;
    if (CPdfStream* stream = value.stream()) {
        for (int c; (c = stream->readByte()) != CPdfStream::kEnd;) out.push_back(static_cast<char>(c));
    }
    return out;
}

// A fixture written to a temporary folder and opened as a document.
class OpenedPdf {
public:
    explicit OpenedPdf(std::string_view bytes) { doc.open(dir.write("fixture.pdf", bytes)); }
    explicit OpenedPdf(const PdfBuilder& pdf) : OpenedPdf(pdf.bytes()) {}
    CPdfXref& xref() { return doc.xref(); }
    CPdfObject fetch(int32_t number, int32_t generation = 0) { return doc.xref().fetchObject(number, generation); }

    TempDir dir;
    CPdfDocument doc;
};

// The message open throws for bytes, or "" when the file opens.
inline std::string openMessage(std::string_view bytes)
{
    try {
        OpenedPdf pdf(bytes);
    } catch (const CPdfException& e) {
        return e.message();
    }
    return "";
}

// One row of a cross-reference stream: type, second and third field.
struct XrefRow {
    uint64_t type;
    uint64_t field2;
    uint64_t field3;
};

// Big-endian fields of the given widths, as a cross-reference stream holds them.
inline std::string encodeXrefRows(const std::vector<XrefRow>& rows, int w0, int w1, int w2)
{
    std::string data;
    auto put = [&data](uint64_t value, int width) {
        for (int b = width - 1; b >= 0; --b) data.push_back(static_cast<char>(b >= 8 ? 0 : (value >> (8 * b)) & 0xFF));
    };
    for (const XrefRow& row : rows) {
        put(row.type, w0);
        put(row.field2, w1);
        put(row.field3, w2);
    }
    return data;
}

// Appends a cross-reference stream object with the given dictionary entries
// (the /Length is added) and data, then (unless it is a hybrid file's hidden
// stream) startxref pointing at it. Returns its offset. The builder's offsets
// must count from byte 0 (no junk before the header).
inline int64_t appendXrefStream(PdfBuilder& pdf, int number, std::string_view dictEntries, std::string_view data,
                                bool withStartxref = true)
{
    const int64_t at = pdf.size();
    pdf.raw(std::to_string(number) + " 0 obj\n<< " + std::string(dictEntries) + " /Length "
            + std::to_string(data.size()) + " >>\nstream\n");
    pdf.raw(data);
    pdf.raw("\nendstream\nendobj\n");
    if (withStartxref) pdf.raw("startxref\n" + std::to_string(at) + "\n%%EOF\n");
    return at;
}

// PNG row filters as a writer applies them: each row gets its filter type
// byte (0 None, 1 Sub, 2 Up, 3 Average, 4 Paeth) and the differences.
inline std::string pngEncode(const std::vector<std::string>& rows, size_t pixelBytes,
                             const std::vector<int>& filterOfRow)
{
    std::string out;
    std::string previous(rows.empty() ? 0 : rows[0].size(), '\0');
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::string& row = rows[r];
        const int filter = filterOfRow[r % filterOfRow.size()];
        out.push_back(static_cast<char>(filter));
        for (size_t i = 0; i < row.size(); ++i) {
            const int left = i >= pixelBytes ? static_cast<uint8_t>(row[i - pixelBytes]) : 0;
            const int up = static_cast<uint8_t>(previous[i]);
            const int upLeft = i >= pixelBytes ? static_cast<uint8_t>(previous[i - pixelBytes]) : 0;
            int predicted = 0;
            switch (filter) {
            case 1: predicted = left; break;
            case 2: predicted = up; break;
            case 3: predicted = (left + up) / 2; break;
            case 4: {
                const int p = left + up - upLeft;
                const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upLeft);
                predicted = (pa <= pb && pa <= pc) ? left : (pb <= pc ? up : upLeft);
                break;
            }
            default: break;
            }
            out.push_back(static_cast<char>(static_cast<uint8_t>(row[i]) - predicted));
        }
        previous = row;
    }
    return out;
}

// Packs values of `bits` bits each, most significant bit first; the last
// byte is padded with zero bits.
inline std::string packBits(const std::vector<uint32_t>& values, int bits)
{
    std::string out((values.size() * static_cast<size_t>(bits) + 7) / 8, '\0');
    size_t bit = 0;
    for (uint32_t value : values) {
        for (int b = bits - 1; b >= 0; --b, ++bit) {
            if ((value >> b) & 1u) out[bit / 8] = static_cast<char>(out[bit / 8] | (0x80 >> (bit % 8)));
        }
    }
    return out;
}

// TIFF predictor 2 as a writer applies it to one row of values: each value
// becomes its difference from the value one pixel (colors values) before.
inline std::vector<uint32_t> tiffDifferences(const std::vector<uint32_t>& row, int colors, int bits)
{
    const uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1);
    std::vector<uint32_t> out(row.size());
    for (size_t k = 0; k < row.size(); ++k) {
        out[k] = k < static_cast<size_t>(colors) ? row[k] : ((row[k] - row[k - static_cast<size_t>(colors)]) & mask);
    }
    return out;
}

// The three objects of a one-page document, as most fixtures start.
inline void addPages(PdfBuilder& pdf)
{
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
}

} // namespace tessaro::test
