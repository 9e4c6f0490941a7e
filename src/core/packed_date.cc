/*
 * Converts between packed dates, calendar fields, day counts and text. Captured timestamps and
 * typed numbers are packed by the same formula, and the day count and the text both unpack it by
 * division and remainder. Fields are not checked against the calendar.
 */
#include "core/packed_date.h"

namespace palimber {

int weekdayOf(int fullYear, int month, int day) {
  // 16-bit signed arithmetic; every intermediate here fits.
  int century = fullYear / 100;
  int yy = fullYear % 100;
  int m = month;
  // January and February count as months 13 and 14 of the year before, so year 0 of a century
  // borrows from the century: January 2000 becomes yy 99, century 19.
  if (m < 3) {
    m += 12;
    if (yy > 0) {
      --yy;
    } else {
      yy = 99;
      --century;
    }
  }
  // For 2000/01/01: 1 + 36 + 24 + 4 - 38 + 99 = 126, remainder 0, which becomes 7 and returns 6,
  // Saturday.
  int h = day + (26 * m + 26) / 10 + yy / 4 + century / 4 - 2 * century + yy;
  while (h < 0) h += 7;
  h %= 7;
  if (h == 0) h = 7;
  return h - 1;
}

DecodedTimestamp decodeTimestamp(const CapturedTimestamp& ts) {
  const int hour = ts.bytes[2], day = ts.bytes[3], month = ts.bytes[4],
            years = ts.bytes[5];
  DecodedTimestamp out;
  out.date = static_cast<PackedDate>(
      static_cast<uint16_t>(years * 512 + month * 32 + day));
  out.hourDay = hour * 8 + weekdayOf(years + 1970, month, day);
  return out;
}

DayNumber dayNumber(PackedDate date) {
  const int32_t year = date / 512 + 1970;
  const int32_t month = (date % 512) / 32;
  const int32_t day = date & 31;
  // The year is made to start in March, which puts the leap day at its end: March is b = 1,
  // February b = 12.
  const int32_t a = month <= 2 ? 1 : 0;
  const int32_t b = month + 12 * a - 2;
  const int32_t y = year - a;
  const int32_t n = y / 100 + 49;
  const int32_t i = y % 100;
  // 1970/01/01 gives 2483649 + 25202 + 336 + 1 - 31 - 68570 = 2440587.
  return (146097 * n + 3) / 4 + (1461 * i) / 4 + (2447 * b) / 80 + day - 31 -
         68570;
}

static void appendTwoDigits(std::string& s, int v) {
  // Below 10, negative fields of a damaged date included, a "0" goes in front.
  if (v < 10) s += '0';
  s += std::to_string(v);
}

std::string dateText(PackedDate date) {
  const int year = date / 512 + 1970;
  const int month = (date % 512) / 32;
  const int day = date & 31;
  std::string s = std::to_string(year);
  s += '/';
  appendTwoDigits(s, month);
  s += '/';
  appendTwoDigits(s, day);
  return s;
}

PackedDate dateFromNumber(int32_t n) {
  if (n == 0) return 0;
  int32_t lead = n / 10000;
  // Two-digit years 00 to 69 mean 2000 to 2069.
  if (n > 0 && lead < 70) lead += 100;
  // 240115 and 20240115 both arrive at y = 54 and pack to 27648 + 32 + 15 = 27695.
  int32_t y = static_cast<int16_t>(lead) - 70;
  if (y >= 1900) y -= 1900;
  const int32_t month = (n % 10000) / 100;
  const int32_t day = n % 100;
  return static_cast<PackedDate>(
      static_cast<uint16_t>(static_cast<uint32_t>(day + y * 512 + month * 32)));
}

}  // namespace palimber
