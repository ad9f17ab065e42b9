#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaro {

// The run's date as a text stamp's {date} fields show it: a moment in the
// calendar, and the strftime-style formats that write it. The formats are
// our own rather than the C library's strftime, so that a field reads the
// same on every system and in every locale (English names), and a format
// the user writes is checked before any file is touched.
struct CalendarTime {
    int32_t year = 1970;
    int32_t month = 1;      // 1 to 12
    int32_t day = 1;        // 1 to 31
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t weekday = 4;    // 0 Sunday to 6 Saturday
    int32_t yearDay = 1;    // 1 to 366
    int32_t utcOffset = 0;  // seconds east of UTC the time is given in
};

// Years from 0 to 9999: the four-digit years of ISO 8601's basic range.
// Moments outside them are taken at its ends.
inline constexpr int64_t kFirstCalendarSecond = -62167219200;  // 0000-01-01T00:00:00Z
inline constexpr int64_t kLastCalendarSecond = 253402300799;   // 9999-12-31T23:59:59Z
// Offsets of real time zones lie within 14 hours of UTC.
inline constexpr int32_t kMaxUtcOffset = 14 * 3600;

// The calendar time of a moment (seconds since 1970-01-01T00:00:00Z) in
// the zone utcOffset seconds east of UTC: 0 for UTC, which a reproducible
// run (SOURCE_DATE_EPOCH) uses; the caller asks the system for the local
// zone's offset otherwise.
CalendarTime calendarTime(int64_t unixSeconds, int32_t utcOffset = 0);

// SOURCE_DATE_EPOCH's value as seconds: decimal digits only, as the
// reproducible-builds convention defines it; nothing for anything else.
std::optional<int64_t> readSourceDateEpoch(std::string_view value);

// Why a format cannot be written (naming the conversion), or empty when it
// can. The conversions: %Y %C %y %m %d %e %j %H %I %M %S %p %a %A %b %h %B
// %u %w %z, the shorthands %F (%Y-%m-%d) %T (%H:%M:%S) %D (%m/%d/%y) %R
// (%H:%M), and %% (a percent sign). There is no %n or %t: a stamp's line
// ends are its text's own, and a tab shows nothing.
std::string checkDateFormat(std::string_view format);
// The time in the format (checked first: a conversion it does not know is
// written as it stands).
std::string formatDate(std::string_view format, const CalendarTime& time);
// ISO 8601's calendar date, "2027-01-02": what {date} shows.
inline constexpr std::string_view kIsoDate = "%Y-%m-%d";

} // namespace tessaro
