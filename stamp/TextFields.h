#pragma once

#include "stamp/StampDate.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// A Bates number's form: a prefix, then the number with at least `digits`
// digits (zeros in front), counting from `start`. The defaults are the
// --bates-digits and --bates-start settings; a {bates:PREFIX:DIGITS:START}
// field gives its own.
struct BatesFormat {
    // 18 digits: every number up to kMaxStart plus a run's pages fits a
    // 64-bit integer with room to spare.
    static constexpr int64_t kMaxDigits = 18;
    // Fifteen digits: beyond any numbering a set of documents reaches.
    static constexpr int64_t kMaxStart = 999'999'999'999'999;

    std::string prefix;
    int32_t digits = 6;
    int64_t start = 1;

    // Why a digits or start setting cannot be used, or empty when it can.
    static std::string checkDigits(int64_t digits);
    static std::string checkStart(int64_t start);
    // "ABC-000123": the number of the stamped page with `index` stamped
    // pages before it (a negative index counts as 0).
    std::string number(int64_t index) const;
};

// What one page's fields show.
struct FieldValues {
    int64_t page = 1;        // the page's number in its document, 1 for the first
    int64_t pages = 1;       // the document's page count
    std::string file;        // the input's name without its folder, as fileNameOf gives it
    CalendarTime date;       // the run's date
    int64_t batesIndex = 0;  // stamped pages before this one, across a list's files in list order
};

// A stamp's text as the user writes it: lines of literal text and fields,
// {page}, {pages}, {file}, {date}, {date:FORMAT}, {bates} and
// {bates:PREFIX:DIGITS:START} (empty parts take the defaults, and the
// prefix holds no ':'), with {{ and }} for braces. Read once for a run and
// filled for each page.
class CStampText {
public:
    // More than a page shows at any legible size; a longer text is a mistake.
    static constexpr size_t kMaxTextBytes = 65536;

    // The text split into lines (splitLines) and its fields read; nothing,
    // with error naming the field, when a field is unknown or malformed, a
    // brace stands alone, or the text is not UTF-8 or too long.
    static std::optional<CStampText> read(std::string_view text, const BatesFormat& bates, std::string& error);

    // The lines as one page shows them (UTF-8).
    std::vector<std::string> lines(const FieldValues& values) const;
    // Whether the text differs from page to page ({page} or {bates}).
    bool variesByPage() const noexcept { return m_usesPage || m_usesBates; }
    // Whether a page's text has a Bates number, which the run counts.
    bool usesBates() const noexcept { return m_usesBates; }
    // Every character a page of the document can show, each once: the
    // literal text, the values that stay for the whole document (its page
    // count, file and date, from values), the digits where a page or Bates
    // number goes and the Bates prefixes. What a font must cover before
    // anything is written, and what picks the system's font for the text.
    std::u32string possibleCharacters(const FieldValues& values) const;

private:
    struct Piece {
        enum class Kind : uint8_t { literal, page, pages, file, date, bates };
        Kind kind = Kind::literal;
        std::string text;  // the literal text, or the date's format
        BatesFormat bates;
    };
    using Line = std::vector<Piece>;

    static std::optional<Line> readLine(std::string_view line, const BatesFormat& bates, std::string& error);
    static std::optional<Piece> readField(std::string_view field, const BatesFormat& bates, std::string& error);
    static std::optional<Piece> readBates(std::string_view field, std::string_view args, const BatesFormat& bates,
                                          std::string& error);
    static std::string fill(const Piece& piece, const FieldValues& values);

    std::vector<Line> m_lines;
    bool m_usesPage = false;
    bool m_usesBates = false;
};

// The text's lines: it is split at each line end (CR LF, LF, CR, and the
// Unicode line and paragraph separators); a text without one is one line.
std::vector<std::string_view> splitLines(std::string_view text);
// A command-line argument with "\n" (backslash, n) turned into a line end
// and "\\" into one backslash; any other backslash stays as it is.
std::string commandLineBreaks(std::string_view argument);
// What {file} shows of an input path: the name after its last folder
// separator. A name that is not UTF-8 keeps its ASCII characters and shows
// '?' for the rest, and control characters (a line end in a file name)
// show as spaces, so that a page's text can always be drawn.
std::string fileNameOf(std::string_view path);

} // namespace tessaro
