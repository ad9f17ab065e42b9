#include "stamp/InputTrailer.h"

#include "reader/InputFile.h"
#include "reader/PdfArray.h"
#include "reader/PdfCrypt.h"
#include "reader/PdfDocument.h"
#include "reader/PdfDict.h"
#include "reader/PdfException.h"
#include "reader/PdfXref.h"
#include "stamp/RawDictScanner.h"
#include "stamp/RawObjectSource.h"
#include "stamp/StampSeed.h"

#include <algorithm>

namespace tessaro {

namespace {

std::string hexString(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "<";
    for (const char c : bytes) {
        // Where char is signed, a byte such as 0xE9 would be negative and index before the digits;
        // as 233 it gives 14 and 9, so "E9".
        const auto byte = static_cast<unsigned char>(c);
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text + ">";
}

// The dictionary that starts at the first token of text, cut out of it.
std::string dictionaryFrom(std::string_view text, size_t from)
{
    const CRawDictScanner scan(text);
    const std::optional<RawSpan> value = scan.valueFrom(from);
    // Anything but a dictionary gives empty text, which readTable takes as not found.
    if (!value || !scan.isDictionary(*value)) return {};
    return std::string(text.substr(value->begin, value->end - value->begin));
}

} // namespace

CInputTrailer::CInputTrailer(CRawObjectSource& raw, CPdfXref& xref)
    : m_offset(xref.newestSection())
    , m_parsedIds(CPdfDocument::fileIds(xref))
    , m_idMakesKey(xref.crypt() && xref.crypt()->settings().revision < 5)
{
    if (m_offset <= 0 || xref.rebuilt()) return;
    try {
        const int64_t at = raw.headerOffset() + m_offset;
        const int64_t size = raw.file().size();
        if (at >= size) return;
        const std::string head = raw.readExact(at, static_cast<size_t>(std::min<int64_t>(size - at, 16)));
        if (head.rfind("xref", 0) == 0) {
            readTable(raw);
        } else {
            readStream(raw);
        }
    } catch (const CPdfException&) {
        m_form = Form::unknown;  // what cannot be read is not kept
        m_text.clear();
    }
}

// The newest table's trailer is the first "trailer" after the table's
// lines, which hold nothing but digits, spaces and the letters n and f. It
// is not always at the file's end: a linearized file's newest table is its
// first-page table, near the start.
void CInputTrailer::readTable(CRawObjectSource& raw)
{
    constexpr std::string_view kKeyword = "trailer";
    const int64_t size = raw.file().size();
    int64_t at = raw.headerOffset() + m_offset;
    for (;;) {
        const auto count = static_cast<size_t>(std::min<int64_t>(size - at, kMaxTrailerBytes));
        // Also ends the search: with 10 bytes left and no keyword the next step moves 4, leaving
        // 6, too few for the 7 letters.
        if (count < kKeyword.size()) return;
        const std::string chunk = raw.readExact(at, count);
        const size_t keyword = chunk.find(kKeyword);
        if (keyword != std::string::npos) {
            const int64_t dictAt = at + static_cast<int64_t>(keyword + kKeyword.size());
            // Read anew from behind the keyword, so that one near the chunk's end still gets up to
            // 64 KiB for its dictionary.
            const std::string text = raw.readExact(dictAt, static_cast<size_t>(std::min<int64_t>(size - dictAt, kMaxTrailerBytes)));
            m_text = dictionaryFrom(text, 0);
            if (!m_text.empty()) m_form = Form::table;
            return;
        }
        // The next piece overlaps this one by less than the keyword, which
        // may stand across the two.
        at += static_cast<int64_t>(count - kKeyword.size() + 1);
    }
}

void CInputTrailer::readStream(CRawObjectSource& raw)
{
    const int64_t at = raw.headerOffset() + m_offset;
    const std::string head = raw.readExact(at, static_cast<size_t>(std::min<int64_t>(raw.file().size() - at, kMaxTrailerBytes)));
    const CRawDictScanner scan(head);
    const std::optional<RawSpan> value = scan.objectValue();
    if (!value || !scan.isDictionary(*value)) return;
    m_text = head.substr(value->begin, value->end - value->begin);
    m_form = Form::stream;
}

std::optional<std::string> CInputTrailer::value(std::string_view key) const
{
    const CRawDictScanner scan(m_text);
    const std::optional<RawEntry> entry = scan.findKey(RawSpan{0, m_text.size()}, key);
    if (!entry) return std::nullopt;
    return m_text.substr(entry->value.begin, entry->value.end - entry->value.begin);
}

std::string CInputTrailer::keptId() const
{
    if (!m_parsedIds) return {};
    const std::optional<std::string> id = value("ID");
    if (id && !id->empty() && (*id)[0] == '[') return *id;
    std::string text = "[";
    for (const std::string& element : *m_parsedIds) text += (text.size() > 1 ? " " : "") + hexString(element);
    return text + "]";
}

std::string CInputTrailer::outputId(CStampSeed& seed) const
{
    if (m_idMakesKey) return keptId();
    const std::string fresh = hexString(seed.bytes(kIdBytes));
    if (const std::optional<std::string> id = value("ID")) {
        const CRawDictScanner scan(*id);
        if (scan.isArray(RawSpan{0, id->size()})) {
            const std::optional<RawSpan> first = scan.valueFrom(1);
            if (first && first->end < id->size() && ((*id)[first->begin] == '<' || (*id)[first->begin] == '(')
                && !scan.isDictionary(*first)) {
                return "[" + id->substr(first->begin, first->end - first->begin) + " " + fresh + "]";
            }
        }
    }
    // An /ID not found as written: the first string the reader took.
    const bool direct = value("ID").value_or(" ").front() == '[';
    if (!direct && m_parsedIds && !m_parsedIds->empty() && !m_parsedIds->front().empty()) {
        return "[" + hexString(m_parsedIds->front()) + " " + fresh + "]";
    }
    return "[" + fresh + " " + fresh + "]";
}

} // namespace tessaro
