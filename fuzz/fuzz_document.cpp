// Opening a document, then fetching every object of its table as a value and
// as raw bytes, and reading every stream to its end.
#include "fuzz/Drain.h"
#include "fuzz/FuzzFile.h"
#include "reader/PdfDocument.h"
#include "reader/PdfException.h"

using namespace tessaro;

namespace {

// Objects fetched at most. An input of 16 KB stores about a thousand objects
// in the file; a table or an object stream may name far more, and fetching
// every one of them made such inputs cost a hundred others.
constexpr size_t kMaxObjectsRead = 4096;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CFuzzFile file("document");
    CPdfDocument document;
    try {
        document.open(file.write(data, size));
    } catch (const CPdfException&) {
        return 0;
    }
    CPdfXref& xref = document.xref();
    const auto count = static_cast<int32_t>(std::min<size_t>(xref.entries().size(), kMaxObjectsRead));
    for (int32_t n = 0; n < count; ++n) {
        const XrefEntry entry = xref.entries()[static_cast<size_t>(n)];
        try {
            const CPdfObject value = xref.fetchObject(n, entry.kind == kXrefInUse ? entry.generation : 0);
            if (CPdfStream* stream = value.stream()) {
                drain(*stream);
            }
            if (entry.kind == kXrefCompressed) (void)xref.fetchRawObject(n, 0);
            // Located where it is a stream: for any other value the search
            // parses the object a second time to say it is none.
            if (entry.kind == kXrefInUse && value.stream()) (void)xref.locateStream(n, entry.generation);
        } catch (const CPdfException&) {
        }
    }
    return 0;
}
