// A moment as an archive wrote it: the wall-clock fields of the writer's
// zone, the weekday of that local date, and the zone's offset when known.
#pragma once

#include <cstdint>
#include <optional>

namespace palimber::archive {

struct ParsedTime {
  int year = 0;
  int month = 0;   // 1 to 12
  int day = 0;     // 1 to 31
  int hour = 0;    // 0 to 23
  int minute = 0;  // 0 to 59
  int second = 0;  // 0 to 60 (a leap second)
  int weekday = 0;  // of the local date, 0 = Sunday; computed, never taken from the text
  // false for a time written without a zone: it is taken as written, with or
  // without conversion to UTC.
  bool hasOffset = false;
  int offsetMinutes = 0;  // local time minus UTC: +0530 is 330

  bool operator==(const ParsedTime&) const = default;
};

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t daysFromCivil(int year, int month, int day);

int daysInMonth(int year, int month);

// 0 = Sunday.
int weekdayOfDate(int year, int month, int day);

// The fields checked (month 1-12, day within the month, hour 0-23, minute
// 0-59, second 0-60, offset under 24 hours) and the weekday filled in;
// nullopt when any is out of range.
std::optional<ParsedTime> makeParsedTime(int year, int month, int day, int hour, int minute,
                                         int second, bool hasOffset, int offsetMinutes);

// The same instant on UTC, offset 0. A time without an offset comes back
// unchanged: it has no other reading.
ParsedTime toUtc(const ParsedTime& t);

}  // namespace palimber::archive
