#include "stamp/RawObjectSource.h"

#include "reader/PdfCharClass.h"

#include "reader/PdfCrypt.h"
#include "reader/PdfDict.h"
#include "reader/PdfException.h"
#include "reader/PdfXref.h"
#include "stamp/RawDictScanner.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace tessaro {

namespace {

constexpr std::string_view kEndobj = "endobj";

// A search the C library makes with vector instructions: find_first_of
// tries each byte of a long stream's data against the set one at a time.
bool holdsByte(std::string_view text, char byte)
{
    return std::memchr(text.data(), byte, text.size()) != nullptr;
}

// Whether text begins (after white space and comments, which readers skip
// too) with "number generation obj".
bool hasHeader(std::string_view text, int32_t number, int32_t generation)
{
    size_t i = 0;
    auto skipWhite = [&] {
        while (i < text.size() && (isPdfWhite(text[i]) || text[i] == '%')) {
            if (text[i] == '%') {
                while (i < text.size() && text[i] != '\r' && text[i] != '\n') ++i;
            } else {
                ++i;
            }
        }
    };
    auto readNumber = [&](int64_t& value) {
        const size_t from = i;
        value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - from < 12) value = value * 10 + (text[i++] - '0');
        return i > from;
    };
    int64_t n = 0, g = 0;
    skipWhite();
    if (!readNumber(n) || n != number) return false;
    const size_t beforeGen = i;
    skipWhite();
    if (i == beforeGen || !readNumber(g) || g != generation) return false;
    skipWhite();
    return text.substr(i, 3) == "obj";
}

} // namespace

CRawObjectSource::CRawObjectSource(std::shared_ptr<const CInputFile> file, std::string path, int64_t headerOffset,
                                   CPdfXref& xref)
    : m_file(std::move(file))
    , m_path(std::move(path))
    , m_headerOffset(headerOffset)
    , m_xref(xref)
{
}

void CRawObjectSource::readError() const
{
    throw CPdfException("\nInput file read error: '" + m_path + "'\n", CPdfException::Kind::unreadable);
}

size_t CRawObjectSource::read(int64_t offset, size_t count, std::string& out)
{
    const int64_t size = m_file->size();
    if (offset < 0 || offset >= size || count == 0) return 0;
    count = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), size - offset));
    const int64_t windowEnd = m_windowStart + static_cast<int64_t>(m_window.size());
    if (offset >= m_windowStart && offset + static_cast<int64_t>(count) <= windowEnd) {
        out.append(m_window.chars() + (offset - m_windowStart), count);
        return count;
    }
    // The window follows the copy loop, which moves forward through the
    // file; a long read, or a read behind the window or far ahead of it (a
    // shared resources object, say), goes straight to the file and leaves
    // the window where it is.
    const bool following = m_window.empty() || (offset >= m_windowStart && offset < windowEnd + static_cast<int64_t>(kWindowSize));
    if (count >= kWindowSize || !following) {
        const size_t old = out.size();
        out.resize(old + count);
        const size_t got = m_file->read(offset, out.data() + old, count);
        out.resize(old + got);
        if (got < count) readError();
        return got;
    }
    // No larger than what is left of the file: a small file's run costs no
    // megabyte of fresh memory.
    const auto want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(kWindowSize), size - offset));
    m_window.resize(want);
    const size_t got = m_file->read(offset, m_window.data(), want);
    m_window.resize(got);
    m_windowStart = offset;
    if (got < count) readError();
    out.append(m_window.chars(), count);
    return count;
}

std::string CRawObjectSource::readExact(int64_t offset, size_t count)
{
    std::string out;
    if (read(offset, count, out) != count) readError();
    return out;
}

std::optional<int64_t> CRawObjectSource::findEndobj(int64_t start, int64_t limit)
{
    limit = std::min(limit, m_file->size());
    std::string chunk;
    size_t step = kFirstScan;
    for (int64_t pos = std::max<int64_t>(start, 0); pos < limit;) {
        // The chunk starts with the last bytes of the one before, so a match
        // across the boundary is found.
        const size_t keep = std::min(chunk.size(), kEndobj.size() - 1);
        chunk.erase(0, chunk.size() - keep);
        const size_t got = read(pos, static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(step), limit - pos)), chunk);
        if (got == 0) break;
        const size_t at = chunk.find(kEndobj);
        if (at != std::string::npos) {
            return pos - static_cast<int64_t>(keep) + static_cast<int64_t>(at + kEndobj.size() - 1);
        }
        pos += static_cast<int64_t>(got);
        step = std::min(step * 2, kMaxScanStep);
    }
    return std::nullopt;
}

