#pragma once

#include "reader/Limits.h"
#include "reader/PdfObject.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tessaro {

class COutputWriter;
class CPdfDict;
class CPdfXref;

// PDF text of parsed values: the one place the engine writes values back
// as PDF syntax (everything else it copies as the file's own bytes). Each
// reads back through our parser, and any reader's, as the value it was.

// A name's bytes after its "/": every byte outside the printable ASCII
// range, PDF's delimiters and white space, and "#" itself as #xx.
std::string pdfName(std::string_view name);
// A string with every byte: a literal string, its backslashes, parentheses
// and control bytes escaped, where the bytes are mostly printable text; a
// hex string otherwise. Never a raw line end, so the text stays one line.
std::string pdfString(std::string_view bytes);
// A real in plain decimal notation (readers take no exponent), the shortest
// that reads back as the same double. Magnitudes below kMinReal are 0 and
// values that are not finite too: no reader holds them.
inline constexpr double kMinReal = 1e-12;
std::string pdfReal(double value);

// Copies objects of a second opened document (a stamp file) into the
// output with new numbers: each source object reached from the values
// given is copied once (a map from the source's numbers to the output's;
// a cycle meets a number dealt already), its references rewritten, its
// strings and streams as the reader decrypts them and, when the output is
// encrypted, sealed with the output's key by the writer's new-object path.
// Streams keep their filters and stored bytes; only a /Crypt filter, which
// names the source's encryption, is dropped. The numbers come from the
// writer (COutputWriter::dealNumber), so any writer of the output serves.
class CObjectImporter {
public:
    // Objects copied for one source: a page's fonts, images and forms are
    // some hundreds, a detailed map some ten thousand; a graph this large
    // is a damaged file's reference into a whole document.
    static constexpr int64_t kMaxObjects = fuzzableLimit<int64_t>(1 << 18, 1 << 12);
    // Bytes written for one source, stream data and text together: a page
    // of photographs is tens of megabytes. Each stream is held whole while
    // it is written, so this also bounds the memory a copy takes.
    static constexpr int64_t kMaxBytes = fuzzableLimit<int64_t>(int64_t{1} << 29, int64_t{4} << 20);
    // Arrays and dictionaries nested in one value: as deep as the parser reads them.
    static constexpr int kMaxNesting = 256;
    // Stream data is read in pieces of this size.
    static constexpr size_t kReadChunk = 64 * 1024;

    // sourceName names the source file in messages.
    CObjectImporter(CPdfXref& source, COutputWriter& writer, std::string sourceName);
    CObjectImporter(const CObjectImporter&) = delete;
    CObjectImporter& operator=(const CObjectImporter&) = delete;

    // The value's PDF text for the output: each reference to a source
    // object replaced by one to its copy, whose number is dealt now and
    // which writePending writes. A reference to no object reads as null.
    std::string valueText(const CPdfObject& value);
    // The output's number for source object (number, generation), the same
    // at every call; 0 when the source has no such object.
    int32_t outputNumber(int32_t number, int32_t generation);
    // Writes every copy whose number was dealt and is not written yet, and
    // whatever they reach in turn.
    void writePending();

    // The /Filter and /DecodeParms entries of a source stream's dictionary
    // as the output writes them, without a /Crypt filter: its data is
    // decrypted when read.
    std::string filterEntries(const CPdfDict& dict);
    // All the data of a source stream value as it reads (for a stream of
    // fetchStoredObject, its bytes under its filters), counted against
    // kMaxBytes. number names the object in messages.
    std::string streamData(const CPdfObject& stream, int32_t number);
    // Writes new stream object number (dealt by the writer) with the
    // dictionary entries given (none of them /Length) and data, the data
    // sealed when the output is encrypted unless clearData (metadata the
    // output keeps in the clear).
    void writeStream(int32_t number, const std::string& entries, std::string_view data, bool clearData = false);

    // Source objects copied (written or dealt a number) and bytes written.
    int64_t objectsCopied() const noexcept { return static_cast<int64_t>(m_numbers.size()); }
    int64_t bytesWritten() const noexcept { return m_bytes; }
    COutputWriter& writer() noexcept { return m_writer; }
    CPdfXref& source() noexcept { return m_source; }

private:
    struct Pending {
        int32_t number;
        int32_t generation;
        int32_t copy;
    };

    std::string valueText(const CPdfObject& value, int depth);
    std::string arrayText(const CPdfObject& value, int depth);
    std::string dictionaryText(const CPdfDict& dict, int depth);
    // The text of a reference, dealing its copy a number.
    std::string referenceText(const CPdfObject& reference);
    // Whether the source table holds an object under that number.
    bool sourceHas(int32_t number) const;
    void writeCopy(const Pending& copy);
    void writeCopiedStream(int32_t copy, const CPdfObject& value, int32_t number);
    // Whether the output keeps this stream's data in the clear: metadata of
    // an output whose encryption leaves metadata unencrypted.
    bool keptInClear(const CPdfDict& dict) const;
    void count(int64_t bytes);
    [[noreturn]] void tooMuch(const std::string& what) const;

    CPdfXref& m_source;
    COutputWriter& m_writer;
    std::string m_sourceName;
    // Output number by source number and generation.
    std::unordered_map<uint64_t, int32_t> m_numbers;
    std::deque<Pending> m_pending;
    int64_t m_bytes = 0;
};

} // namespace tessaro
