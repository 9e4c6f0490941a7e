// The calendar of a table of days as its charts draw it: which days have a
// cell, the years drawn, and the shades that group the days' counts.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "report/chart_model.h"
#include "report/report_table.h"

namespace palimber::report {

// The counts one shade stands for, as found among the days drawn.
struct ShadeLevel {
  double low = 0;
  double high = 0;
};

struct CalendarChart {
  std::optional<DateSpan> span;  // the days that have a cell; none without data
  int64_t firstYear = 0;         // the blocks, a year each
  int64_t lastYear = -1;
  bool yearsCut = false;         // more years than kMostCalendarYears: the last of them
  std::vector<std::pair<int64_t, double>> days;  // ascending: the rows' days and counts
  std::vector<ShadeLevel> levels;                // ascending, at most four
};

inline constexpr int64_t kMostCalendarYears = 100;

// The rows of the "date" column (the first where there is none) and the
// count column; rows whose date does not read are left out, two of one day
// add up. The span is the one given, else the first row's day to the last's;
// the years are those given, else those of the first and last row (of the
// span without rows). The shades part the days drawn
// with messages in four groups of about as many days, fewer where the
// counts are fewer.
CalendarChart calendarChart(const Table& t, const std::optional<DateSpan>& span, int firstYear = 0,
                            int lastYear = 0);

// The count of a day: 0 for one without a row.
double countOn(const CalendarChart& c, int64_t day);

// 0 for no messages, else the level (1 up to c.levels.size()) whose range
// holds the count.
int shadeOf(const CalendarChart& c, double count);

// The first day of a year's block: the Sunday on or before its 1 January.
int64_t blockStart(int64_t year);

}  // namespace palimber::report