namespace {

// The positions of the objects the table places in the file, and the end of
// the file, sorted. A position past the end stands as the end: an object
// never runs past it either way.
template <typename T>
void collectStarts(const XrefTable& entries, int64_t headerOffset, int64_t fileSize, std::vector<T>& out)
{
    // Sized to the objects stored in the file, not to the table: most of a
    // table with object streams lists objects held inside them.
    size_t stored = 0;
    entries.forEachPresent([&stored](size_t, const XrefEntry& entry) { stored += entry.kind == kXrefInUse ? 1 : 0; });
    out.reserve(stored + 1);
    entries.forEachPresent([&](size_t, const XrefEntry& entry) {
        if (entry.kind == kXrefInUse) out.push_back(static_cast<T>(std::min<int64_t>(headerOffset + entry.offset, fileSize)));
    });
    out.push_back(static_cast<T>(fileSize));
    std::sort(out.begin(), out.end());
}

template <typename T>
int64_t nextStart(const std::vector<T>& starts, int64_t offset, int64_t fileSize)
{
    const auto next = std::upper_bound(starts.begin(), starts.end(), offset,
                                       [](int64_t value, T start) { return value < static_cast<int64_t>(start); });
    return next == starts.end() ? fileSize : std::min(static_cast<int64_t>(*next), fileSize);
}

} // namespace

int64_t CRawObjectSource::nextObjectStart(int64_t offset)
{
    const int64_t fileSize = m_file->size();
    const bool narrow = fileSize <= static_cast<int64_t>(UINT32_MAX);
    if (!m_startsBuilt) {
        m_startsBuilt = true;
        if (narrow) {
            collectStarts(m_xref.entries(), m_headerOffset, fileSize, m_objectStarts32);
        } else {
            collectStarts(m_xref.entries(), m_headerOffset, fileSize, m_objectStarts64);
        }
    }
    return narrow ? nextStart(m_objectStarts32, offset, fileSize) : nextStart(m_objectStarts64, offset, fileSize);
}

std::optional<int64_t> CRawObjectSource::findValueEnd(int64_t offset, int64_t limit, size_t known)
{
    // Read in growing steps: the value usually ends soon after the first cut.
    for (int64_t window = static_cast<int64_t>(known) * 2;; window *= 2) {
        const int64_t count = std::min(window, limit - offset);
        if (count <= 0) return std::nullopt;
        const std::string text = readExact(offset, static_cast<size_t>(count));
        if (const std::optional<RawSpan> value = CRawDictScanner(text).objectValue()) {
            return offset + static_cast<int64_t>(value->end);
        }
        if (count == limit - offset) return std::nullopt;
    }
}

