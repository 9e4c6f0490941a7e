/*
 * Checks calendar fields and converts them between dates, day counts and UTC. The day count from
 * 1970-01-01 is the common ground: weekdays come from it directly, and toUtc turns a local time
 * into minutes on that scale, subtracts the offset and rebuilds the date. Dates before 1970 give
 * negative counts, so divisions must round down.
 */
#include "archive/parsed_time.h"

namespace palimber::archive {

namespace {

bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// C++ division rounds toward zero; this rounds down for negative values too: floorDiv(-90, 1440)
// is -1, not 0.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0); }

}  // namespace

int64_t daysFromCivil(int year, int month, int day) {
  // Counting years from March puts the leap day last, so each 400-year era
  // has the same shape.
  const int64_t y = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);
  const int64_t era = floorDiv(y, 400);
  const int64_t yearOfEra = y - era * 400;
  const int64_t shiftedMonth = month > 2 ? month - 3 : month + 9;
  // Gives the days before each month counted from March: April (1) gives 155 / 5 = 31, May (2)
  // gives 308 / 5 = 61.
  const int64_t dayOfYear = (153 * shiftedMonth + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // For 1970-01-01, y is 1969, era 4, yearOfEra 369 and dayOfYear 306, so 584388 + 135080 - 719468
  // = 0.
  return era * 146097 + dayOfEra - 719468;
}

int daysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return kDays[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
}

int weekdayOfDate(int year, int month, int day) {
  // 1970-01-01 was a Thursday.
  const int64_t w = (daysFromCivil(year, month, day) + 4) % 7;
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
  // Cleared without a zone, so that two such times with equal fields compare equal.
  t.offsetMinutes = hasOffset ? offsetMinutes : 0;
  return t;
}

ParsedTime toUtc(const ParsedTime& t) {
  if (!t.hasOffset) return t;
  const int64_t minutes = daysFromCivil(t.year, t.month, t.day) * 1440 + t.hour * 60 + t.minute -
                          t.offsetMinutes;
  // 00:30 at +0200 on 1 January 1970 is minute -90: day -1 and minute 1350, which is 22:30 on 31
  // December 1969.
  const int64_t days = floorDiv(minutes, 1440);
  const int64_t inDay = minutes - days * 1440;
  // Back from a day count to the calendar, the inverse of daysFromCivil.
  const int64_t z = days + 719468;
  const int64_t era = floorDiv(z, 146097);
  const int64_t dayOfEra = z - era * 146097;
  // The corrections take out leap days before dividing by 365. The last one matters on the era's
  // final day: 146096 gives 145999 / 365 = 399, where 146000 would give year 400.
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
  ParsedTime u = t;
  u.day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  u.month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  u.year = static_cast<int>(yearOfEra + era * 400 + (u.month <= 2 ? 1 : 0));
  u.hour = static_cast<int>(inDay / 60);
  u.minute = static_cast<int>(inDay % 60);
  u.weekday = static_cast<int>(((days + 4) % 7 + 7) % 7);
  u.offsetMinutes = 0;
  return u;
}

}  // namespace palimber::archive
