// Reads every clean, unencrypted PDF of the shared corpus: every in-use object
// must fetch, and the page tree must count the pages qpdf counts. Every other
// corpus file must open and fetch, or fail with the reader's own messages.
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/PdfDocument.h"
#include "reader/PdfException.h"
#include "reader/PdfFileRangeStream.h"
#include "reader/PdfParser.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace tessaro;
using namespace tessaro::test;

namespace {

struct CatalogRow {
    std::string file;
    std::string check;      // qpdf --check: clean, damaged, ...
    std::string encrypted;  // no, yes, ...
    std::string pages;      // qpdf --show-npages
};

std::vector<CatalogRow> readCatalog(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    std::map<std::string, size_t> column;
    {
        std::istringstream header(line);
        std::string name;
        for (size_t i = 0; std::getline(header, name, '\t'); ++i) column[name] = i;
    }
    std::vector<CatalogRow> rows;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::istringstream fields(line);
        for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
        auto cellOf = [&](const char* name) {
            const auto it = column.find(name);
            return it != column.end() && it->second < cells.size() ? cells[it->second] : std::string();
        };
        rows.push_back({cellOf("file"), cellOf("qpdf_check"), cellOf("encrypted"), cellOf("qpdf_npages")});
    }
    return rows;
}

// Whether the reader decodes the filter a stream dictionary names: none, or
// FlateDecode alone (as a name or an array of one).
bool decodable(const CPdfDict& dict)
{
    CPdfObject filter = dict.get("Filter");
    if (filter.kind() == kindNull) filter = dict.get("F");
    if (filter.kind() == kindNull) return true;
    if (filter.kind() == kindArray) {
        if (filter.array()->count() != 1) return false;
        filter = filter.array()->get(0);
    }
    return filter.isName("FlateDecode") || filter.isName("Fl");
}

// Whether the object's text is the keyword null itself, so that a null value
// is what the file says.
bool bodyIsNull(CPdfDocument& doc, int32_t number, const XrefEntry& entry)
{
    if (entry.kind == kXrefCompressed) {
        const std::optional<std::string_view> raw = doc.xref().fetchRawObject(number, 0);
        if (!raw) return false;
        const size_t begin = raw->find_first_not_of(" \t\r\n\f");
        const size_t end = raw->find_last_not_of(" \t\r\n\f\0");
        return begin != std::string_view::npos && raw->substr(begin, end + 1 - begin) == "null";
    }
    CPdfParser parser(nullptr,
                      makeRef<CPdfFileRangeStream>(doc.file(), doc.xref().startOffset() + entry.offset,
                                                   CPdfFileRangeStream::kUnbounded, CPdfObject::makeNull()),
                      CPdfParser::StreamMode::raw);
    const CPdfObject num = parser.parseObject();
    const CPdfObject gen = parser.parseObject();
    const CPdfObject keyword = parser.parseObject();
    return num.integer() == number && gen.integer() == entry.generation && keyword.isKeyword("obj")
        && parser.parseObject().kind() == kindNull;
}

// What falls short in one file, or an empty text.
std::string checkFile(const std::string& path, long expectedPages)
{
    std::ostringstream problems;
    CPdfDocument doc;
    try {
        doc.open(path);
    } catch (const CPdfException& e) {
        return "open failed: " + e.message();
    }
    CPdfXref& xref = doc.xref();
    const auto& entries = xref.entries();
    int shortfalls = 0;
    for (size_t n = 0; n < entries.size(); ++n) {
        const XrefEntry entry = entries[n];
        if (entry.kind != kXrefInUse && entry.kind != kXrefCompressed) continue;
        const auto number = static_cast<int32_t>(n);
        const int32_t generation = entry.kind == kXrefInUse ? entry.generation : 0;
        std::string fault;
        try {
            const CPdfObject value = xref.fetchObject(number, generation);
            if (value.kind() == kindNull) {
                if (!bodyIsNull(doc, number, entry)) fault = "null";
            } else if (value.kind() == kindEmpty || value.kind() == kindEndOfInput) {
                fault = "kind " + std::to_string(value.kind());
            } else if (value.kind() == kindError) {
                // Allowed only for a stream in the file whose filter is not ours to decode.
                const auto location = entry.kind == kXrefInUse ? xref.locateStream(number, generation) : std::nullopt;
                if (!location || decodable(*location->dictionary.dictionary())) fault = "error value";
            }
        } catch (const CPdfException& e) {
            fault = "exception \"" + e.message() + "\"";
        }
        if (!fault.empty() && shortfalls++ < 3) problems << " object " << n << ": " << fault << ";";
    }
    if (shortfalls > 3) problems << " (" << shortfalls << " objects in all);";

    try {
        const CPdfObject root = xref.fetchObject(xref.rootNum, xref.rootGen);
        const CPdfDict* catalog = root.dictionary();
        const CPdfObject pages = catalog ? catalog->get("Pages") : CPdfObject();
        const CPdfObject count = pages.dictionary() ? pages.dictionary()->get("Count") : CPdfObject();
        if (count.kind() != kindInteger || count.integer() != expectedPages) {
            problems << " /Count " << (count.kind() == kindInteger ? std::to_string(count.integer()) : "missing")
                     << ", expected " << expectedPages << ";";
        }
    } catch (const CPdfException& e) {
        problems << " page tree: exception \"" << e.message() << "\";";
    }
    return problems.str();
}

// Damaged, encrypted and odd files: opening and fetching may fail with the
// reader's own messages, but nothing else may happen (a crash or a
// sanitizer report ends the test). Returns whether the file opened.
bool survive(const std::string& path)
{
    CPdfDocument doc;
    try {
        doc.open(path);
    } catch (const CPdfException&) {
        return false;
    }
    CPdfXref& xref = doc.xref();
    for (size_t n = 0; n < xref.entries().size(); ++n) {
        const XrefEntry entry = xref.entries()[n];
        const auto number = static_cast<int32_t>(n);
        try {
            xref.fetchObject(number, entry.kind == kXrefInUse ? entry.generation : 0);
            if (entry.kind == kXrefCompressed) xref.fetchRawObject(number, 0);
        } catch (const CPdfException&) {
        }
    }
    return true;
}

} // namespace

TEST(ReaderCorpus, ReadsEveryCleanUnencryptedFile)
{
    const std::filesystem::path dir = corpusDir();
    if (dir.empty()) GTEST_SKIP() << "no corpus of real PDFs (../shared/corpus or $TESSARO_CORPUS)";
    const std::vector<CatalogRow> rows = readCatalog(dir / "catalog.tsv");
    ASSERT_FALSE(rows.empty()) << "empty catalog in " << dir;

    int checked = 0;
    int shortOnes = 0;
    int others = 0;
    int othersOpened = 0;
    for (const CatalogRow& row : rows) {
        const std::string path = (dir / row.file).string();
        if (row.check != "clean" || row.encrypted != "no") {
            ++others;
            othersOpened += survive(path) ? 1 : 0;
            continue;
        }
        ++checked;
        const std::string problems = checkFile(path, std::stol(row.pages));
        if (!problems.empty()) {
            ++shortOnes;
            std::cout << "SHORT " << row.file << ":" << problems << "\n";
        }
    }
    std::cout << "reader corpus: " << checked << " clean unencrypted files, " << checked - shortOnes << " read fully, "
              << shortOnes << " fall short; " << others << " other files read without fault (" << othersOpened
              << " opened)\n";
    EXPECT_GT(checked, 0);
    EXPECT_EQ(shortOnes, 0);
}