std::optional<RawObject> CRawObjectSource::extractRawObject(int32_t number)
{
    const auto& entries = m_xref.entries();
    if (number < 0 || static_cast<size_t>(number) >= entries.size()) return std::nullopt;
    const XrefEntry& entry = entries[static_cast<size_t>(number)];

    if (entry.kind == kXrefCompressed) {
        std::optional<std::string_view> bytes = m_xref.fetchRawObject(number, 0);
        if (!bytes || bytes->empty()) return std::nullopt;
        // The object ends after its value, as the reader parses it, and the
        // one white-space byte or line end after it: padding up to the next
        // object or the end of the data is no part of it.
        if (const std::optional<RawSpan> value = CRawDictScanner(*bytes).valueFrom(0)) {
            size_t end = value->end;
            if (end < bytes->size() && (*bytes)[end] == '\r') ++end;
            if (end < bytes->size() && isPdfWhite((*bytes)[end])) ++end;
            bytes = bytes->substr(0, end);
        }
        RawObject object;
        object.text.reserve(bytes->size() + 24);
        object.text.append(std::to_string(number)).append(" 0 obj\r").append(*bytes);
        if (!isPdfWhite(object.text.back())) object.text += '\r';
        object.text.append("endobj\r");
        return object;
    }
    if (entry.kind != kXrefInUse) return std::nullopt;

    int64_t offset = m_headerOffset + entry.offset;
    // An entry past the file's end holds no header there: it is looked for as a misplaced one.
    std::string head;
    if (offset < m_file->size()) {
        head = readExact(offset, static_cast<size_t>(std::min<int64_t>(kHeaderBytes, m_file->size() - offset)));
    }
    if (!hasHeader(head, number, entry.generation)) {
        // A table entry a few bytes off its object: readers find it nearby.
        const std::optional<int64_t> moved = m_xref.relocateObject(number, entry.generation);
        // Left out, the object would vanish from the output without a word.
        if (!moved) {
            throw CPdfException("Corrupted PDF file: object " + std::to_string(number) + " "
                                + std::to_string(entry.generation) + " is not in the file");
        }
        offset = m_headerOffset + *moved;
    }
    // The object's text never runs into the next object the table lists:
    // an object without "endobj" would otherwise take the rest of the file
    // with it, once for every such object.
    const int64_t limit = nextObjectStart(offset);
    auto stopAfter = [this](int64_t endobj) { return std::min(endobj + 2, m_file->size()); };
    RawObject object;
    std::optional<int64_t> end = findEndobj(offset, limit);
    if (end) {
        // Through the byte after "endobj" (normally its line end) when there is one.
        object.text = readExact(offset, static_cast<size_t>(stopAfter(*end) - offset));

        // A string or dictionary may hold the bytes "endobj" (a title or an
        // annotation's text about PDF, for one): then the value is cut short.
        // The object ends at the first "endobj" after its whole value. Only
        // a string, a comment or a name can hold those bytes, so most
        // objects need no token scan.
        const size_t cut = object.text.size() - std::min<size_t>(object.text.size(), 7);  // where "endobj" begins
        const bool maybeInside = holdsByte(object.text, '(') || holdsByte(object.text, '%')
            || (cut > 0 && !isPdfWhite(object.text[cut - 1]) && object.text[cut - 1] != '>' && object.text[cut - 1] != ']');
        if (maybeInside && !CRawDictScanner(object.text).objectValue()) {
            if (const std::optional<int64_t> valueEnd = findValueEnd(offset, limit, object.text.size())) {
                if (const std::optional<int64_t> after = findEndobj(*valueEnd, limit)) end = after;
            }
        }
    }

    // A stream's data may hold the bytes "endobj" (an embedded PDF file, for
    // one): the object ends at the first "endobj" after its data, which its
    // /Length delimits.
    std::optional<int64_t> dataEnd;
    std::optional<int64_t> trueLength;  // set when the data's /Length does not end it
    int64_t dataLimit = limit;
    if (!end || object.text.find("stream") != std::string::npos) {
        if (const std::optional<StreamData> quick = end ? quickStreamData(object.text, offset) : std::nullopt) {
            object.objectStream = quick->objectStream;
            dataEnd = quick->end;
        } else if (std::optional<StreamLocation> stream = m_xref.locateStream(number, entry.generation)) {
            if (const CPdfDict* dict = stream->dictionary.dictionary()) {
                object.objectStream = dict->get("Type").isName("ObjStm");
                const CPdfObject declared = dict->get("Length");
                if (declared.kind() != kindInteger || declared.integer64() != stream->length) trueLength = stream->length;
            }
            dataEnd = stream->start + stream->length;
        }
        if (dataEnd) {
            // Data that runs past the next object's offset contradicts the
            // table; /Length is followed, as readers do, up to the object after it.
            dataLimit = std::max(limit, nextObjectStart(*dataEnd));
            // The "endobj" found first is the first after the data when it
            // begins there: no second search.
            const int64_t firstBegins = end ? *end - static_cast<int64_t>(kEndobj.size() - 1) : -1;
            if (firstBegins < *dataEnd) {
                if (const std::optional<int64_t> after = findEndobj(*dataEnd, dataLimit)) end = after;
            }
        }
    }
    if (!end) {
        // No "endobj" before the next object: the object is its value (a
        // stream through "endstream"), and gets the "endobj" it lacks; a
        // stream whose data nothing follows (the file was cut off) gets its
        // "endstream" too.
        std::optional<int64_t> valueEnd = dataEnd ? findEndstream(*dataEnd, dataLimit) : findValueEnd(offset, limit, kFirstScan);
        const bool cutOff = dataEnd && !valueEnd;
        if (cutOff) valueEnd = dataEnd;
        if (!valueEnd) return std::nullopt;
        object.text = readExact(offset, static_cast<size_t>(*valueEnd - offset));
        object.text += cutOff ? "\nendstream\nendobj\n" : "\nendobj\n";
    } else {
        const int64_t stop = stopAfter(*end);
        if (stop - offset != static_cast<int64_t>(object.text.size())) {
            object.text.clear();
            object.text = readExact(offset, static_cast<size_t>(stop - offset));
        }
        // A stream whose data "endobj" follows lacks its "endstream": it is
        // written with one, so that readers of the output need no repair.
        if (dataEnd && *dataEnd >= offset) {
            const auto dataAt = static_cast<size_t>(*dataEnd - offset);
            const size_t endobjAt = static_cast<size_t>(*end - offset) + 1 - kEndobj.size();
            const size_t endstream = object.text.find("endstream", dataAt);
            if (dataAt <= endobjAt && (endstream == std::string::npos || endstream > endobjAt)) {
                object.text.insert(dataAt, "\nendstream");
            }
        }
    }
    if (trueLength) setStreamLength(object.text, *trueLength);
    if (m_xref.crypt() && m_xref.crypt()->settings().encryptNumber == number) repairDictionaryOpening(object.text);
    return object;
}

