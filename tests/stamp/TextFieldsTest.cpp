// A text stamp's fields: what each page's text reads, the dates they show,
// the characters a font must have before anything is written, and the
// fields refused with a message that names them.

#include "stamp/StampDate.h"
#include "stamp/TextFields.h"
#include "text/Unicode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace tessaro;

namespace {

// 2027-01-02T03:04:05Z, a Saturday.
constexpr int64_t kMoment = 1798859045;

FieldValues page(int64_t number, int64_t batesIndex = 0)
{
    FieldValues values;
    values.page = number;
    values.pages = 17;
    values.file = "contract.pdf";
    values.date = calendarTime(kMoment);
    values.batesIndex = batesIndex;
    return values;
}

std::vector<std::string> linesOf(const std::string& text, const FieldValues& values, BatesFormat bates = {})
{
    std::string error;
    const std::optional<CStampText> stamp = CStampText::read(text, bates, error);
    EXPECT_TRUE(stamp) << text << ": " << error;
    return stamp ? stamp->lines(values) : std::vector<std::string>{};
}

std::string errorOf(const std::string& text)
{
    std::string error;
    const std::optional<CStampText> stamp = CStampText::read(text, {}, error);
    EXPECT_FALSE(stamp) << text;
    return error;
}

} // namespace

