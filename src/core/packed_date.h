// Dates and times of message headers: the 16-bit packed date, the
// hour/weekday byte, day counts and the 6-byte captured timestamp.
#pragma once

#include <cstdint>
#include <string>

namespace palimber {

// (year - 1970) * 512 + month * 32 + day; 0 means "no date".
using PackedDate = int16_t;
// hour * 8 + weekday (0 = Sunday).
using HourDay = uint8_t;
// Julian Day Number minus one; only differences are meaningful.
using DayNumber = int32_t;

struct CapturedTimestamp {
  uint8_t bytes[6];  // [2] hour, [3] day, [4] month, [5] years since 1970
};

struct DecodedTimestamp {
  PackedDate date;
  // The full value hour * 8 + weekday; above 255 only for damaged hours.
  int32_t hourDay;
};

DecodedTimestamp decodeTimestamp(const CapturedTimestamp& ts);

// Weekday of a calendar date by Zeller's congruence, 0 = Sunday.
int weekdayOf(int fullYear, int month, int day);

DayNumber dayNumber(PackedDate date);

// "yyyy/mm/dd", month and day at least two digits.
std::string dateText(PackedDate date);

// A typed yymmdd or yyyymmdd number; 0 gives 0. No range check: fields
// carry and years past 2033 wrap, as the stored format demands.
PackedDate dateFromNumber(int32_t n);

inline int hourOf(HourDay hd) { return hd / 8; }
inline int weekdayOfHourDay(HourDay hd) { return hd % 8; }

}  // namespace palimber
