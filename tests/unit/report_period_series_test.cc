/*
 * Checks how periodSeries turns sparse rows into the series a chart draws: periods without a row
 * become zero, more periods than there is room for are averaged into coarser ones, and a trailing
 * average and partial flags go with them. The tests place rows by day number for days, by the
 * Saturday's day number for weeks, by year * 12 + month - 1 for months and by plain year for
 * years.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report/chart_model.h"
#include "report/period_series.h"

namespace palimber::report {
namespace {

// A date that doesn't parse is reported with its text but doesn't stop the test, since EXPECT only
// records the failure.
int64_t day(const char* date) {
  int64_t d = 0;
  EXPECT_TRUE(dayNumberOf(date, d)) << date;
  return d;
}

// Rows of one series from (place, value) pairs.
std::vector<PeriodRow> rows(std::vector<std::pair<int64_t, double>> points) {
  std::vector<PeriodRow> out;
  for (auto [x, v] : points) out.push_back({x, {v}});
  return out;
}

// The points as "label=value".
std::vector<std::string> shown(const PeriodSeries& s) {
  std::vector<std::string> out;
  // Labels follow the period drawn, not the one passed in, so days averaged into months read
  // "2024-01". Only the first series is shown.
  for (size_t i = 0; i < s.size(); ++i)
    out.push_back(timeText(unitOf(s.drawn), s.x[i]) + "=" + plainNumber(s.values[0][i]));
  return out;
}

TEST(ReportPeriodSeriesTest, CoarserPeriodsAreTheAverageOfTheirPeriodsFromTheFirstRowToTheLast) {
  using V = std::vector<std::string>;
  // Wednesday 2024-01-03 to Tuesday 2024-01-16 worth 1 to 14, but the 10th
  // (worth 8) has no row: it counts as none.
  std::vector<std::pair<int64_t, double>> days;
  for (int i = 0; i < 14; ++i)
    if (i != 7) days.emplace_back(day("2024-01-03") + i, i + 1);
  struct Case {
    // The most periods drawn one by one: 14 days fit 14 but not 13, where the three weeks take
    // over, and those fit 3 but not 2. With 0 the single month stays a month.
    size_t room;
    Period drawn;
    V want;
  };
  const Case cases[] = {
      {14, Period::kDay, {}},
      // (1+2+3+4)/4, (5+6+7+0+9+10+11)/7, (12+13+14)/3
      {13, Period::kWeek, V{"2024-01-06=2.5", "2024-01-13=6.857142857142857", "2024-01-20=13"}},
      {3, Period::kWeek, V{"2024-01-06=2.5", "2024-01-13=6.857142857142857", "2024-01-20=13"}},
      {2, Period::kMonth, V{"2024-01=6.928571428571429"}},
      {0, Period::kMonth, V{"2024-01=6.928571428571429"}},
  };
  for (const Case& c : cases) {
    const PeriodSeries s = periodSeries(Period::kDay, rows(days), 1, c.room, std::nullopt);
    EXPECT_EQ(s.drawn, c.drawn) << c.room;
    // Days are not merged here, so no texts are wanted: the 13 rows must give 14 places, with a
    // zero at the gap.
    if (c.drawn == Period::kDay) {
      EXPECT_FALSE(s.coarsened());
      EXPECT_EQ(s.size(), 14u);
      EXPECT_EQ(s.values[0][7], 0);
    } else {
      EXPECT_EQ(shown(s), c.want) << c.room;
    }
  }
  // A week lies in the month of its Saturday; with no room, years.
  const auto weeks = rows({{day("2024-01-27"), 7}, {day("2024-02-03"), 14}, {day("2024-02-10"), 21}});
  // The week to 2024-02-03 begins in January but counts for February: (14 + 21) / 2 = 17.5.
  EXPECT_EQ(shown(periodSeries(Period::kWeek, weeks, 1, 2, std::nullopt)), (V{"2024-01=7", "2024-02=17.5"}));
  // The year averages the three weeks themselves, (7 + 14 + 21) / 3 = 14; averaging the two months
  // instead would give 12.25.
  EXPECT_EQ(shown(periodSeries(Period::kWeek, weeks, 1, 1, std::nullopt)), (V{"2024=14"}));
  // Years are the coarsest, however many.
  const auto months = rows({{2023 * 12 + 10, 1}, {2023 * 12 + 11, 2}, {2024 * 12, 3}, {2024 * 12 + 1, 4}});
  // The months count from 0, so these are November 2023 to February 2024: (1 + 2) / 2 and (3 + 4)
  // / 2.
  EXPECT_EQ(shown(periodSeries(Period::kMonth, months, 1, 1, std::nullopt)), (V{"2023=1.5", "2024=3.5"}));
  // Both ends count: 2030 - 1990 + 1 = 41, all but two of them filled in.
  EXPECT_EQ(periodSeries(Period::kYear, rows({{1990, 1}, {2030, 2}}), 1, 5, std::nullopt).size(), 41u);

  EXPECT_EQ(coarserNote(periodSeries(Period::kWeek, weeks, 1, 2, std::nullopt), "bar"),
            "Too many weeks to draw one by one: each bar is the average week of a month.");
  EXPECT_EQ(coarserNote(periodSeries(Period::kWeek, weeks, 1, 3, std::nullopt), "bar"), "");
}

// The first value of each week is the sum of the other two. The averages 15, 4.5 and 10.5 must
// still add up, and as halves are exact in a double, plain EXPECT_EQ will do.
TEST(ReportPeriodSeriesTest, EverySeriesOfARowIsAveragedAlike) {
  std::vector<PeriodRow> weeks = {{day("2024-01-06"), {10, 4, 6}}, {day("2024-01-13"), {20, 5, 15}}};
  const PeriodSeries s = periodSeries(Period::kWeek, weeks, 3, 1, std::nullopt);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s.values[0][0], 15);
  EXPECT_EQ(s.values[1][0] + s.values[2][0], s.values[0][0]);
}

TEST(ReportPeriodSeriesTest, MovingAverageTrailsOverWholeWindowsWithoutPartialPeriods) {
  // Months 2024-01 to 2024-10 worth 1 to 10; 2024-04 has no row.
  std::vector<std::pair<int64_t, double>> points;
  for (int m = 0; m < 10; ++m)
    if (m != 3) points.emplace_back(2024 * 12 + m, m + 1);
  const PeriodSeries whole = periodSeries(Period::kMonth, rows(points), 1, 100, std::nullopt);
  ASSERT_EQ(whole.size(), 10u);
  // Each average looks back over six months, its own included, so index 5 is the first with a full
  // window. The missing April adds 0 but still counts in the divisor.
  for (size_t i = 0; i < 5; ++i) EXPECT_TRUE(std::isnan(whole.average[i])) << i;
  EXPECT_DOUBLE_EQ(whole.average[5], (1 + 2 + 3 + 0 + 5 + 6) / 6.0);
  EXPECT_DOUBLE_EQ(whole.average[9], (5 + 6 + 7 + 8 + 9 + 10) / 6.0);
  EXPECT_EQ(movingAverageName(whole.drawn), "6-month average");

  // The data from 2024-01-15 to 2024-10-31: a window holding January is
  // not drawn.
  const DateSpan span{day("2024-01-15"), day("2024-10-31")};
  // Index 5 covers January to June and is lost with January; index 6, February to July, is the
  // first window free of it. October ends on the span's last day, so it is whole.
  const PeriodSeries part = periodSeries(Period::kMonth, rows(points), 1, 100, span);
  EXPECT_TRUE(part.partial[0]);
  EXPECT_EQ(std::count(part.partial.begin(), part.partial.end(), true), 1);
  EXPECT_TRUE(std::isnan(part.average[5]));
  EXPECT_DOUBLE_EQ(part.average[6], whole.average[6]);
  EXPECT_EQ(partialNote(part, span, "drawn lighter"),
            "2024-01 is only partly inside the data (2024-01-15 to 2024-10-31): drawn lighter.");

  struct Case {
    Period p;
    int length;
  };
  for (const Case& c : {Case{Period::kDay, 28}, Case{Period::kWeek, 12}, Case{Period::kYear, 3}})
    EXPECT_EQ(movingAverageLength(c.p), c.length);
}

TEST(ReportPeriodSeriesTest, APeriodIsPartialWhenItReachesOutsideTheSpan) {
  struct Case {
    Period p;
    const char* first;  // of the data
    const char* last;
    std::vector<int64_t> x;
    std::vector<bool> partial;
  };
  // A period is partial when its first day lies before the data or its last day after it, even by
  // one day: data ending on 2007-12-30 cuts 2007.
  const Case cases[] = {
      {Period::kYear, "2005-04-12", "2007-12-31", {2005, 2006, 2007}, {true, false, false}},
      {Period::kYear, "2005-01-01", "2007-12-30", {2005, 2006, 2007}, {false, false, true}},
      // The week to Saturday 2024-01-06 begins on Sunday 2023-12-31.
      {Period::kWeek, "2023-12-31", "2024-01-12", {day("2024-01-06"), day("2024-01-13")}, {false, true}},
      {Period::kWeek, "2024-01-01", "2024-01-13", {day("2024-01-06"), day("2024-01-13")}, {true, false}},
      {Period::kMonth, "2024-02-01", "2024-02-28", {2024 * 12 + 1}, {true}},  // a leap year
      {Period::kMonth, "2024-02-01", "2024-02-29", {2024 * 12 + 1}, {false}},
      {Period::kDay, "2024-02-01", "2024-02-02", {day("2024-02-01"), day("2024-02-02")}, {false, false}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<int64_t, double>> points;
    for (int64_t x : c.x) points.emplace_back(x, 1);
    const PeriodSeries s =
        periodSeries(c.p, rows(points), 1, 100, DateSpan{day(c.first), day(c.last)});
    EXPECT_EQ(s.partial, c.partial) << periodName(c.p) << " " << c.first << " to " << c.last;
  }
  // Without a span nothing is partial.
  const PeriodSeries s = periodSeries(Period::kYear, rows({{2005, 1}}), 1, 100, std::nullopt);
  EXPECT_EQ(s.partial, std::vector<bool>{false});
  EXPECT_EQ(partialNote(s, std::nullopt, "x"), "");
}

}  // namespace
}  // namespace palimber::report