// Each text and what pages 3 and 12 (Bates index 2 and 11) read.
TEST(TextFields, EachPageReadsItsFieldsFilled)
{
    struct Case {
        const char* text;
        std::vector<std::string> page3;
        std::vector<std::string> page12;
    };
    const Case cases[] = {
        {"CONFIDENTIAL", {"CONFIDENTIAL"}, {"CONFIDENTIAL"}},
        {"Page {page} of {pages}", {"Page 3 of 17"}, {"Page 12 of 17"}},
        {"{file}: {date}", {"contract.pdf: 2027-01-02"}, {"contract.pdf: 2027-01-02"}},
        {"{bates}", {"000003"}, {"000012"}},
        {"{bates:ABC-:6:1}", {"ABC-000003"}, {"ABC-000012"}},
        {"{bates:X:3:998}", {"X1000"}, {"X1009"}},     // a number wider than its digits is shown whole
        {"{bates::2}/{bates:}", {"03/000003"}, {"12/000012"}},  // empty parts take the defaults
        {"{{page}} {{{page}}}", {"{page} {3}"}, {"{page} {12}"}},
        {"a}}b", {"a}b"}, {"a}b"}},
        {"DRAFT\n{page}\r\n\r{pages}", {"DRAFT", "3", "", "17"}, {"DRAFT", "12", "", "17"}},
        {"\u0645\u0633\u0648\u062F\u0629 {page}", {"\u0645\u0633\u0648\u062F\u0629 3"}, {"\u0645\u0633\u0648\u062F\u0629 12"}},
        {"{date:%d.%m.%Y %H:%M:%S}", {"02.01.2027 03:04:05"}, {"02.01.2027 03:04:05"}},
        {"", {""}, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(linesOf(c.text, page(3, 2)), c.page3);
        EXPECT_EQ(linesOf(c.text, page(12, 11)), c.page12);
    }
}

// The --bates-start and --bates-digits settings are the defaults a field
// without its own takes; a field's own parts win.
TEST(TextFields, BatesDefaultsComeFromTheSettings)
{
    const BatesFormat settings{"", 4, 500};
    EXPECT_EQ(linesOf("{bates}|{bates:P-}|{bates:P-:8}|{bates:P-::7}", page(1, 0), settings),
              (std::vector<std::string>{"0500|P-0500|P-00000500|P-0007"}));
    EXPECT_EQ(BatesFormat{}.number(-5), "000001");  // no index before the first page
    EXPECT_EQ((BatesFormat{"", 18, BatesFormat::kMaxStart}.number(INT64_MAX)), "999999999999999999");
    EXPECT_TRUE(BatesFormat::checkDigits(0).find("from 1 to 18") != std::string::npos);
    EXPECT_TRUE(BatesFormat::checkDigits(19).find("not 19") != std::string::npos);
    EXPECT_TRUE(BatesFormat::checkStart(-1).find("from 0 to") != std::string::npos);
    EXPECT_EQ(BatesFormat::checkStart(0), "");
}

TEST(TextFields, UnknownAndMalformedFieldsAreNamed)
{
    struct Case {
        const char* text;
        const char* named;
    };
    const Case cases[] = {
        {"Page {pgae}", "unknown field {pgae} in the text; the fields are {page}"},
        {"{Page}", "unknown field {Page}"},
        {"{}", "unknown field {}"},
        {"{page:3}", "malformed field {page:3}: {page} takes nothing after its name"},
        {"{file:x}", "malformed field {file:x}"},
        {"{date:%Q}", "malformed field {date:%Q}: the date format has %Q, which is none of"},
        {"{date:%}", "malformed field {date:%}: the date format ends with a lone %"},
        {"{date:}", "malformed field {date:}: the format is empty"},
        {"{bates:A:x}", "malformed field {bates:A:x}: DIGITS is not a number"},
        {"{bates:A:0}", "malformed field {bates:A:0}: the Bates number's digits must be from 1 to 18, not 0"},
        {"{bates:A:6:-1}", "malformed field {bates:A:6:-1}: START is not a number"},
        {"{bates:A:6:1:9}", "malformed field {bates:A:6:1:9}: it is {bates:PREFIX:DIGITS:START}"},
        {"Page {page", "malformed field {page: it has no closing }"},
        {"a } b", "the text has a } without its { (write }} for a brace)"},
        {"line one\n{nope}", "unknown field {nope}"},
        {"\xC3\x28", "the text is not valid UTF-8"},
    };
    for (const Case& c : cases) {
        const std::string error = errorOf(c.text);
        EXPECT_EQ(error.rfind(c.named, 0), 0u) << c.text << " gave: " << error;
    }
    EXPECT_EQ(errorOf(std::string(CStampText::kMaxTextBytes + 1, 'a')), "the text is longer than 65536 bytes");
    // An unclosed field at the start of a long line is quoted in part only.
    EXPECT_LT(errorOf("{" + std::string(1000, 'x')).size(), 200u);
}

// What a font must show for every page of the document, before any is drawn.
TEST(TextFields, PossibleCharactersCoverEveryPage)
{
    std::string error;
    const auto stamp = CStampText::read("Page {page}/{pages} {file} {date:%B} {bates:\u00A7-}", {}, error);
    ASSERT_TRUE(stamp) << error;
    const FieldValues values = page(1);
    const std::u32string set = stamp->possibleCharacters(values);
    for (int64_t n = 1; n <= 17; ++n) {
        for (const char32_t c : text::decodeUtf8(stamp->lines(page(n, n * 7919))[0])) {
            EXPECT_NE(set.find(c), std::u32string::npos) << "page " << n << " needs U+" << std::hex << uint32_t{c};
        }
    }
    // Each once, and nothing that no page shows.
    std::u32string sorted = set;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_EQ(set.find(U'{'), std::u32string::npos);
    EXPECT_EQ(set.find(U'F'), std::u32string::npos);  // not in "January"
    EXPECT_FALSE(CStampText::read("DRAFT", {}, error)->variesByPage());
    EXPECT_TRUE(stamp->variesByPage());
    EXPECT_TRUE(stamp->usesBates());
}

TEST(TextFields, LinesFileNamesAndCommandLineBreaks)
{
    EXPECT_EQ(splitLines("a\nb\r\nc\rd\xE2\x80\xA8" "e\xE2\x80\xA9" "f"),
              (std::vector<std::string_view>{"a", "b", "c", "d", "e", "f"}));
    EXPECT_EQ(splitLines("a\n"), (std::vector<std::string_view>{"a", ""}));
    EXPECT_EQ(commandLineBreaks("DRAFT\\nPage {page}"), "DRAFT\nPage {page}");
    EXPECT_EQ(commandLineBreaks("C:\\\\new \\t \\"), "C:\\new \\t \\");
    EXPECT_EQ(fileNameOf("/home/a/contracts/2027.pdf"), "2027.pdf");
    EXPECT_EQ(fileNameOf("plain.pdf"), "plain.pdf");
    EXPECT_EQ(fileNameOf("/x/line\nend.pdf"), "line end.pdf");
    EXPECT_EQ(fileNameOf("/x/caf\xE9.pdf"), "caf?.pdf");            // Latin-1 bytes, not UTF-8
    EXPECT_EQ(fileNameOf("/x/caf\xC3\xA9.pdf"), "caf\xC3\xA9.pdf");  // UTF-8 stays
}

// The calendar of a moment in UTC and in a zone east or west of it, and the
// conversions of a date format.
TEST(StampDate, CalendarAndFormats)
{
    struct Case {
        int64_t seconds;
        int32_t offset;
        const char* format;
        const char* text;
    };
    const Case cases[] = {
        {kMoment, 0, "%Y-%m-%d %H:%M:%S", "2027-01-02 03:04:05"},
        {kMoment, 0, "%a %A %b %h %B %j %u %w", "Sat Saturday Jan Jan January 002 6 6"},
        {kMoment, -4 * 3600, "%F %T %z", "2027-01-01 23:04:05 -0400"},  // the day before, west of UTC
        {kMoment, 5 * 3600 + 1800, "%D %R %z", "01/02/27 08:34 +0530"},
        {kMoment, 0, "%I %p %e|%C|%y|100%%", "03 AM  2|20|27|100%"},
        {0, 0, "%F %A", "1970-01-01 Thursday"},
        {951782400, 0, "%F %j", "2000-02-29 060"},        // a leap day of a year divisible by 400
        {1709208000, 0, "%F %j %u", "2024-02-29 060 4"},
        {4107542400, 0, "%F %j", "2100-03-01 060"},        // 2100 has no leap day
        {-86400, 0, "%F %A", "1969-12-31 Wednesday"},
        {1798934400 - 1, 0, "%I:%M %p", "11:59 PM"},
        {INT64_MAX, 0, "%F %T", "9999-12-31 23:59:59"},    // beyond the calendar: its end
        {INT64_MIN, 0, "%F", "0000-01-01"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatDate(c.format, calendarTime(c.seconds, c.offset)), c.text) << c.seconds << " " << c.format;
    }
    EXPECT_EQ(formatDate(kIsoDate, calendarTime(kMoment)), "2027-01-02");
    EXPECT_EQ(checkDateFormat("%Y week %%"), "");
    EXPECT_EQ(checkDateFormat("%c").rfind("the date format has %c, which is none of", 0), 0u);
    EXPECT_EQ(readSourceDateEpoch("1798859045"), kMoment);
    for (const char* bad : {"", "-1", "12a", " 1", "1234567890123"}) EXPECT_FALSE(readSourceDateEpoch(bad)) << bad;
}
