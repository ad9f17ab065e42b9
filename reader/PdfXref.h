#pragma once

#include "reader/Limits.h"
#include "reader/ObjectResolver.h"
#include "reader/PagedTable.h"
#include "reader/PdfObject.h"
#include "reader/PdfStream.h"

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace tessaro {

class CPdfCrypt;
class CPdfDict;
class CPdfException;
class CPdfObjectStream;

enum XrefKind : int32_t {
    kXrefFree = 0,        // free, or a slot no section wrote
    kXrefInUse = 1,       // offset is the byte offset of the object's header
    kXrefCompressed = 2,  // offset is the object stream's number, generation the index in it
};

// A large file has hundreds of thousands of entries: each takes 12 bytes,
// the offset and the kind sharing one 64-bit word.
#pragma pack(push, 4)
struct XrefEntry {
    static constexpr int64_t kUnset = -1;
    static constexpr int kOffsetBits = 48;

    int64_t offset : kOffsetBits = kUnset;  // CPdfXref::kMaxEntryOffset keeps every value in range
    int64_t kind : 64 - kOffsetBits = kXrefFree;
    int32_t generation = 0;
};
#pragma pack(pop)
static_assert(sizeof(XrefEntry) == 12);

// The entries by object number. Its size() is one past the highest entry in
// use (stored or compressed); free lines above it say nothing a reader needs.
using XrefTable = CPagedTable<XrefEntry>;

// Where a stream object's data lies in the file, and its dictionary.
struct StreamLocation {
    int64_t start = 0;   // absolute file offset of the first data byte
    int64_t length = 0;  // /Length, already checked to end in front of "endstream"
    CPdfObject dictionary;
};

// The input's cross-reference data: one table indexed by object number, the
// newest trailer, and the fetching of objects by number and generation.
class CPdfXref final : public CObjectResolver {
public:
    // The PDF standard's largest object number is 8,388,607; no number the
    // file names goes beyond it.
    static constexpr int64_t kMaxEntries = fuzzableLimit(8'388'608, 1 << 16);
    // References can lead from a stream's /Length into object streams and on;
    // nesting deeper than this is a loop in a damaged file.
    static constexpr int kMaxFetchNesting = 32;
    // Fetches made on behalf of one outer fetch (a stream's /Length and filter
    // entries, an object stream and its own entries). A real object needs a
    // handful; without a bound, references that branch at every level (a
    // /Filter and a /DecodeParms naming the object itself) cost 2^32 parses.
    // The fuzz build allows 8, still twice what a real object needs:
    // an input of such objects otherwise costs 64 parses an object.
    static constexpr int kMaxNestedFetches = fuzzableLimit(64, 8);
    // Decoded object streams kept ready, so that pages and their resources in
    // different object streams do not decode one another away: as many as
    // fit this many bytes, and always the one in use.
    static constexpr int64_t kObjectStreamCacheBytes = fuzzableLimit(8LL << 20, 1LL << 20);
    // An object stream decoded this many times is kept for the rest of the
    // run, outside the budget: the run has shown it comes back to it, and
    // streams larger than the budget would otherwise push one another out
    // at every fetch. Each is thus inflated at most this often.
    static constexpr int kDecodesBeforeKept = 2;
    // Streams kept that way at once, the least recently used going first:
    // enough for pages that alternate among a few large streams, and few
    // enough that a run which returns to many small ones keeps the memory
    // of the budget instead of every stream it has met twice.
    static constexpr size_t kMaxKeptStreams = 4;
    // A table entry this far off its object is taken for damage, not for a
    // writer's miscount (a line end counted twice, a byte-order mark).
    static constexpr int64_t kMisplacedHeaderWindow = 1024;
    // The largest generation an object can have: a table line stating more
    // names no object the file holds.
    static constexpr int64_t kMaxGeneration = 65535;
    // Page-tree nodes read at load to look for kids past the table: a tree
    // of a million pages has a few thousand nodes above its pages.
    static constexpr size_t kMaxTreeNodesChecked = 1 << 14;
    // Offsets past this (64 terabytes) are no real file's.
    static constexpr int64_t kMaxEntryOffset = int64_t{1} << 46;
    static_assert(kMaxEntryOffset < int64_t{1} << (XrefEntry::kOffsetBits - 1), "an entry holds every offset");

    CPdfXref();
    CPdfXref(const CPdfXref&) = delete;
    CPdfXref& operator=(const CPdfXref&) = delete;
    ~CPdfXref();

    void load(const RefPtr<CPdfStream>& stream);

    // The file's encryption, once its key is known: objects fetched after
    // this have their strings and streams decrypted. Object streams decoded
    // before it are decoded again.
    void setCrypt(std::shared_ptr<const CPdfCrypt> crypt);
    const CPdfCrypt* crypt() const noexcept { return m_crypt.get(); }
    const std::shared_ptr<const CPdfCrypt>& sharedCrypt() const noexcept { return m_crypt; }
    // Whether parsers keep the NUL bytes of strings: while the encryption
    // dictionary is fetched, whose keys are binary.
    bool keepsStringBytes() const noexcept override { return m_keepStringBytes; }
    // The object fetched with its strings kept whole and never decrypted.
    CPdfObject fetchBinaryObject(int32_t number, int32_t generation);
    // The object as a copy into another file takes it: its strings with
    // every byte, decrypted, and a stream's data decrypted but left under its
    // filters (the bytes an unencrypted file would store). Null where
    // fetchObject gives null; what the fetch reads on the way (an indirect
    // /Length, an object stream) is read as fetchObject reads it.
    CPdfObject fetchStoredObject(int32_t number, int32_t generation);
    // A dictionary object stored in the file whose opening "<<" is damaged
    // (other bytes before its first key), read from its first key to its
    // "endobj", strings kept whole: an encryption dictionary that would
    // otherwise leave the file unreadable. Null when that reads as no
    // dictionary either.
    CPdfObject fetchDamagedDictionary(int32_t number, int32_t generation);
    // Bytes read of such an object: an encryption dictionary is a few hundred.
    static constexpr int64_t kMaxDamagedDictionaryBytes = 64 << 10;

    // The object, or null when it is missing, free, does not match, or has
    // a number outside every range the file's sections name.
    CPdfObject fetchObject(int32_t number, int32_t generation) override;
    // The bytes of an object held in an object stream, or nothing. They stay
    // valid until the next call that needs another object stream; callers
    // copy them at once.
    std::optional<std::string_view> fetchRawObject(int32_t number, int32_t generation);
    // Where the data of a stream object stored in the file (kind 1) lies,
    // found without decoding anything; nothing when the object is not a
    // stream or its /Length does not end in front of "endstream".
    std::optional<StreamLocation> locateStream(int32_t number, int32_t generation);
    // An object stored in the file whose header is not at the offset its
    // entry states: the nearest such header within kMisplacedHeaderWindow
    // bytes, or failing that the nearest anywhere in the file; the entry
    // then takes its offset (every reader of the table sees the same
    // place). Nothing when the file holds no such header.
    std::optional<int64_t> relocateObject(int32_t number, int32_t generation);
    // Where the data of a stream that begins at the file offset start ends
    // when its /Length does not end it: in front of the line end before the
    // first "endstream" after start, found in the whole-file index, or
    // before an "endobj" that comes first (the stream lacks "endstream").
    // Nothing when neither follows.
    std::optional<int64_t> streamDataEnd(int64_t start) override;
    // Whether the object is an array, told from its first token for an
    // object stored in the file: a contents array is known from a content
    // stream without reading the stream's dictionary.
    bool isArrayObject(int32_t number, int32_t generation);

    // Whether the object stream is decoded and cached, so that fetching from
    // it costs no decoding; and how many decodings the reader has made.
    bool objectStreamReady(int32_t streamNumber) const;
    // The decoded bytes the cache may keep (kObjectStreamCacheBytes unless set).
    void setObjectStreamBudget(int64_t bytes) noexcept { m_objectStreams.budget = bytes; }
    int64_t objectStreamDecodes() const noexcept { return m_objectStreamDecodes; }

    const XrefTable& entries() const noexcept { return m_entries; }
    // One past the highest number the file's sections name (a subsection's
    // range, a stream's /Size): the numbers fetchObject may find; those
    // past it read as null. Only a number: nothing is held for it.
    int64_t namedSize() const noexcept { return m_namedSize; }
    // A buffer decoders fill before the data is kept in one of its own size.
    std::string& decodeScratch() noexcept { return m_decodeScratch; }
    const CPdfObject& trailer() const noexcept { return m_trailer; }
    int64_t startOffset() const noexcept { return m_start; }
    // Where the newest cross-reference section starts (what the last
    // startxref states, from the header on); 0 when the table was rebuilt.
    // An update appended to the file names it as its /Prev.
    int64_t newestSection() const noexcept { return m_newestSection; }
    // Whether the file's own cross-reference data could not be used and the
    // table was rebuilt by scanning the file.
    bool rebuilt() const noexcept { return m_rebuilt; }

    int32_t rootNum = 0;
    int32_t rootGen = 0;
    int32_t infoNum = 0;
    int32_t infoGen = 0;

private:
    class FetchGuard;
    friend class CPdfXrefRebuilder;

    // The table and trailer as the file's sections give them; throws when
    // they cannot be read or name no usable catalog.
    void readSections();
    // Whether the page tree names an object past the table whose header the
    // file holds (a table cut short). Only nodes that hold other nodes have
    // their kids read.
    bool pageTreeOutgrowsTable();
    std::optional<int32_t> numberPastTableInPageTree();
    bool holdsHeaderOf(int32_t number);
    // The failure a reader reports for memory exhaustion, saying where.
    static CPdfException memoryRanOut(const std::string& where);
    int64_t findStartXref();
    std::optional<int64_t> readSection(int64_t offset);
    std::optional<int64_t> readTable(class CPdfParser& parser);
    std::optional<int64_t> readXrefStreamObject(class CPdfParser& parser, int32_t number, int64_t offset);
    std::optional<int64_t> readXrefStream(const CPdfObject& streamValue);
    bool headerAt(int64_t offset, int32_t number, int32_t generation);
    // The nearest header of the object anywhere in the file.
    std::optional<int64_t> findHeaderInFile(int32_t number, int32_t generation, int64_t near);
    // The absolute offset of the first word standing as a token in [from, to).
    std::optional<int64_t> findWord(std::string_view word, int64_t from, int64_t to);
    // Makes the whole-file index of headers and trailers, once.
    // Its headers are at most kMaxHeadersKept.
    void scanFile();
    // An unbounded stream over the file from an offset the file states.
    RefPtr<CPdfStream> streamAt(int64_t offset) const;
    const CPdfObjectStream* objectStream(int32_t streamNumber);
    void readStreamSection(CPdfStream& stream, int64_t first, int64_t count, const int32_t widths[3]);
    std::optional<int64_t> prevOffset(const CPdfDict& dict) const;
    void grow(int64_t size);
    void setEntry(int64_t number, int64_t offset, int32_t generation, int32_t kind);
    bool outsideTable(int32_t number) const noexcept;
    // fetchObject's work, or with stored fetchStoredObject's, for the
    // outermost fetch and any nested one.
    CPdfObject fetchGuarded(int32_t number, int32_t generation, bool stored);
    // The same for a number inside the table.
    CPdfObject fetchEntry(int32_t number, int32_t generation, bool stored);
    bool objectStreamIsBuilding(int32_t number) const;

    RefPtr<CPdfStream> m_stream;
    int64_t m_start = 0;
    int64_t m_fileSize = 0;
    XrefTable m_entries;
    int64_t m_namedSize = 0;
    int64_t m_newestSection = 0;
    CPdfObject m_trailer;
    int m_fetchNesting = 0;
    int m_nestedFetches = 0;  // made since the outermost fetch began
    std::vector<int32_t> m_building;  // object streams under construction, innermost last
    // The object streams used last, most recent first.
    class Cache {
    public:
        const CPdfObjectStream* find(int32_t streamNumber);
        bool holds(int32_t streamNumber) const;
        // kept: never pushed out, and not counted against the budget.
        const CPdfObjectStream* add(std::unique_ptr<CPdfObjectStream> reader, bool kept);
        int64_t budget = kObjectStreamCacheBytes;

    private:
        struct Held {
            std::unique_ptr<CPdfObjectStream> reader;
            bool kept;
        };
        std::list<Held> m_readers;
        int64_t m_bytes = 0;  // of the readers not kept
        size_t m_kept = 0;    // readers kept
    };
    Cache m_objectStreams;
    std::string m_decodeScratch;
    int64_t m_objectStreamDecodes = 0;
    std::unordered_map<int32_t, int> m_decodesOf;  // by object stream
    // Every "n g obj" in the file, sorted, found by one pass over the file
    // the first time an object is not near its entry's offset.
    struct FoundHeader {
        int32_t number;
        int32_t generation;
        int64_t offset;
        bool operator<(const FoundHeader& other) const noexcept
        {
            return std::tie(number, generation, offset) < std::tie(other.number, other.generation, other.offset);
        }
    };
    std::optional<std::vector<FoundHeader>> m_headersInFile;
    // Headers the index holds at most, 16 bytes each: one for every number
    // a table holds.
    static constexpr size_t kMaxHeadersKept = static_cast<size_t>(kMaxEntries);
    // Headers found before the index is first cut to the newest of each
    // number (16 MB): a file with fewer needs all of them, a file with more
    // lets the index grow only as far as the distinct numbers demand.
    static constexpr size_t kHeadersBeforeCompacting = size_t{1} << 20;
    static void keepNewestHeaders(std::vector<FoundHeader>& found);
    // Where the last kMaxTrailersKept "trailer" keywords stand, in file
    // order, found by the same pass.
    std::vector<int64_t> m_trailersInFile;
    // File offsets of the "endstream" keywords, ascending; the whole-file scan fills it.
    std::vector<int64_t> m_endstreamsInFile;
    // Only the newest trailers matter to a rebuild: a file of nothing but
    // "trailer" words keeps no more than this.
    static constexpr size_t kMaxTrailersKept = 16;
    bool m_rebuilt = false;
    bool m_rebuilding = false;  // memory failures then name the rebuild, not an object
    std::shared_ptr<const CPdfCrypt> m_crypt;
    bool m_keepStringBytes = false;
};

} // namespace tessaro
