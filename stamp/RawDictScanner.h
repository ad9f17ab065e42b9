#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tessaro {

// A byte range [begin, end) inside one object's raw text.
struct RawSpan {
    size_t begin = 0;
    size_t end = 0;
};

struct RawEntry {
    RawSpan key;
    RawSpan value;
};

// Finds keys and values in the raw text of one object token by token, the
// way the reader sees them, so that a key inside a string, a comment or a
// nested dictionary (an annotation's /Contents text, say) is never taken for
// the object's own. Every scan stops at the end of the text; an unterminated
// value is no value.
class CRawDictScanner {
public:
    // Values nested deeper than this are treated as unreadable; the reader
    // would not have read them either.
    static constexpr int kMaxNestingDepth = 256;

    explicit CRawDictScanner(std::string_view text) : m_text(text) {}

    // The object's value: what follows "n g obj".
    std::optional<RawSpan> objectValue() const;
    // The entry of key (without its slash) at the top level of the
    // dictionary that spans dict.
    std::optional<RawEntry> findKey(RawSpan dict, std::string_view key) const;
    // Every entry of key at the top level of that dictionary, in text
    // order: a key given twice has two, and readers take the last. Those
    // before a value that cannot be read, when one cannot.
    std::vector<RawEntry> findEntries(RawSpan dict, std::string_view key) const;
    // Every entry at the top level of that dictionary, in text order (those
    // before a value that cannot be read, when one cannot): one pass for
    // all the keys a caller looks for.
    std::vector<RawEntry> topEntries(RawSpan dict) const;
    // Of entries, those of key.
    std::vector<RawEntry> entriesOf(const std::vector<RawEntry>& entries, std::string_view key) const;
    // The values at the top level of the array that spans array, in text
    // order (those before a value that cannot be read, when one cannot).
    std::vector<RawSpan> arrayElements(RawSpan array) const;
    // The object number of a reference ("n g R"); nothing for any other
    // value, and a number past 64 bits saturates.
    std::optional<int64_t> referenceNumber(RawSpan value) const;
    // The value whose first token is the first at or after pos.
    std::optional<RawSpan> valueFrom(size_t pos) const { return valueAt(pos, 0); }
    // Where the first token at or after pos begins (the text's end if none).
    size_t nextTokenAt(size_t pos) const;

    bool isDictionary(RawSpan span) const { return starts(span, "<<"); }
    bool isArray(RawSpan span) const { return starts(span, "["); }

private:
    std::optional<RawSpan> tokenAt(size_t pos) const;
    std::optional<RawSpan> valueAt(size_t pos, int depth) const;
    bool starts(RawSpan span, std::string_view token) const;
    bool isName(RawSpan token, std::string_view name) const;
    bool isInteger(RawSpan token) const;

    std::string_view m_text;
};

} // namespace tessaro
