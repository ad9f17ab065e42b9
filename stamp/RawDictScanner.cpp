/*
 * Locates keys and values in an object's raw text and returns them as byte ranges, without
 * building any objects. tokenAt splits the text into tokens, valueAt joins tokens into whole
 * values by recursion, and the dictionary and array methods step from one value's end to the next.
 * The scanner keeps no position between calls, so they may come in any order. Spans are offsets
 * into the text given to the constructor, which is only viewed and must outlive the scanner.
 */
#include "stamp/RawDictScanner.h"

#include "reader/PdfCharClass.h"

#include <algorithm>
#include <string>

namespace tessaro {

size_t CRawDictScanner::nextTokenAt(size_t pos) const
{
    while (pos < m_text.size()) {
        const char c = m_text[pos];
        if (isPdfWhite(c)) {
            ++pos;
        } else if (c == '%') {
            while (pos < m_text.size() && m_text[pos] != '\r' && m_text[pos] != '\n') ++pos;
        } else {
            break;
        }
    }
    // A pos already past the end skips the loop, so it is brought back to the text's size here.
    return std::min(pos, m_text.size());
}

std::optional<RawSpan> CRawDictScanner::tokenAt(size_t pos) const
{
    const size_t begin = nextTokenAt(pos);
    const size_t size = m_text.size();
    if (begin >= size) return std::nullopt;
    size_t i = begin;
    const char c = m_text[i++];
    switch (c) {
    case '(': {
        int depth = 1;
        while (i < size && depth > 0) {
            const char d = m_text[i++];
            // Skips the escaped byte, so that in (a\)b) the inner parenthesis does not close the
            // string. A backslash as the last byte moves i past the end, which stops the loop with
            // the string still open.
            if (d == '\\') ++i;
            else if (d == '(') ++depth;
            else if (d == ')') --depth;
        }
        if (depth > 0) return std::nullopt;  // unterminated string
        break;
    }
    case '<':
        if (i < size && m_text[i] == '<') {
            ++i;
        } else {
            while (i < size && m_text[i] != '>') ++i;
            if (i >= size) return std::nullopt;
            ++i;
        }
        break;
    case '>':
        // A lone > is a token of one byte; only the pair closes a dictionary.
        if (i < size && m_text[i] == '>') ++i;
        break;
    case '[': case ']': case '{': case '}': case ')':
        break;
    default:  // names, numbers and bare words: a run of regular bytes
        while (i < size && !isPdfWhite(m_text[i]) && !isPdfDelimiter(m_text[i])) ++i;
        break;
    }
    return RawSpan{begin, std::min(i, size)};
}

bool CRawDictScanner::starts(RawSpan span, std::string_view token) const
{
    // Tests a prefix only, so callers that need the whole token to match compare its length as
    // well.
    return span.end <= m_text.size() && span.end - span.begin >= token.size()
        && m_text.substr(span.begin, token.size()) == token;
}

bool CRawDictScanner::isName(RawSpan token, std::string_view name) const
{
    if (token.begin >= token.end || m_text[token.begin] != '/') return false;
    const std::string_view raw = m_text.substr(token.begin + 1, token.end - token.begin - 1);
    // Most names hold no escape and compare as they are written.
    if (raw.find('#') == std::string_view::npos) return raw == name;
    // Names compare by their decoded bytes: /Cont#65nts is /Contents.
    std::string decoded;
    for (size_t i = token.begin + 1; i < token.end; ++i) {
        const char c = m_text[i];
        // Both digits must lie inside the token: #65 gives 6 * 16 + 5 = 101, the letter e, while a
        // # without two hex digits after it is kept as it stands.
        if (c == '#' && i + 2 < token.end && hexValue(m_text[i + 1]) >= 0 && hexValue(m_text[i + 2]) >= 0) {
            decoded.push_back(static_cast<char>(hexValue(m_text[i + 1]) * 16 + hexValue(m_text[i + 2])));
            i += 2;
        } else {
            decoded.push_back(c);
        }
    }
    return decoded == name;
}

bool CRawDictScanner::isInteger(RawSpan token) const
{
    size_t i = token.begin;
    if (i < token.end && (m_text[i] == '-' || m_text[i] == '+')) ++i;
    // A sign with no digits, or an empty span, is not an integer.
    if (i == token.end) return false;
    for (; i < token.end; ++i) {
        if (m_text[i] < '0' || m_text[i] > '9') return false;
    }
    return true;
}

// Returns the span of one whole value, calling itself for whatever a container holds. Keys and
// values of a dictionary are not paired here: each is simply the next value until the closing
// token. A failure at any level makes the outer value unreadable too.
std::optional<RawSpan> CRawDictScanner::valueAt(size_t pos, int depth) const
{
    const std::optional<RawSpan> first = tokenAt(pos);
    if (!first || depth > kMaxNestingDepth) return std::nullopt;

    const bool dict = starts(*first, "<<");
    if (dict || starts(*first, "[")) {
        const std::string_view close = dict ? ">>" : "]";
        size_t at = first->end;
        for (;;) {
            const std::optional<RawSpan> token = tokenAt(at);
            if (!token) return std::nullopt;  // unterminated
            // Checked before the recursive call, which would otherwise take the closing token for
            // a value of its own.
            if (starts(*token, close) && token->end - token->begin == close.size()) {
                return RawSpan{first->begin, token->end};
            }
            const std::optional<RawSpan> inner = valueAt(token->begin, depth + 1);
            if (!inner) return std::nullopt;
            at = inner->end;
        }
    }
    if (isInteger(*first)) {
        // "n g R" is one value, as the reader's look-ahead makes it.
        const std::optional<RawSpan> second = tokenAt(first->end);
        // In [1 0 R 5] the first value spans "1 0 R" and the next is 5. In [1 2 3] the third token
        // is not R, so only the 1 is returned and the scan resumes at the 2.
        if (second && isInteger(*second)) {
            const std::optional<RawSpan> third = tokenAt(second->end);
            if (third && third->end - third->begin == 1 && m_text[third->begin] == 'R') {
                return RawSpan{first->begin, third->end};
            }
        }
    }
    return first;
}

std::vector<RawSpan> CRawDictScanner::arrayElements(RawSpan array) const
{
    std::vector<RawSpan> elements;
    if (!isArray(array)) return elements;
    for (size_t at = array.begin + 1;;) {
        const std::optional<RawSpan> token = tokenAt(at);
        if (!token || token->begin >= array.end || (starts(*token, "]") && token->end - token->begin == 1)) break;
        // Starts at depth 1, since an element already sits inside one container.
        const std::optional<RawSpan> value = valueAt(token->begin, 1);
        if (!value) break;
        elements.push_back(*value);
        at = value->end;
    }
    return elements;
}

std::optional<int64_t> CRawDictScanner::referenceNumber(RawSpan value) const
{
    const std::optional<RawSpan> first = tokenAt(value.begin);
    // A plain integer ends where its value ends and is turned away here; a reference has more text
    // after the number and finishes with R.
    if (!first || !isInteger(*first) || first->end >= value.end || m_text[value.end - 1] != 'R') return std::nullopt;
    size_t i = first->begin;
    const bool negative = m_text[i] == '-';
    if (m_text[i] == '-' || m_text[i] == '+') ++i;
    int64_t number = 0;
    // Low enough that number * 10 + 9 still fits in 64 bits, so the loop cannot overflow however
    // many digits follow.
    constexpr int64_t kSaturated = INT64_MAX / 10 - 9;  // past any table: further digits change nothing
    for (; i < first->end; ++i) number = std::min(number * 10 + (m_text[i] - '0'), kSaturated);
    // The sign is kept: "-5 0 R" gives -5, so callers must check the range before using it as an
    // index.
    return negative ? -number : number;
}

std::optional<RawSpan> CRawDictScanner::objectValue() const
{
    // "n g obj": three tokens, then the value.
    size_t at = 0;
    // The three tokens are skipped without checking what they are, so the text must begin at the
    // object's number.
    for (int i = 0; i < 3; ++i) {
        const std::optional<RawSpan> token = tokenAt(at);
        if (!token) return std::nullopt;
        at = token->end;
    }
    return valueAt(at, 0);
}

// Stops at the first entry that matches, so a key given twice yields its earlier value;
// findEntries returns both.
std::optional<RawEntry> CRawDictScanner::findKey(RawSpan dict, std::string_view key) const
{
    if (!isDictionary(dict)) return std::nullopt;
    size_t at = dict.begin + 2;
    for (;;) {
        const std::optional<RawSpan> token = tokenAt(at);
        // The bound matters for a dictionary nested in a longer text: the scan must not run on
        // into what follows it.
        if (!token || token->begin >= dict.end) return std::nullopt;
        if (starts(*token, ">>") && token->end - token->begin == 2) return std::nullopt;
        if (m_text[token->begin] != '/') {
            // Not a key: skipped one token at a time, as the reader does.
            at = token->end;
            continue;
        }
        // The value is read even when the key is not the one sought, because its end is where the
        // next key is looked for. Nested dictionaries are thereby stepped over whole.
        const std::optional<RawSpan> value = valueAt(token->end, 1);
        if (!value) return std::nullopt;
        if (isName(*token, key)) return RawEntry{*token, *value};
        at = value->end;
    }
}

std::vector<RawEntry> CRawDictScanner::topEntries(RawSpan dict) const
{
    std::vector<RawEntry> found;
    if (!isDictionary(dict)) return found;
    size_t at = dict.begin + 2;
    for (;;) {
        const std::optional<RawSpan> token = tokenAt(at);
        if (!token || token->begin >= dict.end) return found;
        if (starts(*token, ">>") && token->end - token->begin == 2) return found;
        // In <</A 1 2 /B 3>> the stray 2 is passed over and /B is still found.
        if (m_text[token->begin] != '/') {
            at = token->end;
            continue;
        }
        const std::optional<RawSpan> value = valueAt(token->end, 1);
        if (!value) return found;
        found.push_back(RawEntry{*token, *value});
        at = value->end;
    }
}

std::vector<RawEntry> CRawDictScanner::entriesOf(const std::vector<RawEntry>& entries, std::string_view key) const
{
    std::vector<RawEntry> found;
    for (const RawEntry& entry : entries) {
        // isName decodes escapes, so a key spelled with # matches as well.
        if (isName(entry.key, key)) found.push_back(entry);
    }
    return found;
}

std::vector<RawEntry> CRawDictScanner::findEntries(RawSpan dict, std::string_view key) const
{
    // Scans the whole dictionary on each call; for several keys, call topEntries once and pass its
    // result to entriesOf.
    return entriesOf(topEntries(dict), key);
}

} // namespace tessaro
