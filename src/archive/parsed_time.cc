/*
 * Checks wall-clock fields, fills in their weekday and converts such times to UTC. Weekday and
 * conversion both rest on day numbers counted from 1970-01-01, which may be negative, so divisions
 * must round down.
 */
#include "archive/parsed_time.h"

#include "core/civil_date.h"

namespace palimber::archive {

namespace {

bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// C++ division rounds toward zero: -30 / 1440 is 0, but the minute lies in day -1.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0); }

}  // namespace

int64_t daysFromCivil(int year, int month, int day) { return palimber::daysFromCivil(year, month, day); }

int daysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return kDays[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
}

int weekdayOfDate(int year, int month, int day) {
  // 1970-01-01 was a Thursday.
  const int64_t w = (daysFromCivil(year, month, day) + 4) % 7;
  // The remainder is negative for early dates: 1969-12-27 is day -5, giving -1, then 6, a
  // Saturday.
  return static_cast<int>(w < 0 ? w + 7 : w);
}

std::optional<ParsedTime> makeParsedTime(int year, int month, int day, int hour, int minute,
                                         int second, bool hasOffset, int offsetMinutes) {
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour < 0 ||
      hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60 ||
      offsetMinutes <= -24 * 60 || offsetMinutes >= 24 * 60)
    return std::nullopt;
  ParsedTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  t.weekday = weekdayOfDate(year, month, day);
  t.hasOffset = hasOffset;
  // Zeroed without an offset, so that equal times compare equal in operator==.
  t.offsetMinutes = hasOffset ? offsetMinutes : 0;
  return t;
}

ParsedTime toUtc(const ParsedTime& t) {
  if (!t.hasOffset) return t;
  // 1970-01-01 00:30 at +0100 gives 30 - 60 = -30 minutes: day -1, minute 1410, so 1969-12-31
  // 23:30.
  const int64_t minutes = daysFromCivil(t.year, t.month, t.day) * 1440 + t.hour * 60 + t.minute -
                          t.offsetMinutes;
  const int64_t days = floorDiv(minutes, 1440);
  const int64_t inDay = minutes - days * 1440;
  const CivilDate c = civilFromDays(days);
  // Seconds carry over from the copy, as offsets are whole minutes.
  ParsedTime u = t;
  u.day = c.day;
  u.month = c.month;
  u.year = static_cast<int>(c.year);
  u.hour = static_cast<int>(inDay / 60);
  u.minute = static_cast<int>(inDay % 60);
  u.weekday = static_cast<int>(((days + 4) % 7 + 7) % 7);
  u.offsetMinutes = 0;
  return u;
}

}  // namespace palimber::archive
