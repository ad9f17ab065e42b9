/*
 * Parses a stamp's text with its {fields} once, then fills it in for given page values.
 * CStampText::read checks the size and the UTF-8, splits the text into lines, and turns each line
 * into pieces, either literal text or a field; the first error ends the parse with a message.
 * After that, lines() joins the filled pieces, and possibleCharacters() gathers the characters
 * they can produce. Bates settings from the caller are copied into each Bates piece, where the
 * field's own parts may override them.
 */
#include "stamp/TextFields.h"

#include "platform/PathRules.h"
#include "text/TextError.h"
#include "text/Unicode.h"

#include <algorithm>

namespace tessaro {

namespace {

constexpr std::string_view kFieldList =
    "the fields are {page}, {pages}, {file}, {date}, {date:FORMAT}, {bates} and {bates:PREFIX:DIGITS:START}, "
    "and {{ and }} write braces";
// The Unicode line and paragraph separators in UTF-8.
constexpr std::string_view kLineSeparator = "\xE2\x80\xA8";
constexpr std::string_view kParagraphSeparator = "\xE2\x80\xA9";
constexpr std::u32string_view kDigits = U"0123456789";

std::string quoted(std::string_view field) { return "{" + std::string(field) + "}"; }

// A whole number of decimal digits, at most 18 of them; nothing otherwise.
std::optional<int64_t> readNumber(std::string_view text)
{
    // The length limit comes before the loop so that the value cannot overflow: 18 decimal digits
    // fit in an int64_t. Leading zeros count towards the limit, and a sign is refused like any
    // other non-digit.
    if (text.empty() || text.size() > static_cast<size_t>(BatesFormat::kMaxDigits)) return std::nullopt;
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The start of an unclosed field for a message, cut at a character's start.
std::string opening(std::string_view rest)
{
    // As much as names the field; a whole line would bury the message.
    constexpr size_t kQuotedBytes = 32;
    if (rest.size() <= kQuotedBytes) return std::string(rest);
    // The text is longer than 32 bytes here, so rest[cut] is in range. Bytes of the form 10xxxxxx
    // continue a character: if one fills bytes 31 to 33, cut goes from 32 back to 31 and the whole
    // character is left out.
    size_t cut = kQuotedBytes;
    while (cut > 0 && (static_cast<unsigned char>(rest[cut]) & 0xC0u) == 0x80u) --cut;
    return std::string(rest.substr(0, cut)) + "...";
}

void addOnce(std::u32string& set, std::u32string_view characters)
{
    for (const char32_t c : characters) {
        if (set.find(c) == std::u32string::npos) set += c;
    }
}

} // namespace

// An empty result means the value is accepted; otherwise it is the reason, which readBates puts
// into its error. checkStart works the same way.
std::string BatesFormat::checkDigits(int64_t digits)
{
    if (digits >= 1 && digits <= kMaxDigits) return {};
    return "the Bates number's digits must be from 1 to " + std::to_string(kMaxDigits) + ", not "
        + std::to_string(digits);
}

std::string BatesFormat::checkStart(int64_t start)
{
    if (start >= 0 && start <= kMaxStart) return {};
    return "the Bates number's start must be from 0 to " + std::to_string(kMaxStart) + ", not "
        + std::to_string(start);
}

// Index 0 gives the start itself, and a negative index counts as 0. With prefix "AB", 6 digits and
// start 100, index 2 gives "AB000102". The digits are a minimum width: a longer number is written
// whole, so 2 digits with start 99 give "100" at index 1.
std::string BatesFormat::number(int64_t index) const
{
    // kMaxStart leaves more than 10^17 numbers before 18 digits run out.
    constexpr int64_t kMaxNumber = 999'999'999'999'999'999;
    // Limiting the steps before the addition keeps the sum within 18 digits. The start must
    // already have passed checkStart, since a start above kMaxNumber would put the clamp's upper
    // bound below its lower one.
    const int64_t steps = std::clamp<int64_t>(index, 0, kMaxNumber - start);
    std::string digitsText = std::to_string(start + steps);
    const auto width = static_cast<size_t>(std::clamp<int64_t>(digits, 1, kMaxDigits));
    if (digitsText.size() < width) digitsText.insert(0, width - digitsText.size(), '0');
    return prefix + digitsText;
}

// The lines are views into text, which must outlive them. There is always one line more than there
// are breaks: "a\r\nb\n" gives "a", "b" and an empty line, and an empty text gives one empty line.
std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size();) {
        size_t endLength = 0;
        if (text[i] == '\r') {
            // A CR and LF pair is one break; taken singly, they would add an empty line between.
            endLength = i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
        } else if (text[i] == '\n') {
            endLength = 1;
        } else if (text.substr(i, 3) == kLineSeparator || text.substr(i, 3) == kParagraphSeparator) {
            endLength = 3;
        }
        if (endLength == 0) {
            ++i;
            continue;
        }
        lines.push_back(text.substr(start, i - start));
        i += endLength;
        start = i;
    }
    lines.push_back(text.substr(start));
    return lines;
}