void CRawObjectSource::repairDictionaryOpening(std::string& text)
{
    const CRawDictScanner scan(text);
    const std::optional<RawSpan> value = scan.objectValue();
    if (!value || scan.isDictionary(*value)) return;
    const size_t key = text.find('/', value->begin);
    if (key == std::string::npos) return;
    std::string repaired = text.substr(0, value->begin) + "<< " + text.substr(key);
    const CRawDictScanner check(repaired);
    const std::optional<RawSpan> dict = check.objectValue();
    if (dict && check.isDictionary(*dict)) text = std::move(repaired);
}

void CRawObjectSource::setStreamLength(std::string& text, int64_t length)
{
    const CRawDictScanner scan(text);
    const std::optional<RawSpan> dict = scan.objectValue();
    if (!dict || !scan.isDictionary(*dict)) return;
    const std::string value = std::to_string(length);
    const std::vector<RawEntry> entries = scan.findEntries(*dict, "Length");
    if (entries.empty()) {
        text.insert(dict->begin + 2, "/Length " + value + " ");
        return;
    }
    // Every copy of the key, the last first so that earlier spans stay put:
    // readers differ on which of two they take.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        text.replace(it->value.begin, it->value.end - it->value.begin, value);
    }
}

std::optional<CRawObjectSource::StreamData> CRawObjectSource::quickStreamData(std::string_view text, int64_t offset)
{
    const CRawDictScanner scan(text);
    const std::optional<RawSpan> dict = scan.objectValue();
    if (!dict || !scan.isDictionary(*dict)) return std::nullopt;
    const std::optional<RawEntry> length = scan.findKey(*dict, "Length");
    if (!length) return std::nullopt;
    int64_t value = 0;
    const std::string_view digits = text.substr(length->value.begin, length->value.end - length->value.begin);
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (parsed.ec != std::errc() || parsed.ptr != digits.data() + digits.size() || value < 0) return std::nullopt;
    // "stream" and its line end (CR LF or LF) right after the dictionary.
    size_t at = scan.nextTokenAt(dict->end);
    if (text.substr(at, 6) != "stream") return std::nullopt;
    at += 6;
    if (at < text.size() && text[at] == '\r') ++at;
    if (at < text.size() && text[at] == '\n') ++at;
    // A /Length the file cannot hold (up to 2^63 - 1 as written) is left to
    // the reader's parser, before any sum with it can overflow.
    const int64_t dataStart = offset + static_cast<int64_t>(at);
    if (dataStart > m_file->size() || value > m_file->size() - dataStart) return std::nullopt;
    const int64_t dataEnd = dataStart + value;
    // The data ends where "endstream" follows, after an optional line end.
    const std::string after = readExact(dataEnd, static_cast<size_t>(std::min<int64_t>(11, m_file->size() - dataEnd)));
    size_t next = 0;
    while (next < after.size() && next < 2 && (after[next] == '\r' || after[next] == '\n')) ++next;
    if (after.compare(next, 9, "endstream") != 0) return std::nullopt;
    StreamData data{dataEnd, false};
    if (const std::optional<RawEntry> type = scan.findKey(*dict, "Type")) {
        data.objectStream = text.substr(type->value.begin, type->value.end - type->value.begin) == "/ObjStm";
    }
    return data;
}

std::optional<int64_t> CRawObjectSource::findEndstream(int64_t dataEnd, int64_t limit)
{
    constexpr std::string_view kEndstream = "endstream";
    const int64_t count = std::min<int64_t>(std::max(limit, dataEnd) - dataEnd, kHeaderBytes);
    if (count <= 0) return std::nullopt;
    const std::string tail = readExact(dataEnd, static_cast<size_t>(count));
    const size_t at = tail.find(kEndstream);
    if (at == std::string::npos) return std::nullopt;
    return dataEnd + static_cast<int64_t>(at + kEndstream.size());
}

} // namespace tessaro
