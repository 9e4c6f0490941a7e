// The periods a time chart draws: every period from the first row to the
// last, those without a row counting none; drawn as a coarser period where
// they outnumber the room the chart has for them, each with its moving
// average and whether it reaches outside the data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/chart_model.h"

namespace palimber::report {

enum class Period { kDay, kWeek, kMonth, kYear };

// "day", "week", "month", "year".
std::string_view periodName(Period p);

// The title of an axis of the period: "Date", "Week ending", "Month", "Year".
std::string periodAxisTitle(Period p);

// The period of a timeline's rows.
Period periodOf(const Timeline& t);

// A period's place on the axis as Timeline has it: a day's number (a
// week's is that of the Saturday it ends on), a month's number since year
// 0, a year.
TimeUnit unitOf(Period p);
int64_t stepOf(Period p);

// The place of the `to` period that holds the `from` period at x (a week
// lies in the month and year of its Saturday, as its label says).
int64_t coarserX(Period from, int64_t x, Period to);

// The first and last day of the period at x.
int64_t firstDayOf(Period p, int64_t x);
int64_t lastDayOf(Period p, int64_t x);

// Periods in a moving average: 28 days (four whole weeks, so that every
// weekday weighs the same), 12 weeks, 6 months, 3 years.
int movingAverageLength(Period p);
// "28-day average", "12-week average", ...
std::string movingAverageName(Period p);

// One row of a report of periods: its place and its values.
struct PeriodRow {
  int64_t x = 0;
  std::vector<double> values;
};

struct PeriodSeries {
  Period reported = Period::kDay;  // what the table's rows are
  Period drawn = Period::kDay;     // what the points are: coarser where those do not fit
  std::vector<int64_t> x;          // every period of `drawn` from the first row's to the last's
  // [series][point]: the value of the row, 0 where there is none; drawn
  // coarser, the average of the reported periods inside the point (those
  // between the first and the last row).
  std::vector<std::vector<double>> values;
  // The trailing moving average of the series asked for: of each point and
  // the movingAverageLength - 1 before it; NaN before there are that many,
  // and where one of them is partial.
  std::vector<double> average;
  // The point's period reaches outside the data's span.
  std::vector<bool> partial;
  bool coarsened() const { return drawn != reported; }
  size_t size() const { return x.size(); }
};

// The series of `rows` (ascending x, each with `seriesCount` values) of
// reported periods, drawn as the finest of the reported period and the
// coarser ones whose points number at most `room` (years, whatever their
// number, when none does). The average is of series `averaged`; partial
// periods are those reaching outside `span`, none without one.
PeriodSeries periodSeries(Period reported, const std::vector<PeriodRow>& rows, size_t seriesCount,
                          size_t room, const std::optional<DateSpan>& span, size_t averaged = 0);

// A timeline's points as one series.
PeriodSeries periodSeries(const Timeline& t, size_t room, const std::optional<DateSpan>& span);

// What a chart says of a coarsened series, or "" when it is not: "Too many
// weeks to draw one by one: each bar is the average week of a month."
std::string coarserNote(const PeriodSeries& s, std::string_view mark);

// What it says of its partial periods, or "" when there are none:
// "2005 and 2025 are only partly inside the data (2005-04-12 to
// 2025-06-30): drawn lighter."
std::string partialNote(const PeriodSeries& s, const std::optional<DateSpan>& span,
                        std::string_view how);

}  // namespace palimber::report
