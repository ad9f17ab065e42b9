/*
 * Turns a moment in seconds into calendar fields and writes those fields through strftime-style
 * formats. calendarTime clamps the moment, splits it into days and seconds of the day, and lets
 * civilFromDays derive the date fields. formatDate walks a format and asks conversion for the text
 * of each % pair; checkDateFormat walks it the same way against a default time, so both accept the
 * same letters. The two walks have to stay in step: a format that passes the check is then written
 * with no pair left as it stands. The functions share no mutable state.
 */
#include "stamp/StampDate.h"

#include <algorithm>
#include <array>

namespace tessaro {

namespace {

constexpr int64_t kSecondsPerDay = 86400;
// Days from 0000-03-01 to 1970-01-01 in the proleptic Gregorian calendar,
// and the days of a 400-year era: the civil-from-days arithmetic counts
// from the March before a year, so that the leap day ends it.
constexpr int64_t kDaysTo1970 = 719468;
// 400 years of 365 days plus 97 leap days: 146000 + 97.
constexpr int64_t kDaysPerEra = 146097;
// More digits than a SOURCE_DATE_EPOCH of the calendar's range has: 12.
constexpr size_t kMaxEpochDigits = 12;

constexpr std::array<const char*, 7> kWeekdays = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 12> kMonths = {"January", "February", "March",     "April",   "May",      "June",
                                                 "July",    "August",   "September", "October", "November", "December"};

// Division rounding down instead of towards zero, for b above 0. Moments before 1970 need it:
// floorDiv(-1, 86400) is -1, the day before, where plain division gives 0.
int64_t floorDiv(int64_t a, int64_t b) noexcept { return (a - (a < 0 ? b - 1 : 0)) / b; }

bool isLeap(int64_t year) noexcept { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The date of a day counted from 1970-01-01 (H. Hinnant's civil_from_days).
void civilFromDays(int64_t days, CalendarTime& t) noexcept
{
    // Worked for days = 0: z is 719468, era 4, dayOfEra 135080, yearOfEra 369 and dayOfYear 306.
    // That makes monthIndex 10, so day 1, month 1 and year 369 + 1600 + 1 = 1970.
    const int64_t z = days + kDaysTo1970;
    const int64_t era = floorDiv(z, kDaysPerEra);
    const int64_t dayOfEra = z - era * kDaysPerEra;
    // Takes the leap days out before dividing by 365: one per 1460 days, given back once a
    // century. The last term matters on day 146096 alone, the leap day closing the era, which
    // would otherwise count as year 400 instead of 399.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // From March on, month lengths repeat in runs of five months and 153 days (31, 30, 31, 30,
    // 31), so a linear formula finds the month, and its inverse below gives the days before it.
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;  // 0 is March
    t.day = static_cast<int32_t>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    t.month = static_cast<int32_t>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    // January and February close the March-based year, so they belong to the next civil year. The
    // month has to be set before this line, and the year before the leap test below.
    t.year = static_cast<int32_t>(yearOfEra + era * 400 + (t.month <= 2 ? 1 : 0));
    // Days of the months before this one, January first.
    constexpr std::array<int32_t, 12> kBefore = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    t.yearDay = kBefore[static_cast<size_t>(t.month - 1)] + t.day + (t.month > 2 && isLeap(t.year) ? 1 : 0);
    // 1970-01-01 was a Thursday.
    t.weekday = static_cast<int32_t>(days - floorDiv(days + 4, 7) * 7 + 4);
}

// The width counts digits without the sign, so -5 at width 4 becomes "-0005". A longer number is
// never cut.
std::string padded(int64_t value, size_t width, char fill = '0')
{
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (digits.size() < width) digits.insert(0, width - digits.size(), fill);
    return value < 0 ? "-" + digits : digits;
}

std::string offsetText(int32_t offset)
{
    // The sign is split off first so that hours and minutes both divide a positive number: -12600
    // gives 210 minutes and "-0330". Seconds below a whole minute are dropped.
    const int32_t minutes = (offset < 0 ? -offset : offset) / 60;
    return (offset < 0 ? "-" : "+") + padded(minutes / 60, 2) + padded(minutes % 60, 2);
}

int32_t twelveHour(int32_t hour) noexcept { return hour % 12 == 0 ? 12 : hour % 12; }

// One conversion's text; nothing for a letter that is none.
std::optional<std::string> conversion(char letter, const CalendarTime& t)
{
    // Both names are looked up whatever the letter, and the array index is unchecked, so weekday
    // must be 0 to 6 and month 1 to 12 on every call.
    const std::string_view weekday = kWeekdays[static_cast<size_t>(t.weekday)];
    const std::string_view month = kMonths[static_cast<size_t>(t.month - 1)];
    switch (letter) {
    case 'Y': return padded(t.year, 4);
    case 'C': return padded(t.year / 100, 2);
    case 'y': return padded(t.year % 100, 2);
    case 'm': return padded(t.month, 2);
    case 'd': return padded(t.day, 2);
    case 'e': return padded(t.day, 2, ' ');
    case 'j': return padded(t.yearDay, 3);
    case 'H': return padded(t.hour, 2);
    case 'I': return padded(twelveHour(t.hour), 2);
    case 'M': return padded(t.minute, 2);
    case 'S': return padded(t.second, 2);
    case 'p': return std::string(t.hour < 12 ? "AM" : "PM");
    case 'a': return std::string(weekday.substr(0, 3));
    case 'A': return std::string(weekday);
    case 'b':
    case 'h': return std::string(month.substr(0, 3));
    case 'B': return std::string(month);
    case 'u': return std::to_string(t.weekday == 0 ? 7 : t.weekday);
    case 'w': return std::to_string(t.weekday);
    case 'z': return offsetText(t.utcOffset);
    // The shorthands go back through formatDate with formats made of plain letters, so the
    // recursion ends one level down.
    case 'F': return formatDate("%Y-%m-%d", t);
    case 'T': return formatDate("%H:%M:%S", t);
    case 'D': return formatDate("%m/%d/%y", t);
    case 'R': return formatDate("%H:%M", t);
    case '%': return std::string("%");
    default: return std::nullopt;
    }
}

} // namespace

CalendarTime calendarTime(int64_t unixSeconds, int32_t utcOffset)
{
    CalendarTime t;
    t.utcOffset = std::clamp(utcOffset, -kMaxUtcOffset, kMaxUtcOffset);
    // The moment is clamped before the offset is added, so the sum cannot overflow, and once more
    // after it, as the offset can push a moment at either end out of the calendar.
    const int64_t local = std::clamp(unixSeconds, kFirstCalendarSecond, kLastCalendarSecond) + t.utcOffset;
    const int64_t moment = std::clamp(local, kFirstCalendarSecond, kLastCalendarSecond);
    const int64_t days = floorDiv(moment, kSecondsPerDay);
    // Lies in 0 to 86399 because days was rounded down: second -1 is day -1, second 86399, or
    // 23:59:59 on 1969-12-31.
    const int64_t secondOfDay = moment - days * kSecondsPerDay;
    civilFromDays(days, t);
    t.hour = static_cast<int32_t>(secondOfDay / 3600);
    t.minute = static_cast<int32_t>(secondOfDay / 60 % 60);
    t.second = static_cast<int32_t>(secondOfDay % 60);
    return t;
}

std::optional<int64_t> readSourceDateEpoch(std::string_view value)
{
    // The length limit also keeps the sum below from overflowing. Twelve digits can still exceed
    // the calendar's last second; calendarTime clamps such a value.
    if (value.empty() || value.size() > kMaxEpochDigits) return std::nullopt;
    int64_t seconds = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        seconds = seconds * 10 + (c - '0');
    }
    return seconds;
}

std::string checkDateFormat(std::string_view format)
{
    // The default time has a valid weekday and month, which conversion needs; its text is thrown
    // away and just its presence counts.
    const CalendarTime any;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        if (i + 1 == format.size()) return "the date format ends with a lone %; write %% for a percent sign";
        if (!conversion(format[i + 1], any)) {
            const auto letter = static_cast<unsigned char>(format[i + 1]);
            const bool printable = letter > ' ' && letter < 0x7F;
            const std::string named =
                printable ? "%" + std::string(1, format[i + 1]) : "a % before a space or a non-ASCII character";
            return "the date format has " + named
                + ", which is none of %Y %C %y %m %d %e %j %H %I %M %S %p %a %A %b %h %B %u %w %z %F %T %D %R %%";
        }
        // Steps over the letter, so that in "%%Y" the second % is not taken for the start of %Y.
        ++i;
    }
    return {};
}

std::string formatDate(std::string_view format, const CalendarTime& time)
{
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        // An unknown pair or a % at the end yields no text: the % is copied alone and the next
        // character is read afresh, so "%Q" comes out as "%Q".
        const std::optional<std::string> text =
            format[i] == '%' && i + 1 < format.size() ? conversion(format[i + 1], time) : std::nullopt;
        if (text) {
            out += *text;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

} // namespace tessaro
