/*
 * Converts packed dates to period indexes and turns indexes back into days and labels. Index 0 is
 * the period that holds 1970-01-01, and days counted from that date link the calendar to the
 * weeks. Last days, labels and the number of periods all derive from the same index arithmetic, so
 * a change to one formula must keep the others in step.
 */
#include "stats/calendar_periods.h"

#include <cstdio>

#include "core/civil_date.h"

namespace palimber {
namespace {

// The low 5 bits hold the day, the next 4 the month, and the rest the years since 1970. The month
// must be in range before it indexes the table.
bool valid(PackedDate date) {
  const int month = (date % 512) / 32, day = date & 31;
  if (date <= 0 || month < 1 || month > 12 || day < 1) return false;
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return day <= kDays[month - 1];
}

// Day 0 (1970-01-01) was a Thursday: weeks start on the Sunday before.
constexpr int32_t kWeekShift = 4;

}  // namespace

// Does not check the date itself; periodIndex does so before calling.
int32_t dayOfDate(PackedDate date) {
  return static_cast<int32_t>(daysFromCivil(date / 512 + 1970, (date % 512) / 32, date & 31));
}

PackedDate dateOfDay(int32_t day) {
  const CivilDate c = civilFromDays(day);
  return static_cast<PackedDate>((c.year - 1970) * 512 + c.month * 32 + c.day);
}

int32_t periodIndex(PackedDate date, CalendarPeriod period) {
  if (!valid(date)) return -1;
  switch (period) {
    case CalendarPeriod::kDay: return dayOfDate(date);
    // Saturday 1970-01-03 is day 2, (2 + 4) / 7 = 0; the Sunday after it is day 3 and opens week
    // 1.
    case CalendarPeriod::kWeek: return (dayOfDate(date) + kWeekShift) / 7;
    case CalendarPeriod::kMonth: return date / 512 * 12 + (date % 512) / 32 - 1;
    case CalendarPeriod::kYear: return date / 512;
  }
  return -1;
}

int32_t periodFirstDay(int32_t index, CalendarPeriod period) {
  switch (period) {
    case CalendarPeriod::kDay: return index;
    // Week 0 starts on day -4, in December 1969.
    case CalendarPeriod::kWeek: return index * 7 - kWeekShift;
    case CalendarPeriod::kMonth: return static_cast<int32_t>(daysFromCivil(1970 + index / 12, index % 12 + 1, 1));
    case CalendarPeriod::kYear: return static_cast<int32_t>(daysFromCivil(1970 + index, 1, 1));
  }
  return 0;
}

int32_t periodLastDay(int32_t index, CalendarPeriod period) {
  // Taken from the next period's start, so month lengths and leap years need no case here.
  return periodFirstDay(index + 1, period) - 1;
}

std::string periodLabel(int32_t index, CalendarPeriod period) {
  char text[40];
  switch (period) {
    case CalendarPeriod::kDay:
    case CalendarPeriod::kWeek: {
      // A day is its own last day, so days and weeks share this label.
      const CivilDate c = civilFromDays(periodLastDay(index, period));
      std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(c.year), c.month, c.day);
      break;
    }
    case CalendarPeriod::kMonth:
      std::snprintf(text, sizeof text, "%04d-%02d", 1970 + index / 12, index % 12 + 1);
      break;
    case CalendarPeriod::kYear:
      std::snprintf(text, sizeof text, "%04d", 1970 + index);
      break;
  }
  return text;
}

const char* periodColumn(CalendarPeriod period) {
  switch (period) {
    case CalendarPeriod::kDay: return "date";
    case CalendarPeriod::kWeek: return "week_ending";
    case CalendarPeriod::kMonth: return "month";
    case CalendarPeriod::kYear: return "year";
  }
  return "period";
}

int32_t periodCount(CalendarPeriod period) {
  // 2034-01-01 is the first day no date of a database reaches.
  const PackedDate last = static_cast<PackedDate>(63 * 512 + 12 * 32 + 31);
  // Indexes start at 0, hence the one more: years run from 0 to 63, 64 in all.
  return periodIndex(last, period) + 1;
}

}  // namespace palimber
