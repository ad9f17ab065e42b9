#pragma once

#include "reader/ByteBuffer.h"
#include "reader/InputFile.h"
#include "reader/Limits.h"
#include "reader/PdfObject.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

class CPdfXref;

// One input object as bytes, cut from the input file unparsed.
struct RawObject {
    // From the first digit of its number through "endobj" and the byte after
    // it; for an object held in an object stream, made up around its bytes.
    std::string text;
    // Whether it is an object stream (/Type /ObjStm), which is not copied.
    bool objectStream = false;
};

// Cuts the raw text of input objects from the job's own handle on the input.
// Reads go through a window of the file, since objects are mostly asked for
// in file order.
class CRawObjectSource {
public:
    CRawObjectSource(std::shared_ptr<const CInputFile> file, std::string path, int64_t headerOffset, CPdfXref& xref);

    // Nothing for a free, missing or unreadable object, or for bytes at the
    // listed offset that are not that object's header.
    std::optional<RawObject> extractRawObject(int32_t number);
    // Position of the last byte of the first "endobj" at or after start and
    // before limit.
    std::optional<int64_t> findEndobj(int64_t start, int64_t limit);
    // Exactly count bytes at offset, or a CPdfException naming the input.
    std::string readExact(int64_t offset, size_t count);

    const CInputFile& file() const noexcept { return *m_file; }
    int64_t headerOffset() const noexcept { return m_headerOffset; }

private:
    static constexpr size_t kWindowSize = fuzzableLimit<size_t>(1 << 20, 64 << 10);  // bytes kept from the last read
    static constexpr size_t kFirstScan = 4096;       // most objects end within this
    static constexpr size_t kMaxScanStep = 1 << 20;  // scans of long objects grow to this step
    // Bytes read to check an object's header (with any comment before it),
    // and to look for "endstream" after a stream's data: both stand within a
    // few bytes of where expected.
    static constexpr int64_t kHeaderBytes = 256;

    size_t read(int64_t offset, size_t count, std::string& out);
    // Where the object stored after offset ends at the latest: the start of
    // the next object in the file, or the file's end.
    int64_t nextObjectStart(int64_t offset);
    // The position just after the value of the object at offset, scanned
    // token by token within [offset, limit); known is a length already read.
    std::optional<int64_t> findValueEnd(int64_t offset, int64_t limit, size_t known);
    struct StreamData {
        int64_t end;        // file position just after the data
        bool objectStream;  // /Type /ObjStm
    };
    // A stream's data found from its text alone: a direct /Length that ends
    // just before "endstream". Nothing when the text does not tell (an
    // indirect /Length, a damaged one); the reader's parser decides then.
    std::optional<StreamData> quickStreamData(std::string_view text, int64_t offset);
    // A stream whose /Length does not end its data (the reader found the
    // data's end at its "endstream") is written with the length that does,
    // so that the output's readers find the data where we did.
    static void setStreamLength(std::string& text, int64_t length);
    // The encryption dictionary whose opening "<<" is damaged, as the reader
    // read it (from its first key): written with its "<<", so that the
    // output's readers find its keys too.
    static void repairDictionaryOpening(std::string& text);
    // The position just after "endstream" when it follows a stream's data.
    std::optional<int64_t> findEndstream(int64_t dataEnd, int64_t limit);
    [[noreturn]] void readError() const;

    std::shared_ptr<const CInputFile> m_file;
    std::string m_path;
    int64_t m_headerOffset;
    CPdfXref& m_xref;
    CByteBuffer m_window;
    int64_t m_windowStart = 0;
    // Positions of the objects stored in the file, sorted, each cut to the
    // file's size; built when first needed. A file under 4 GiB keeps them in
    // 32 bits, half the memory for a table as long as the file's objects.
    bool m_startsBuilt = false;
    std::vector<uint32_t> m_objectStarts32;
    std::vector<int64_t> m_objectStarts64;
};

} // namespace tessaro