std::string commandLineBreaks(std::string_view argument)
{
    std::string out;
    out.reserve(argument.size());
    for (size_t i = 0; i < argument.size(); ++i) {
        const char next = i + 1 < argument.size() ? argument[i + 1] : '\0';
        // Both characters of an escape are consumed together, so two backslashes followed by n
        // come out as one backslash and an n, not as a line break. A backslash before any other
        // character, or at the end, stays as it is.
        if (argument[i] == '\\' && (next == 'n' || next == '\\')) {
            out += next == 'n' ? '\n' : '\\';
            ++i;
        } else {
            out += argument[i];
        }
    }
    return out;
}

std::string fileNameOf(std::string_view path)
{
    size_t start = path.size();
    while (start > 0 && !platform::isPathSeparator(path[start - 1])) --start;
    // A path that ends in a separator gives an empty name.
    std::string name(path.substr(start));
    bool utf8 = true;
    try {
        text::decodeUtf8(name);
    } catch (const text::CTextError&) {
        utf8 = false;
    }
    // Control characters become spaces, so the name cannot bring a line break into a line already
    // split. In a name that is not UTF-8, each byte from 0x80 up becomes its own "?", which leaves
    // plain ASCII that later decodes without an error.
    for (char& c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) c = ' ';
        if (!utf8 && b >= 0x80) c = '?';
    }
    return name;
}

std::optional<CStampText> CStampText::read(std::string_view text, const BatesFormat& bates, std::string& error)
{
    if (text.size() > kMaxTextBytes) {
        error = "the text is longer than " + std::to_string(kMaxTextBytes) + " bytes";
        return std::nullopt;
    }
    // The decoded result is not kept; this is a check. The text is later cut at ASCII characters
    // or whole separators, so its pieces stay valid UTF-8 for possibleCharacters to decode.
    try {
        text::decodeUtf8(text);
    } catch (const text::CTextError&) {
        error = "the text is not valid UTF-8";
        return std::nullopt;
    }
    CStampText stamp;
    // Lines are split before fields are read, so a field cannot run across a line break.
    for (const std::string_view line : splitLines(text)) {
        std::optional<Line> pieces = readLine(line, bates, error);
        if (!pieces) return std::nullopt;
        for (const Piece& p : *pieces) {
            stamp.m_usesPage = stamp.m_usesPage || p.kind == Piece::Kind::page;
            stamp.m_usesBates = stamp.m_usesBates || p.kind == Piece::Kind::bates;
        }
        stamp.m_lines.push_back(std::move(*pieces));
    }
    return stamp;
}

// Literal text runs up to the next brace; "{{" and "}}" are braces, and
// any other "{" opens a field that runs to the next "}".
std::optional<CStampText::Line> CStampText::readLine(std::string_view line, const BatesFormat& bates,
                                                     std::string& error)
{
    Line pieces;
    std::string literal;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Braces pair up from the left: "{{{page}}}" reads as a literal "{", the field "page", and
        // a literal "}".
        const bool doubled = i + 1 < line.size() && line[i + 1] == c;
        if ((c == '{' || c == '}') && doubled) {
            literal += c;
            ++i;
            continue;
        }
        if (c == '}') {
            error = "the text has a } without its { (write }} for a brace)";
            return std::nullopt;
        }
        if (c != '{') {
            literal += c;
            continue;
        }
        // The first "}" closes the field even if another follows, so a field's arguments cannot
        // contain a closing brace.
        const size_t close = line.find('}', i + 1);
        if (close == std::string_view::npos) {
            error = "malformed field {" + opening(line.substr(i + 1)) + ": it has no closing } (write {{ for a brace)";
            return std::nullopt;
        }
        std::optional<Piece> field = readField(line.substr(i + 1, close - i - 1), bates, error);
        if (!field) return std::nullopt;
        if (!literal.empty()) pieces.push_back({Piece::Kind::literal, std::move(literal), {}});
        // A moved-from string has no guaranteed content, so it is cleared before the next literal
        // is gathered.
        literal.clear();
        pieces.push_back(std::move(*field));
        i = close;
    }
    if (!literal.empty()) pieces.push_back({Piece::Kind::literal, std::move(literal), {}});
    return pieces;
}

