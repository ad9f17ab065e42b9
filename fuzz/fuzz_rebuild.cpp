// The rebuild of a table from what a damaged file still holds. A startxref
// that names no section is appended to every input, so that whatever the
// input's own tables and trailers say, the table is rebuilt from its object
// headers, trailers and "endstream" keywords; then every object is fetched
// and every stream read and located, where /Length that does not end the
// data leaves the end to the rebuild's index. What the rebuild answers must
// hold: every object it places in the file has its own header there, every
// object it finds in an object stream names a stream it placed, and the
// trailer's /Root is an object of the table.
#include "fuzz/Drain.h"
#include "fuzz/FuzzFile.h"
#include "reader/PdfDocument.h"
#include "reader/PdfException.h"
#include "reader/PdfFileRangeStream.h"
#include "reader/PdfParser.h"

#include <cstdlib>
#include <string>
#include <vector>

using namespace tessaro;

namespace {

// Objects fetched and read at most, as the document target does: past
// this the headers alone still show how the table was made.
constexpr size_t kMaxObjectsRead = 4096;

// What makes every input's table unusable: its last startxref names nothing.
constexpr char kNoSection[] = "\nstartxref\n0\n%%EOF\n";

void check(bool holds)
{
    if (!holds) abort();
}

// Whether "number generation obj" stands at the offset, counted from the header.
bool headerAt(CPdfDocument& document, int64_t offset, int32_t number, int32_t generation)
{
    try {
        CPdfParser parser(nullptr, makeRef<CPdfFileRangeStream>(document.file(), document.headerOffset() + offset,
                                                                CPdfFileRangeStream::kUnbounded, CPdfObject::makeNull()),
                          CPdfParser::StreamMode::raw);
        const CPdfObject num = parser.parseObject();
        const CPdfObject gen = parser.parseObject();
        const CPdfObject keyword = parser.parseObject();
        return num.kind() == kindInteger && num.integer() == number && gen.kind() == kindInteger
            && gen.integer() == generation && keyword.isKeyword("obj");
    } catch (const CPdfException&) {
        return false;
    }
}

void checkTable(CPdfDocument& document)
{
    CPdfXref& xref = document.xref();
    check(xref.rebuilt() && xref.newestSection() == 0);
    const XrefTable& entries = xref.entries();
    const int64_t fileSize = document.file()->size();
    entries.forEachPresent([&](size_t n, const XrefEntry& entry) {
        const auto number = static_cast<int32_t>(n);
        if (entry.kind == kXrefInUse) {
            check(entry.offset >= 0 && entry.offset < fileSize);
            check(headerAt(document, entry.offset, number, entry.generation));
        } else if (entry.kind == kXrefCompressed) {
            check(entry.offset > 0 && static_cast<size_t>(entry.offset) < entries.size() && entry.generation >= 0);
            check(entries[static_cast<size_t>(entry.offset)].kind == kXrefInUse);
        }
    });
    check(xref.rootNum > 0 && static_cast<size_t>(xref.rootNum) < entries.size());
    check(entries[static_cast<size_t>(xref.rootNum)].kind != kXrefFree);
}

void readObjects(CPdfDocument& document)
{
    CPdfXref& xref = document.xref();
    const int64_t fileSize = document.file()->size();
    const auto count = static_cast<int32_t>(std::min<size_t>(xref.entries().size(), kMaxObjectsRead));
    for (int32_t n = 0; n < count; ++n) {
        const XrefEntry entry = xref.entries()[static_cast<size_t>(n)];
        if (entry.kind == kXrefFree) continue;
        const int32_t generation = entry.kind == kXrefInUse ? entry.generation : 0;
        try {
            const CPdfObject value = xref.fetchObject(n, generation);
            CPdfStream* stream = value.stream();
            if (!stream) continue;
            drain(*stream);
            if (entry.kind != kXrefInUse) continue;
            if (const std::optional<StreamLocation> located = xref.locateStream(n, generation)) {
                check(located->start >= 0 && located->length >= 0 && located->start + located->length <= fileSize);
            }
        } catch (const CPdfException&) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CFuzzFile file("rebuild");
    static std::vector<uint8_t> input;
    input.assign(data, data + size);
    input.insert(input.end(), kNoSection, kNoSection + sizeof kNoSection - 1);
    CPdfDocument document;
    try {
        document.open(file.write(input.data(), input.size()));
    } catch (const CPdfException&) {
        return 0;
    }
    checkTable(document);
    readObjects(document);
    return 0;
}
