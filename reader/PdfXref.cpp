#include "reader/PdfXref.h"

#include "reader/PdfXrefRebuilder.h"

#include "reader/PdfArray.h"
#include "reader/PdfCharClass.h"
#include "reader/PdfCrypt.h"
#include "reader/PdfDict.h"
#include "reader/PdfException.h"
#include "reader/PdfFileRangeStream.h"
#include "reader/PdfObjectStream.h"
#include "reader/PdfParser.h"
#include "reader/PdfWindowStream.h"

#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <unordered_set>

namespace tessaro {

namespace {

// Only the file's tail is searched for the newest section's offset.
constexpr int64_t kStartXrefWindow = 1023;
constexpr std::string_view kStartXref = "startxref";
// A cross-reference stream field wider than this holds no real offset or
// number; the bound keeps a hostile /W from turning each entry into a long read.
constexpr int32_t kMaxFieldWidth = 16;

bool isKeyword(const CPdfObject& value, std::string_view text)
{
    return value.isKeyword(text);
}

// Reads "number generation obj" and tells whether it names that object.
bool readObjectHeader(CPdfParser& parser, int32_t number, int32_t generation)
{
    const CPdfObject num = parser.parseObject();
    const CPdfObject gen = parser.parseObject();
    const CPdfObject keyword = parser.parseObject();
    return num.kind() == kindInteger && num.integer() == number && gen.kind() == kindInteger
        && gen.integer() == generation && keyword.isKeyword("obj");
}

bool validRun(int64_t first, int64_t count)
{
    return first >= 0 && count >= 0 && first + count <= CPdfXref::kMaxEntries;
}

} // namespace

// Counts nested fetches, so that references that lead back into themselves
// (a stream whose /Length names itself, object streams inside one another)
// end as null objects instead of recursing for ever, and references that
// branch end before their number explodes.
class CPdfXref::FetchGuard {
public:
    explicit FetchGuard(CPdfXref& xref) : m_xref(xref)
    {
        if (m_xref.m_fetchNesting++ == 0) m_xref.m_nestedFetches = 0;
        else ++m_xref.m_nestedFetches;
    }
    ~FetchGuard() { --m_xref.m_fetchNesting; }
    FetchGuard(const FetchGuard&) = delete;
    FetchGuard& operator=(const FetchGuard&) = delete;
    bool tooDeep() const
    {
        return m_xref.m_fetchNesting > kMaxFetchNesting || m_xref.m_nestedFetches > kMaxNestedFetches;
    }

private:
    CPdfXref& m_xref;
};

CPdfXref::CPdfXref() = default;
CPdfXref::~CPdfXref() = default;

CPdfException CPdfXref::memoryRanOut(const std::string& where)
{
    // Internal, not damage: no reader of damaged data may take it for an
    // unreadable object and go on without it.
    return CPdfException("Memory ran out while " + where, CPdfException::Kind::internal);
}

bool CPdfXref::pageTreeOutgrowsTable()
{
    try {
        const std::optional<int32_t> outside = numberPastTableInPageTree();
        return outside && holdsHeaderOf(*outside);
    } catch (const CPdfException& e) {
        // A tree that cannot be read is the page walk's to report, as always.
        if (e.kind() == CPdfException::Kind::internal) throw;
        return false;
    }
}

std::optional<int32_t> CPdfXref::numberPastTableInPageTree()
{
    std::vector<CPdfObject> pending;  // references to nodes yet to read
    std::unordered_set<int32_t> seen;
    std::optional<int32_t> outside;
    auto note = [&](const CPdfObject& reference, bool read) {
        if (reference.kind() != kindReference) return;
        if (outsideTable(reference.objectNumber())) {
            if (!outside) outside = reference.objectNumber();
        } else if (read && pending.size() < kMaxTreeNodesChecked && seen.insert(reference.objectNumber()).second) {
            pending.push_back(reference);  // no more kept than will be read
        }
    };
    const CPdfObject catalog = fetchObject(rootNum, rootGen);
    if (const CPdfDict* dict = catalog.dictionary()) note(dict->getUnresolved("Pages"), true);
    for (size_t read = 0; !pending.empty() && !outside && read < kMaxTreeNodesChecked; ++read) {
        const CPdfObject reference = std::move(pending.back());
        pending.pop_back();
        const CPdfObject node = fetchObject(reference.objectNumber(), reference.generation());
        const CPdfDict* dict = node.dictionary();
        const CPdfObject kids = dict ? dict->getUnresolved("Kids") : CPdfObject();
        const CPdfArray* array = kids.array();
        if (!array) continue;
        // A node counting as many pages as it has kids holds pages only:
        // its kids need no reading, so a sound file's pages are not read here.
        const CPdfObject count = dict->getUnresolved("Count");
        const bool holdsNodes = count.kind() != kindInteger || count.integer64() != array->count();
        for (int32_t i = 0; i < array->count() && !outside; ++i) note(array->element(i), holdsNodes);
    }
    return outside;
}

bool CPdfXref::holdsHeaderOf(int32_t number)
{
    scanFile();
    const auto found = std::lower_bound(m_headersInFile->begin(), m_headersInFile->end(), FoundHeader{number, 0, 0},
                                        [](const FoundHeader& a, const FoundHeader& b) { return a.number < b.number; });
    return found != m_headersInFile->end() && found->number == number;
}

void CPdfXref::load(const RefPtr<CPdfStream>& stream)
{
    m_stream = stream;
    m_start = stream->startOffset();
    m_fileSize = stream->seek(0, 2);

    bool usable = false;
    try {
        readSections();
        // A page tree that names objects past the table, which the file
        // holds, was written with a table cut short.
        usable = !pageTreeOutgrowsTable();
    } catch (const CPdfException& e) {
        if (e.kind() == CPdfException::Kind::internal) throw;
    } catch (const std::bad_alloc&) {
        throw memoryRanOut("reading the cross-reference data");
    }
    if (!usable) {
        // The file's own data cannot be used: what it lost is rebuilt from
        // the objects and trailers the file still holds, as viewers do.
        m_entries.clear();
        m_namedSize = 0;
        m_newestSection = 0;
        m_trailer = CPdfObject();
        rootNum = rootGen = infoNum = infoGen = 0;
        // Decoded under the old table, whose numbers may mean other objects.
        const int64_t budget = m_objectStreams.budget;
        m_objectStreams = Cache();
        m_objectStreams.budget = budget;
        m_decodesOf.clear();
        m_rebuilding = true;
        try {
            CPdfXrefRebuilder(*this).rebuild();
        } catch (const std::bad_alloc&) {
            m_rebuilding = false;
            throw memoryRanOut("rebuilding the cross-reference data");
        } catch (...) {
            m_rebuilding = false;
            throw;
        }
        m_rebuilding = false;
        m_rebuilt = true;
    }

    const CPdfDict* trailer = m_trailer.dictionary();
    const CPdfObject info = trailer->getUnresolved("Info");
    if (info.kind() == kindReference) {
        infoNum = info.objectNumber();
        infoGen = info.generation();
    }
    m_trailer.dictionary()->setResolver(this);
}

void CPdfXref::setCrypt(std::shared_ptr<const CPdfCrypt> crypt)
{
    m_crypt = std::move(crypt);
    const int64_t budget = m_objectStreams.budget;
    m_objectStreams = Cache();
    m_objectStreams.budget = budget;
    m_decodesOf.clear();  // decodings without the key tell nothing of the run's
}

CPdfObject CPdfXref::fetchBinaryObject(int32_t number, int32_t generation)
{
    const bool saved = m_keepStringBytes;
    std::shared_ptr<const CPdfCrypt> crypt = std::move(m_crypt);
    m_keepStringBytes = true;
    m_crypt.reset();
    struct Restore {
        CPdfXref& xref;
        bool saved;
        std::shared_ptr<const CPdfCrypt>& crypt;
        ~Restore()
        {
            xref.m_keepStringBytes = saved;
            xref.m_crypt = std::move(crypt);
        }
    } restore{*this, saved, crypt};
    return fetchObject(number, generation);
}

void CPdfXref::readSections()
{
    const int64_t newest = findStartXref();
    if (newest <= 0) throw CPdfException("PDF file was damaged");

    // Newest section first; a /Prev that comes back to a section already read
    // ends the chain.
    std::set<int64_t> visited;
    for (std::optional<int64_t> offset = newest; offset && visited.insert(*offset).second;) {
        offset = readSection(*offset);
    }
    // Free lines above the last object in use are left out of the table:
    // a lone line for number 8,388,607 would otherwise size every table
    // made from this one.
    size_t used = 0;
    m_entries.forEachPresent([&used](size_t number, const XrefEntry& entry) {
        if (entry.kind != kXrefFree) used = number + 1;
    });
    m_entries.truncate(used);
    m_namedSize = std::max<int64_t>(m_namedSize, static_cast<int64_t>(used));

    const CPdfDict* trailer = m_trailer.dictionary();
    if (!trailer) throw CPdfException("PDF file was damaged");
    const CPdfObject root = trailer->getUnresolved("Root");
    if (root.kind() != kindReference) throw CPdfException("PDF file was damaged");
    // A catalog the table does not hold is a table that lost it.
    if (root.objectNumber() < 0 || m_entries[static_cast<size_t>(root.objectNumber())].kind == kXrefFree) {
        throw CPdfException("PDF file was damaged");
    }
    rootNum = root.objectNumber();
    rootGen = root.generation();
    m_newestSection = newest;
}

int64_t CPdfXref::findStartXref()
{
    m_stream->seek(-kStartXrefWindow, 2);
    std::string tail;
    for (int c; static_cast<int64_t>(tail.size()) < kStartXrefWindow && (c = m_stream->readByte()) != CPdfStream::kEnd;) {
        tail.push_back(c == 0 ? ' ' : static_cast<char>(c));
    }
    const size_t at = tail.rfind(kStartXref);
    if (at == std::string::npos) return 0;

    // What follows is read as the C library's atoi would, but clamped instead
    // of overflowing.
    size_t i = at + kStartXref.size();
    // atoi skips the C library's white space: PDF's less NUL (none is left
    // here), and the vertical tab.
    while (i < tail.size() && (isPdfWhite(tail[i]) || tail[i] == '\v')) ++i;
    bool negative = false;
    if (i < tail.size() && (tail[i] == '-' || tail[i] == '+')) negative = tail[i++] == '-';
    int64_t value = 0;
    for (; i < tail.size() && isPdfDigit(tail[i]); ++i) {
        value = std::min<int64_t>(value * 10 + (tail[i] - '0'), kMaxEntryOffset);
    }
    return negative ? -value : value;
}

std::optional<int64_t> CPdfXref::readSection(int64_t offset)
{
    if (offset < 0) throw CPdfException("Couldn't parse an xref");
    // The trailer's /ID is binary: its NUL bytes are kept.
    CPdfParser parser(nullptr, streamAt(offset), CPdfParser::StreamMode::decode, std::nullopt, true);
    const CPdfObject first = parser.parseObject();
    if (isKeyword(first, "xref")) return readTable(parser);
    if (first.kind() == kindInteger) return readXrefStreamObject(parser, first.integer(), offset);
    throw CPdfException("Couldn't parse an xref");
}

std::optional<int64_t> CPdfXref::readXrefStreamObject(CPdfParser& parser, int32_t number, int64_t offset)
{
    const CPdfObject generation = parser.parseObject();
    const CPdfObject keyword = generation.kind() == kindInteger ? parser.parseObject() : CPdfObject();
    const CPdfObject stream = isKeyword(keyword, "obj") ? parser.parseObject() : CPdfObject();
    if (stream.kind() != kindStream) throw CPdfException("Couldn't parse an xref stream");

    const bool listedHere = number >= 0 && m_entries[static_cast<size_t>(number)].offset == XrefEntry::kUnset;
    const std::optional<int64_t> prev = readXrefStream(stream);
    // Some writers list a cross-reference stream's own entry with a wrong
    // offset (0, or another object's). Where this very section stated it, the
    // place the stream was just read from is the truth; without it the stream
    // object could not be fetched or copied.
    if (listedHere && offset <= kMaxEntryOffset) {
        const XrefEntry& entry = m_entries[static_cast<size_t>(number)];
        if (entry.kind == kXrefInUse && entry.generation == generation.integer()
            && entry.offset != offset && !headerAt(entry.offset, number, entry.generation)) {
            setEntry(number, offset, entry.generation, kXrefInUse);
        }
    }
    return prev;
}

bool CPdfXref::headerAt(int64_t offset, int32_t number, int32_t generation)
{
    CPdfParser parser(nullptr, streamAt(offset));
    return readObjectHeader(parser, number, generation);
}

RefPtr<CPdfStream> CPdfXref::streamAt(int64_t offset) const
{
    // Values read here are never streams' own dictionaries: a null one.
    return m_stream->subStream(m_start + offset, CPdfFileRangeStream::kUnbounded, CPdfObject::makeNull());
}

std::optional<int64_t> CPdfXref::readTable(CPdfParser& parser)
{
    // Numbers this section lists as free: a hybrid file's cross-reference
    // stream (/XRefStm) may give them their real, compressed place.
    std::vector<std::pair<int64_t, XrefEntry>> listedFree;
    for (;;) {
        const CPdfObject head = parser.parseObject();
        if (isKeyword(head, "trailer")) break;
        const CPdfObject count = head.kind() == kindInteger ? parser.parseObject() : CPdfObject();
        if (count.kind() != kindInteger || !validRun(head.integer(), count.integer())) {
            throw CPdfException("Couldn't parse an xref table");
        }
        const int64_t first = head.integer();
        for (int64_t number = first; number < first + count.integer(); ++number) {
            const CPdfObject offset = parser.parseObject();
            const CPdfObject generation = parser.parseObject();
            const CPdfObject type = parser.parseObject();
            if (offset.kind() != kindInteger || generation.kind() != kindInteger
                || !(isKeyword(type, "n") || isKeyword(type, "f"))) {
                throw CPdfException("Couldn't parse an xref table");
            }
            // An object with an impossible generation is none the file can
            // hold: its line reads as free, as other readers take it.
            const bool possible = generation.integer64() >= 0 && generation.integer64() <= kMaxGeneration;
            const int32_t kind = isKeyword(type, "n") && possible ? kXrefInUse : kXrefFree;
            if (m_entries[static_cast<size_t>(number)].offset != XrefEntry::kUnset) continue;
            setEntry(number, std::clamp<int64_t>(offset.integer64(), 0, kMaxEntryOffset), generation.integer(), kind);
            if (kind == kXrefFree) listedFree.emplace_back(number, m_entries[static_cast<size_t>(number)]);
        }
        grow(first + count.integer());
    }

    const CPdfObject trailer = parser.parseObject();
    if (trailer.kind() != kindDictionary) throw CPdfException("Trailer dictionary is wrong type");
    if (m_trailer.kind() == kindEmpty) m_trailer = trailer;

    const CPdfObject xrefStm = trailer.dictionary()->getUnresolved("XRefStm");
    if (xrefStm.kind() == kindInteger && xrefStm.integer64() > 0) {
        // Slots this section listed as free become writable again for the
        // stream that the same section points to; newer sections still win.
        for (const auto& [number, entry] : listedFree) m_entries.at(static_cast<size_t>(number)) = XrefEntry{};
        try {
            CPdfParser streamParser(nullptr, streamAt(xrefStm.integer64()));
            const CPdfObject number = streamParser.parseObject();
            if (number.kind() == kindInteger) {
                readXrefStreamObject(streamParser, number.integer(), xrefStm.integer64());  // its /Prev is not followed: the table's is
            }
        } catch (const CPdfException& e) {
            // A damaged hidden stream adds nothing; the table alone is read.
            if (e.kind() == CPdfException::Kind::internal) throw;
        }
        for (const auto& [number, entry] : listedFree) {
            XrefEntry& slot = m_entries.at(static_cast<size_t>(number));
            if (slot.offset == XrefEntry::kUnset) slot = entry;
        }
    }
    return prevOffset(*trailer.dictionary());
}

std::optional<int64_t> CPdfXref::readXrefStream(const CPdfObject& streamValue)
{
    CPdfStream& stream = *streamValue.stream();
    const CPdfDict* dict = stream.dictionary();

    const CPdfObject size = dict->getUnresolved("Size");
    if (size.kind() != kindInteger || !validRun(0, size.integer())) {
        throw CPdfException("Size of xref Stream is wrong type");
    }
    const CPdfObject w = dict->getUnresolved("W");
    if (w.kind() != kindArray) throw CPdfException("W item of xref Stream is wrong type");
    if (w.array()->count() < 3) throw CPdfException("W item of xref Stream is wrong length");
    int32_t widths[3];
    for (int32_t i = 0; i < 3; ++i) {
        const CPdfObject width = w.array()->get(i);
        if (width.kind() != kindInteger || width.integer() > kMaxFieldWidth) {
            throw CPdfException("W item of xref Stream is wrong type");
        }
        widths[i] = width.integer();
    }
    stream.rewind();

    const CPdfObject index = dict->getUnresolved("Index");
    if (index.kind() == kindArray) {
        const CPdfArray& runs = *index.array();
        for (int32_t i = 0; i + 1 < runs.count(); i += 2) {
            const CPdfObject first = runs.get(i);
            const CPdfObject count = runs.get(i + 1);
            if (first.kind() != kindInteger || count.kind() != kindInteger
                || !validRun(first.integer(), count.integer())) {
                throw CPdfException("Index item of xref Stream is wrong type");
            }
            readStreamSection(stream, first.integer(), count.integer(), widths);
        }
    } else {
        readStreamSection(stream, 0, size.integer(), widths);
    }
    grow(size.integer());

    if (m_trailer.kind() == kindEmpty) m_trailer.setDictionary(stream.dictionary());
    return prevOffset(*dict);
}

void CPdfXref::readStreamSection(CPdfStream& stream, int64_t first, int64_t count, const int32_t widths[3])
{
    auto field = [&stream](int32_t width) {
        uint64_t value = 0;
        for (int32_t i = 0; i < width; ++i) {
            const int c = stream.readByte();
            if (c == CPdfStream::kEnd) throw CPdfException("Unexpected EOF while reading xref stream section");
            value = (value << 8) | static_cast<uint64_t>(c);  // wider fields keep their low 64 bits
        }
        return value;
    };
    // Entries of no width cost the file nothing and state nothing (type 1 at
    // offset 0, the header): a run of millions of them is not kept.
    if (widths[0] + widths[1] + widths[2] == 0) {
        grow(first + count);
        return;
    }
    for (int64_t number = first; number < first + count; ++number) {
        const uint64_t type = widths[0] > 0 ? field(widths[0]) : 1;
        const uint64_t second = field(widths[1]);
        const uint64_t third = field(widths[2]);
        if (type > 2) throw CPdfException("Wrong type of xref entry while reading xref stream section");
        if (m_entries[static_cast<size_t>(number)].offset == XrefEntry::kUnset) {
            // A compressed entry's index and a generation are small; a field
            // beyond their range is kept clamped, not wrapped. An object
            // stored with an impossible generation reads as free.
            const bool possible = type != kXrefInUse || third <= static_cast<uint64_t>(kMaxGeneration);
            setEntry(number, static_cast<int64_t>(std::min<uint64_t>(second, kMaxEntryOffset)),
                     static_cast<int32_t>(std::min<uint64_t>(third, INT32_MAX)),
                     possible ? static_cast<int32_t>(type) : kXrefFree);
        }
    }
    grow(first + count);
}

std::optional<int64_t> CPdfXref::prevOffset(const CPdfDict& dict) const
{
    const CPdfObject prev = dict.getUnresolved("Prev");
    if (prev.kind() == kindInteger) return prev.integer64();
    return std::nullopt;
}

void CPdfXref::grow(int64_t size)
{
    m_namedSize = std::max(m_namedSize, size);
}

void CPdfXref::setEntry(int64_t number, int64_t offset, int32_t generation, int32_t kind)
{
    XrefEntry& entry = m_entries.at(static_cast<size_t>(number));
    entry.offset = offset;
    entry.generation = generation;
    entry.kind = kind;
}

bool CPdfXref::outsideTable(int32_t number) const noexcept
{
    return number < 0 || number >= m_namedSize;
}

bool CPdfXref::objectStreamIsBuilding(int32_t number) const
{
    return std::find(m_building.begin(), m_building.end(), number) != m_building.end();
}

CPdfObject CPdfXref::fetchObject(int32_t number, int32_t generation)
{
    return fetchGuarded(number, generation, false);
}

CPdfObject CPdfXref::fetchStoredObject(int32_t number, int32_t generation)
{
    const bool saved = m_keepStringBytes;
    m_keepStringBytes = true;
    struct Restore {
        CPdfXref& xref;
        bool saved;
        ~Restore() { xref.m_keepStringBytes = saved; }
    } restore{*this, saved};
    return fetchGuarded(number, generation, true);
}

CPdfObject CPdfXref::fetchGuarded(int32_t number, int32_t generation, bool stored)
{
    // An object the table does not reach reads as null, as in other readers;
    // a page tree that names one the file holds had the table rebuilt at load.
    if (outsideTable(number)) return CPdfObject::makeNull();
    FetchGuard guard(*this);
    if (guard.tooDeep()) return CPdfObject::makeNull();
    if (m_fetchNesting > 1) return fetchEntry(number, generation, stored);
    // The outermost fetch says which object could not be held.
    try {
        return fetchEntry(number, generation, stored);
    } catch (const std::bad_alloc&) {
        if (m_rebuilding) throw;
        throw memoryRanOut("reading object " + std::to_string(number));
    }
}

CPdfObject CPdfXref::fetchEntry(int32_t number, int32_t generation, bool stored)
{
    const XrefEntry entry = m_entries[static_cast<size_t>(number)];
    const auto mode = stored ? CPdfParser::StreamMode::stored : CPdfParser::StreamMode::decode;

    if (entry.kind == kXrefInUse) {
        if (entry.generation != generation) return CPdfObject::makeNull();
        // Strings and streams of objects stored in the file are encrypted
        // with the object's key; those in object streams are not.
        std::optional<CPdfParser::Encrypted> encrypted;
        if (m_crypt && m_crypt->encrypts(number)) encrypted = CPdfParser::Encrypted{m_crypt.get(), number, generation};
        CPdfParser parser(this, streamAt(entry.offset), mode, encrypted);
        if (readObjectHeader(parser, number, generation)) return parser.parseObject();
        const std::optional<int64_t> moved = relocateObject(number, generation);
        if (!moved) return CPdfObject::makeNull();
        CPdfParser found(this, streamAt(*moved), mode, encrypted);
        readObjectHeader(found, number, generation);
        return found.parseObject();
    }

    if (entry.kind == kXrefCompressed) {
        if (generation != 0 || entry.offset > std::numeric_limits<int32_t>::max()) {
            return CPdfObject::makeNull();
        }
        const CPdfObjectStream* reader = objectStream(static_cast<int32_t>(entry.offset));
        if (!reader) return CPdfObject::makeNull();
        return reader->objectAt(*this, entry.generation, number);
    }
    return CPdfObject::makeNull();
}

std::optional<std::string_view> CPdfXref::fetchRawObject(int32_t number, int32_t generation)
{
    if (outsideTable(number)) return std::nullopt;
    const XrefEntry entry = m_entries[static_cast<size_t>(number)];
    if (generation != 0 || entry.kind != kXrefCompressed
        || entry.offset > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
    }
    const CPdfObjectStream* reader = objectStream(static_cast<int32_t>(entry.offset));
    if (!reader) return std::nullopt;
    return reader->rawObjectAt(entry.generation, number);
}

// Object streams stay decoded while they fit the cache's budget, so each is
// inflated once for the many objects asked of it. Null while the object
// stream is being decoded already: one inside itself is not followed.
const CPdfObjectStream* CPdfXref::objectStream(int32_t streamNumber)
{
    if (const CPdfObjectStream* reader = m_objectStreams.find(streamNumber)) return reader;
    if (objectStreamIsBuilding(streamNumber)) return nullptr;
    m_building.push_back(streamNumber);
    std::optional<ObjectStreamData> decoded;
    try {
        decoded = decodeObjectStream(*this, streamNumber);
    } catch (const std::bad_alloc&) {
        m_building.pop_back();
        m_decodeScratch = std::string();  // what it held is of no use now
        if (m_rebuilding) throw;          // the rebuild says it ran out
        throw memoryRanOut("decoding a stream of object " + std::to_string(streamNumber));
    } catch (...) {
        m_building.pop_back();
        throw;
    }
    m_building.pop_back();
    ++m_objectStreamDecodes;
    const bool kept = ++m_decodesOf[streamNumber] >= kDecodesBeforeKept;
    return m_objectStreams.add(
        std::make_unique<CPdfObjectStream>(streamNumber, decoded ? std::move(*decoded) : ObjectStreamData{}), kept);
}

const CPdfObjectStream* CPdfXref::Cache::find(int32_t streamNumber)
{
    for (auto it = m_readers.begin(); it != m_readers.end(); ++it) {
        if (it->reader->streamNumber() != streamNumber) continue;
        m_readers.splice(m_readers.begin(), m_readers, it);
        return m_readers.front().reader.get();
    }
    return nullptr;
}

bool CPdfXref::Cache::holds(int32_t streamNumber) const
{
    return std::any_of(m_readers.begin(), m_readers.end(),
                       [&](const Held& held) { return held.reader->streamNumber() == streamNumber; });
}

const CPdfObjectStream* CPdfXref::Cache::add(std::unique_ptr<CPdfObjectStream> reader, bool kept)
{
    if (kept) {
        ++m_kept;
    } else {
        m_bytes += reader->byteSize();
    }
    m_readers.push_front(Held{std::move(reader), kept});
    // The least recently used go first; the newest stays whatever its size.
    for (auto it = std::prev(m_readers.end()); (m_bytes > budget || m_kept > kMaxKeptStreams) && it != m_readers.begin();) {
        const auto victim = it--;
        if (victim->kept) {
            if (m_kept <= kMaxKeptStreams) continue;
            --m_kept;
        } else {
            if (m_bytes <= budget) continue;
            m_bytes -= victim->reader->byteSize();
        }
        m_readers.erase(victim);
    }
    return m_readers.front().reader.get();
}

bool CPdfXref::objectStreamReady(int32_t streamNumber) const
{
    return m_objectStreams.holds(streamNumber);
}

bool CPdfXref::isArrayObject(int32_t number, int32_t generation)
{
    if (number < 0 || static_cast<size_t>(number) >= m_entries.size()) return false;
    const XrefEntry entry = m_entries[static_cast<size_t>(number)];
    if (entry.kind == kXrefInUse && entry.generation == generation) {
        CPdfParser parser(this, streamAt(entry.offset), CPdfParser::StreamMode::raw);
        if (readObjectHeader(parser, number, generation)) return parser.currentToken().isKeyword("[");
    }
    return fetchObject(number, generation).kind() == kindArray;
}

std::optional<int64_t> CPdfXref::relocateObject(int32_t number, int32_t generation)
{
    if (number < 0 || static_cast<size_t>(number) >= m_entries.size()) return std::nullopt;
    const XrefEntry entry = m_entries[static_cast<size_t>(number)];
    if (entry.kind != kXrefInUse || entry.generation != generation) return std::nullopt;

    const int64_t from = std::max<int64_t>(entry.offset - kMisplacedHeaderWindow, -m_start);
    const int64_t length = entry.offset + kMisplacedHeaderWindow - from;
    const RefPtr<CPdfStream> window = m_stream->subStream(m_start + from, length, CPdfObject::makeNull());
    if (!window) return std::nullopt;
    std::string bytes(static_cast<size_t>(length), '\0');
    bytes.resize(window->readBytes(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size()));

    // Candidates are the places where the number stands as a whole token;
    // the header parser decides whether generation and "obj" follow.
    const std::string digits = std::to_string(number);
    std::optional<int64_t> best;
    for (size_t at = bytes.find(digits); at != std::string::npos; at = bytes.find(digits, at + 1)) {
        const bool startsToken = at == 0 || !isPdfDigit(bytes[at - 1]);
        const int64_t candidate = from + static_cast<int64_t>(at);
        if (!startsToken || candidate == entry.offset) continue;
        if (best && std::abs(candidate - entry.offset) >= std::abs(*best - entry.offset)) continue;
        if (headerAt(candidate, number, generation)) best = candidate;
    }
    if (!best) best = findHeaderInFile(number, generation, entry.offset);
    if (best) m_entries.at(static_cast<size_t>(number)).offset = *best;
    return best;
}

namespace {

// The file is searched in pieces of this size; each keeps the last
// kHeaderContext bytes of the one before, more than the longest header
// ("2147483647 65535 obj") with the white space around it. The piece is
// zeroed before it is read into: a fuzz input's few kilobytes would pay
// for a megabyte of fresh pages.
constexpr size_t kHeaderSearchChunk = fuzzableLimit<size_t>(1 << 20, 16 << 10);
constexpr size_t kHeaderContext = 64;
// Digits of an object number or generation: a longer run is no header.
constexpr size_t kMaxHeaderDigits = 10;
constexpr std::string_view kTrailerWord = "trailer";
constexpr std::string_view kEndstreamWord = "endstream";
constexpr std::string_view kEndobjWord = "endobj";
// Bytes read at a time where a word is looked for between two places.
constexpr int64_t kWordSearchChunk = 64 << 10;
// "endstream" keywords indexed: one per stream in any real file; past this
// many the rest are not looked for (the index stays within 32 MB).
constexpr size_t kMaxEndstreamsKept = fuzzableLimit(size_t{1} << 22, size_t{1} << 16);

// The digits ending just before end, after white space is skipped back
// from end: [begin, end) of the number, or nothing.
std::optional<std::pair<size_t, int64_t>> numberBefore(std::string_view text, size_t end)
{
    size_t i = end;
    while (i > 0 && isPdfWhite(text[i - 1])) --i;
    if (i == end) return std::nullopt;
    const size_t last = i;
    while (i > 0 && isPdfDigit(text[i - 1]) && last - i < kMaxHeaderDigits) --i;
    if (i == last || (i > 0 && isPdfDigit(text[i - 1]))) return std::nullopt;
    int64_t value = 0;
    for (size_t k = i; k < last; ++k) value = value * 10 + (text[k] - '0');
    return std::make_pair(i, value);
}

} // namespace

// Of a number defined again and again (one header repeated makes a file of
// nothing else) only the newest definition, the one a rebuild takes, stays.
// Headers come in file order after those an earlier pass kept (one of each
// number): read from the back, the first of a number met is its newest.
void CPdfXref::keepNewestHeaders(std::vector<FoundHeader>& found)
{
    std::vector<bool> seen(static_cast<size_t>(kMaxEntries));  // the index holds no number beyond
    auto kept = found.end();
    for (auto it = found.end(); it != found.begin();) {
        --it;
        if (seen[static_cast<size_t>(it->number)]) continue;
        seen[static_cast<size_t>(it->number)] = true;
        *--kept = *it;
    }
    found.erase(found.begin(), kept);
}

void CPdfXref::scanFile()
{
    if (m_headersInFile) return;
    std::vector<FoundHeader> found;
    bool keepsHeaders = true;
    size_t compactAt = std::min(kHeadersBeforeCompacting, kMaxHeadersKept);
    std::vector<int64_t> trailers;
    std::vector<int64_t> endstreams;
    const RefPtr<CPdfStream> file = streamAt(0);
    std::string chunk;
    int64_t chunkStart = 0;  // file offset (from the header) of chunk[0]
    for (bool last = false; !last;) {
        const size_t keep = std::min(chunk.size(), kHeaderContext);
        chunkStart += static_cast<int64_t>(chunk.size() - keep);
        chunk.erase(0, chunk.size() - keep);
        const size_t old = chunk.size();
        chunk.resize(old + kHeaderSearchChunk);
        const size_t got = file->readBytes(reinterpret_cast<unsigned char*>(chunk.data() + old), kHeaderSearchChunk);
        chunk.resize(old + got);
        last = got < kHeaderSearchChunk;
        // An "obj" whose next byte lies in the next piece is left to it.
        const size_t from = keep >= 3 ? keep - 3 : 0;
        for (size_t at = chunk.find("obj", from); at != std::string::npos; at = chunk.find("obj", at + 1)) {
            if (at + 3 >= chunk.size() && !last) break;
            if (at + 3 < chunk.size() && !isPdfWhite(chunk[at + 3]) && !isPdfDelimiter(chunk[at + 3])) continue;
            const auto gen = numberBefore(chunk, at);
            const auto num = gen ? numberBefore(chunk, gen->first) : std::nullopt;
            if (!num || num->second > std::numeric_limits<int32_t>::max()
                || gen->second > std::numeric_limits<int32_t>::max()) {
                continue;
            }
            if (num->first > 0 && !isPdfWhite(chunk[num->first - 1]) && !isPdfDelimiter(chunk[num->first - 1])) continue;
            // Numbers no table holds and impossible generations name no object.
            if (num->second >= kMaxEntries || gen->second > kMaxGeneration || !keepsHeaders) continue;
            found.push_back({static_cast<int32_t>(num->second), static_cast<int32_t>(gen->second),
                             chunkStart + static_cast<int64_t>(num->first)});
            if (found.size() == compactAt) {
                keepNewestHeaders(found);
                // Numbers beyond this many (in a file more than twice as long
                // as any real one of as many objects) are not looked for.
                keepsHeaders = found.size() <= kMaxHeadersKept / 2;
                compactAt = std::min(kMaxHeadersKept, std::max(kHeadersBeforeCompacting, 2 * found.size()));
            }
        }
        // The same for "trailer", which the kept context never cuts: a word
        // found in it was counted with the piece before.
        const size_t trailerFrom = keep >= kTrailerWord.size() ? keep - kTrailerWord.size() : 0;
        for (size_t at = chunk.find(kTrailerWord, trailerFrom); at != std::string::npos;
             at = chunk.find(kTrailerWord, at + 1)) {
            const size_t end = at + kTrailerWord.size();
            if (end >= chunk.size() && !last) break;
            if (end < chunk.size() && !isPdfWhite(chunk[end]) && !isPdfDelimiter(chunk[end])) continue;
            if (at > 0 && !isPdfWhite(chunk[at - 1]) && !isPdfDelimiter(chunk[at - 1])) continue;
            if (trailers.size() == kMaxTrailersKept) trailers.erase(trailers.begin());
            trailers.push_back(chunkStart + static_cast<int64_t>(at));
        }
        const size_t endstreamFrom = keep >= kEndstreamWord.size() ? keep - kEndstreamWord.size() : 0;
        for (size_t at = chunk.find(kEndstreamWord, endstreamFrom); at != std::string::npos && endstreams.size() < kMaxEndstreamsKept;
             at = chunk.find(kEndstreamWord, at + 1)) {
            const size_t end = at + kEndstreamWord.size();
            if (end >= chunk.size() && !last) break;
            if (end < chunk.size() && !isPdfWhite(chunk[end]) && !isPdfDelimiter(chunk[end])) continue;
            endstreams.push_back(m_start + chunkStart + static_cast<int64_t>(at));
        }
    }
    std::sort(found.begin(), found.end());
    m_headersInFile = std::move(found);
    m_trailersInFile = std::move(trailers);
    m_endstreamsInFile = std::move(endstreams);
}

std::optional<int64_t> CPdfXref::streamDataEnd(int64_t start)
{
    scanFile();
    const auto it = std::lower_bound(m_endstreamsInFile.begin(), m_endstreamsInFile.end(), start);
    const std::optional<int64_t> endstream = it == m_endstreamsInFile.end() ? std::nullopt : std::optional<int64_t>(*it);
    // An "endobj" before it ends this object, whose stream lacks "endstream";
    // the one found is a later object's.
    const std::optional<int64_t> endobj = findWord(kEndobjWord, start, endstream.value_or(m_fileSize));
    std::optional<int64_t> keyword = endobj ? endobj : endstream;
    if (!keyword) return std::nullopt;
    // The line end in front of the keyword belongs to the framing, not the data.
    int64_t end = *keyword;
    const int64_t before = std::min<int64_t>(2, end - start);
    std::string tail(static_cast<size_t>(before), '\0');
    const RefPtr<CPdfStream> file = m_stream->subStream(end - before, before, CPdfObject::makeNull());
    if (file->readBytes(reinterpret_cast<unsigned char*>(tail.data()), tail.size()) == tail.size()) {
        if (tail.size() == 2 && tail == "\r\n") end -= 2;
        else if (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r')) end -= 1;
    }
    return end;
}

std::optional<int64_t> CPdfXref::findWord(std::string_view word, int64_t from, int64_t to)
{
    std::string chunk;
    for (int64_t at = from; at < to;) {
        // Each piece repeats the last bytes of the one before, so that a word
        // across the two is found, with the byte before it.
        const int64_t pieceStart = std::max(from, at - static_cast<int64_t>(word.size()) - 1);
        const int64_t count = std::min<int64_t>(to - pieceStart, kWordSearchChunk);
        chunk.resize(static_cast<size_t>(count));
        const RefPtr<CPdfStream> file = m_stream->subStream(pieceStart, count, CPdfObject::makeNull());
        chunk.resize(file->readBytes(reinterpret_cast<unsigned char*>(chunk.data()), chunk.size()));
        for (size_t i = chunk.find(word); i != std::string::npos; i = chunk.find(word, i + 1)) {
            const size_t end = i + word.size();
            const bool before = i == 0 ? pieceStart == from : isPdfWhite(chunk[i - 1]) || isPdfDelimiter(chunk[i - 1]);
            const bool after = end == chunk.size() ? pieceStart + static_cast<int64_t>(end) >= to
                                                   : isPdfWhite(chunk[end]) || isPdfDelimiter(chunk[end]);
            if (before && after) return pieceStart + static_cast<int64_t>(i);
        }
        if (chunk.size() < static_cast<size_t>(count)) break;
        at = pieceStart + count;
    }
    return std::nullopt;
}

std::optional<int64_t> CPdfXref::findHeaderInFile(int32_t number, int32_t generation, int64_t near)
{
    scanFile();
    const auto [begin, end] = std::equal_range(
        m_headersInFile->begin(), m_headersInFile->end(), FoundHeader{number, generation, 0},
        [](const FoundHeader& a, const FoundHeader& b) { return std::tie(a.number, a.generation) < std::tie(b.number, b.generation); });
    std::optional<int64_t> best;
    for (auto it = begin; it != end; ++it) {
        if (best && std::abs(it->offset - near) >= std::abs(*best - near)) continue;
        if (headerAt(it->offset, number, generation)) best = it->offset;
    }
    return best;
}

std::optional<StreamLocation> CPdfXref::locateStream(int32_t number, int32_t generation)
{
    if (number < 0 || static_cast<size_t>(number) >= m_entries.size()) return std::nullopt;
    const XrefEntry entry = m_entries[static_cast<size_t>(number)];
    if (entry.kind != kXrefInUse || entry.generation != generation) return std::nullopt;
    FetchGuard guard(*this);
    if (guard.tooDeep()) return std::nullopt;
    try {
        CPdfParser parser(this, streamAt(entry.offset), CPdfParser::StreamMode::raw);
        if (!readObjectHeader(parser, number, generation)) return std::nullopt;
        const CPdfObject value = parser.parseObject();
        if (value.kind() != kindStream) return std::nullopt;
        CPdfObject dictionary;
        dictionary.setDictionary(value.stream()->dictionary());
        return StreamLocation{value.stream()->startOffset(), value.stream()->dataLength(), std::move(dictionary)};
    } catch (const CPdfException& e) {
        if (e.kind() == CPdfException::Kind::internal) throw;  // memory ran out: no damage to pass over
        return std::nullopt;  // a /Length that does not end the data
    }
}

CPdfObject CPdfXref::fetchDamagedDictionary(int32_t number, int32_t generation)
{
    if (outsideTable(number)) return CPdfObject::makeNull();
    const XrefEntry entry = m_entries[static_cast<size_t>(number)];
    if (entry.kind != kXrefInUse || entry.generation != generation || !headerAt(entry.offset, number, generation)) {
        return CPdfObject::makeNull();
    }
    const int64_t from = m_start + entry.offset;
    const std::optional<int64_t> end = findWord(kEndobjWord, from, std::min(m_fileSize, from + kMaxDamagedDictionaryBytes));
    if (!end) return CPdfObject::makeNull();
    std::string text(static_cast<size_t>(*end - from), '\0');
    text.resize(m_stream->subStream(from, *end - from, CPdfObject::makeNull())
                    ->readBytes(reinterpret_cast<unsigned char*>(text.data()), text.size()));
    const size_t key = text.find('/', text.find("obj"));
    if (key == std::string::npos) return CPdfObject::makeNull();
    auto data = std::make_shared<const std::string>("<< " + text.substr(key));
    // Its strings are binary keys: kept whole.
    CPdfParser parser(this, makeRef<CPdfWindowStream>(data, 0, static_cast<int64_t>(data->size())),
                      CPdfParser::StreamMode::decode, std::nullopt, true);
    CPdfObject value = parser.parseObject();
    return value.kind() == kindDictionary ? value : CPdfObject::makeNull();
}

} // namespace tessaro