std::optional<CStampText::Piece> CStampText::readField(std::string_view field, const BatesFormat& bates,
                                                       std::string& error)
{
    // The name ends at the first colon and later ones stay in args: "bates:AB:6" gives the name
    // "bates" and the args "AB:6".
    const size_t colon = field.find(':');
    const std::string_view name = field.substr(0, colon);
    const bool hasArgs = colon != std::string_view::npos;
    const std::string_view args = hasArgs ? field.substr(colon + 1) : std::string_view();
    Piece piece;
    if (name == "page" || name == "pages" || name == "file") {
        if (hasArgs) {
            error = "malformed field " + quoted(field) + ": {" + std::string(name) + "} takes nothing after its name";
            return std::nullopt;
        }
        piece.kind = name == "page" ? Piece::Kind::page : name == "pages" ? Piece::Kind::pages : Piece::Kind::file;
        return piece;
    }
    if (name == "date") {
        piece.kind = Piece::Kind::date;
        // "{date}" takes the default format, while "{date:}" has an empty one and is refused.
        piece.text = hasArgs ? std::string(args) : std::string(kIsoDate);
        const std::string why = piece.text.empty() ? "the format is empty" : checkDateFormat(piece.text);
        if (why.empty()) return piece;
        error = "malformed field " + quoted(field) + ": " + why;
        return std::nullopt;
    }
    if (name == "bates") return readBates(field, args, bates, error);
    error = "unknown field " + quoted(field) + " in the text; " + std::string(kFieldList);
    return std::nullopt;
}

std::optional<CStampText::Piece> CStampText::readBates(std::string_view field, std::string_view args,
                                                       const BatesFormat& bates, std::string& error)
{
    // The piece starts from the caller's settings. Empty DIGITS or START parts keep them, but an
    // empty PREFIX replaces the prefix with nothing: with 6 digits by default, "{bates:AB::100}"
    // means prefix "AB", 6 digits, start 100.
    Piece piece{Piece::Kind::bates, {}, bates};
    // "{bates}" has no parts; "{bates:}" has one, empty.
    std::vector<std::string_view> parts;
    // The test is on field because args is empty both with no colon and with nothing after it.
    if (field.find(':') != std::string_view::npos) {
        for (size_t at = 0;;) {
            const size_t colon = args.find(':', at);
            parts.push_back(args.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at));
            if (colon == std::string_view::npos) break;
            at = colon + 1;
        }
    }
    const auto refuse = [&](const std::string& why) {
        error = "malformed field " + quoted(field) + ": " + why;
        return std::nullopt;
    };
    if (parts.size() > 3) return refuse("it is {bates:PREFIX:DIGITS:START}, with at most three parts");
    if (!parts.empty()) piece.bates.prefix = std::string(parts[0]);
    if (parts.size() > 1 && !parts[1].empty()) {
        const std::optional<int64_t> digits = readNumber(parts[1]);
        const std::string why = digits ? BatesFormat::checkDigits(*digits) : "DIGITS is not a number";
        if (!why.empty()) return refuse(why);
        // checkDigits has limited the value, so the narrowing loses nothing.
        piece.bates.digits = static_cast<int32_t>(*digits);
    }
    if (parts.size() > 2 && !parts[2].empty()) {
        const std::optional<int64_t> start = readNumber(parts[2]);
        const std::string why = start ? BatesFormat::checkStart(*start) : "START is not a number";
        if (!why.empty()) return refuse(why);
        piece.bates.start = *start;
    }
    return piece;
}

std::string CStampText::fill(const Piece& piece, const FieldValues& values)
{
    switch (piece.kind) {
    case Piece::Kind::literal: return piece.text;
    case Piece::Kind::page: return std::to_string(values.page);
    case Piece::Kind::pages: return std::to_string(values.pages);
    case Piece::Kind::file: return values.file;
    case Piece::Kind::date: return formatDate(piece.text, values.date);
    case Piece::Kind::bates: return piece.bates.number(values.batesIndex);
    }
    return {};
}

// Changes nothing in the object, so one parsed text can be filled for any number of pages. Empty
// lines stay in the result as empty strings.
std::vector<std::string> CStampText::lines(const FieldValues& values) const
{
    std::vector<std::string> out;
    out.reserve(m_lines.size());
    for (const Line& line : m_lines) {
        std::string text;
        for (const Piece& piece : line) text += fill(piece, values);
        out.push_back(std::move(text));
    }
    return out;
}

// Page and Bates numbers contribute all ten digits, so the result does not depend on the page or
// Bates index in values. The page count, file name and date are taken as given and must be the
// ones later drawn.
std::u32string CStampText::possibleCharacters(const FieldValues& values) const
{
    std::u32string set;
    for (const Line& line : m_lines) {
        for (const Piece& piece : line) {
            switch (piece.kind) {
            case Piece::Kind::page: addOnce(set, kDigits); break;
            case Piece::Kind::bates:
                addOnce(set, text::decodeUtf8(piece.bates.prefix));
                addOnce(set, kDigits);
                break;
            default: addOnce(set, text::decodeUtf8(fill(piece, values))); break;
            }
        }
    }
    return set;
}

} // namespace tessaro
