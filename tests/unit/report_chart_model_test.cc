/*
 * Checks how report tables become the numbers and labels a chart is drawn from: which reports have
 * a chart, where dates fall on an axis, which ticks the axes get, how numbers read, and how rows
 * turn into points, ranked posters, buckets and a weekday grid. Tables are built in memory by a
 * small helper and the results compared as plain values, so nothing is drawn. Positions in time
 * are whole numbers, and the timeline tests turn them back into text to compare them. They
 * therefore lean on the date round trip: when that test fails too, start there. The tests share no
 * state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "report/chart_model.h"

namespace palimber::report {
namespace {

// Report names match exactly: "Hours" with a capital and the empty name have no chart.
TEST(ReportChartModelTest, ChartsExistForTheDrawnReports) {
  for (const char* r : {"hours", "weekdays", "hours-by-weekday", "days", "weeks", "months", "years",
                        "userids", "authors", "authors-over-time", "calendar"})
    EXPECT_TRUE(hasChart(r)) << r;
  // The cohorts are a shaded table of the page, not a chart.
  for (const char* r : {"totals", "history", "date-range", "hour-range", "cohorts", "", "Hours"})
    EXPECT_FALSE(hasChart(r)) << r;
}

TEST(ReportChartModelTest, DatesReadAsDayNumbersAndBack) {
  struct Case {
    const char* text;
    bool ok;
    // Days since 1970-01-01, negative before it. Compared only when ok is true; the 0 in the
    // refused rows is filler.
    int64_t day;
  };
  const Case cases[] = {
      {"1970-01-01", true, 0},     {"1969-12-31", true, -1}, {"2000-03-01", true, 11017},
      {"2024-02-29", true, 19782}, {"2023-02-29", false, 0}, {"1900-02-29", false, 0},
      {"2023-13-01", false, 0},    {"2023-00-10", false, 0}, {"2023-1-01", false, 0},
      {"2023-01-01x", false, 0},   {"2023/01/01", false, 0}, {"", false, 0},
  };
  for (const Case& c : cases) {
    int64_t day = 0;
    EXPECT_EQ(dayNumberOf(c.text, day), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(day, c.day) << c.text;
      EXPECT_EQ(dateText(day), c.text);
    }
  }
  // Across leap days and century years every date reads back as itself.
  int64_t first = 0, last = 0;
  // The range takes in 1900 and 2100, which have no February 29, and 2000, which has one, so each
  // branch of the century rule is crossed. The ASSERTs in the loop stop at the first wrong day
  // instead of reporting tens of thousands.
  ASSERT_TRUE(dayNumberOf("1899-12-25", first));
  ASSERT_TRUE(dayNumberOf("2101-01-05", last));
  for (int64_t d = first; d <= last; ++d) {
    int64_t back = -1;
    ASSERT_TRUE(dayNumberOf(dateText(d), back)) << dateText(d);
    ASSERT_EQ(back, d) << dateText(d);
  }
}

// The ends are given as dates for kDay, but as plain numbers for the other units: months since
// year 0, or years. At most `most` ticks are wanted.
std::vector<std::string> tickLabels(TimeUnit unit, const char* from, const char* to, int most) {
  int64_t a = 0, b = 0;
  if (unit == TimeUnit::kDay) {
    dayNumberOf(from, a);
    dayNumberOf(to, b);
  } else {
    a = std::stoll(from);
    b = std::stoll(to);
  }
  std::vector<std::string> out;
  for (const TimeTick& t : timeTicks(unit, a, b, most)) out.push_back(t.label);
  return out;
}

TEST(ReportChartModelTest, TimeTicksTakeTheFinestCalendarStepThatFits) {
  using V = std::vector<std::string>;
  EXPECT_EQ(tickLabels(TimeUnit::kDay, "2024-02-27", "2024-03-02", 10),
            (V{"2024-02-27", "2024-02-28", "2024-02-29", "2024-03-01", "2024-03-02"}));
  // Daily ticks would be 29, over the limit of 5. Steps of 7 counted from the first day give
  // exactly 5.
  EXPECT_EQ(tickLabels(TimeUnit::kDay, "2024-02-01", "2024-02-29", 5),
            (V{"2024-02-01", "2024-02-08", "2024-02-15", "2024-02-22", "2024-02-29"}));
  // 14 months: every month would be 14 ticks; every second month from an even one.
  EXPECT_EQ(tickLabels(TimeUnit::kDay, "2023-03-01", "2024-04-30", 10),
            (V{"2023-03", "2023-05", "2023-07", "2023-09", "2023-11", "2024-01", "2024-03"}));
  // The range starts on March 2, so March has no tick. Quarter starts would still be five (April,
  // July, October, January, April), so half-years are used, which leaves two.
  EXPECT_EQ(tickLabels(TimeUnit::kDay, "2023-03-02", "2024-04-30", 3), (V{"2023-07", "2024-01"}));
  // Every second year would give 15 ticks, so the step is five years. 1995 gets none because its
  // January 1 lies before the start.
  EXPECT_EQ(tickLabels(TimeUnit::kDay, "1995-06-01", "2024-04-30", 8),
            (V{"2000", "2005", "2010", "2015", "2020"}));
  // Months since year 0: 2023-03 is 24278.
  EXPECT_EQ(tickLabels(TimeUnit::kMonth, "24278", "24281", 10),
            (V{"2023-03", "2023-04", "2023-05", "2023-06"}));
  // Here 1990 is itself a point of the range and a multiple of five, so it keeps its tick.
  EXPECT_EQ(tickLabels(TimeUnit::kYear, "1990", "2024", 8),
            (V{"1990", "1995", "2000", "2005", "2010", "2015", "2020"}));
  // No whole month or year inside: the first point stands alone.
  EXPECT_EQ(tickLabels(TimeUnit::kYear, "2023", "2023", 5), (V{"2023"}));
}

TEST(ReportChartModelTest, CountTicksAreOneTwoOrFiveStepsUpToTheMaximum) {
  struct Case {
    double max;
    std::vector<double> want;
  };
  // The last tick is the first multiple of the step that reaches the maximum. For 2100, a fifth is
  // 420, the next 1-2-5 step is 500, and the ticks run to 2500. The step does not go below 1, as
  // counts are whole, and zero or NaN still gets an axis from 0 to 1.
  const Case cases[] = {
      {0, {0, 1}},
      {std::numeric_limits<double>::quiet_NaN(), {0, 1}},
      {1, {0, 1}},
      {3, {0, 1, 2, 3}},
      {7, {0, 2, 4, 6, 8}},
      {100, {0, 20, 40, 60, 80, 100}},
      {2100, {0, 500, 1000, 1500, 2000, 2500}},
      {4279, {0, 1000, 2000, 3000, 4000, 5000}},
  };
  for (const Case& c : cases) EXPECT_EQ(countTicks(c.max, 5), c.want) << c.max;
}

TEST(ReportChartModelTest, LabelsGroupThousandsAndDataAttributesKeepPlainDigits) {
  struct Case {
    double v;
    const char* label;
    const char* plain;
  };
  const Case cases[] = {
      {0, "0", "0"},
      {999, "999", "999"},
      {2500, "2,500", "2500"},
      {1234567, "1,234,567", "1234567"},
      {-12345, "-12,345", "-12345"},
      {2.5, "2.5", "2.5"},
      {1234.5678, "1,234.6", "1234.5678"},
      {12.04, "12", "12.04"},     // one decimal at most: 12.0 is 12
      {0.126, "0.13", "0.126"},  // below 1, two: a small average is not none
      {1e300, "1e+300", "1e+300"},  // not three hundred digits across a chart
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tickText(c.v), c.label) << c.v;
    EXPECT_EQ(plainNumber(c.v), c.plain) << c.v;
  }
}

Table table(const char* report, std::vector<std::string> columns,
            std::vector<std::vector<Value>> rows) {
  Table t;
  t.report = report;
  t.count = "messages";
  t.columns = std::move(columns);
  t.rows = std::move(rows);
  return t;
}

TEST(ReportChartModelTest, TimelineSortsRowsAndLeavesOutDatesThatDoNotRead) {
  // Of five rows three survive: the unreadable text and the date given as an integer are dropped,
  // while the row of -4 keeps its place on the axis.
  const Table t = table("weeks", {"week_ending", "messages"},
                        {{std::string("2024-01-13"), int64_t{5}},
                         {std::string("2024-01-06"), int64_t{3}},
                         {std::string("not a date"), int64_t{9}},
                         {std::string("2024-01-20"), -4.0},
                         {int64_t{20240127}, int64_t{1}}});
  const Timeline tl = timeline(t);
  EXPECT_EQ(tl.step, 7);
  EXPECT_EQ(tl.axisTitle, "Week ending");
  ASSERT_EQ(tl.points.size(), 3u);
  EXPECT_EQ(dateText(tl.points[0].x), "2024-01-06");
  EXPECT_EQ(tl.points[0].value, 3);
  EXPECT_EQ(tl.points[1].value, 5);
  EXPECT_EQ(tl.points[2].value, 0);  // a negative count draws as none

  // Weeks are labelled with the date of their last message: each stands at
  // the Saturday that ends its calendar week, so that two weeks in a row
  // are 7 days apart whatever weekday their last messages fell on, and only
  // a week without messages leaves a gap.
  const Timeline weeks = timeline(table("weeks", {"week_ending", "messages"},
                                        {{std::string("2024-01-03"), int64_t{35}},   // a Wednesday
                                         {std::string("2024-01-08"), int64_t{30}},   // the Monday after
                                         {std::string("2024-01-20"), int64_t{40}},   // a Saturday
                                         {std::string("2024-02-02"), int64_t{10}}}));  // a week missing before it
  // The dates as given lie 5, 12 and 13 days apart; moved to their Saturdays they lie 7, 7 and 14
  // apart, and the 14 is the missing week.
  ASSERT_EQ(weeks.points.size(), 4u);
  EXPECT_EQ(dateText(weeks.points[0].x), "2024-01-06");
  EXPECT_EQ(dateText(weeks.points[1].x), "2024-01-13");
  EXPECT_EQ(dateText(weeks.points[2].x), "2024-01-20");
  EXPECT_EQ(dateText(weeks.points[3].x), "2024-02-03");

  const Timeline months = timeline(table("months", {"month", "messages"},
                                         {{std::string("2023-12"), int64_t{1}},
                                          {std::string("2023-13"), int64_t{1}},
                                          {std::string("2024-01"), int64_t{2}}}));
  // Month 13 is dropped. December 2023 is 24287 and January 2024 is 24288, so the turn of the year
  // is an ordinary step of 1.
  ASSERT_EQ(months.points.size(), 2u);
  EXPECT_EQ(months.points[1].x - months.points[0].x, 1);
  EXPECT_EQ(timeText(TimeUnit::kMonth, months.points[1].x), "2024-01");
}

TEST(ReportChartModelTest, UseridChartRanksPostersAndCountsThemInPowerOfTwoBuckets) {
  std::vector<std::vector<Value>> rows;
  const int64_t counts[] = {1, 2, 3, 4, 7, 8, 200, 0, 8};
  for (size_t i = 0; i < std::size(counts); ++i)
    rows.push_back({"u" + std::to_string(i), "name" + std::to_string(i), counts[i]});
  // The 4 limits only the ranked list; the buckets still count all eight posters.
  const UseridChart chart = useridChart(table("userids", {"userid", "name", "messages"}, rows), 4);
  EXPECT_EQ(chart.useridCount, 8);  // the userid with no message is left out
  ASSERT_EQ(chart.top.size(), 4u);
  EXPECT_EQ(chart.top[0].userid, "u6");
  EXPECT_EQ(chart.top[1].userid, "u5");  // ties keep row order
  EXPECT_EQ(chart.top[2].userid, "u8");
  EXPECT_EQ(chart.top[2].name, "name8");
  EXPECT_EQ(chart.top[3].userid, "u4");
  std::vector<std::string> labels;
  std::vector<double> userids;
  for (const Bucket& b : chart.buckets) {
    labels.push_back(b.label);
    userids.push_back(b.userids);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"1", "2-3", "4-7", "8-15", "16-31", "32-63", "64-127",
                                              "128-255"}));
  // Counts 2 and 3 share a bucket, as do 4 and 7, and the two 8s; 200 falls in 128-255. Empty
  // buckets between stay in as zeros, and the values add up to useridCount.
  EXPECT_EQ(userids, (std::vector<double>{1, 2, 2, 2, 0, 0, 0, 1}));
  // Labels people read: thousands grouped.
  EXPECT_EQ(useridChart(table("userids", {"userid", "messages"}, {{std::string("u"), int64_t{5000}}}))
                .buckets.back()
                .label,
            "4,096-8,191");
}

TEST(ReportChartModelTest, PunchCardTakesWeekdayNamesOrNumbersAndSkipsOddRows) {
  const PunchCard card = punchCard(table("hours-by-weekday", {"hour", "weekday", "messages"},
                                         {{int64_t{0}, std::string("Sun"), int64_t{4}},
                                          {int64_t{23}, std::string("sat"), int64_t{9}},
                                          {int64_t{12}, int64_t{3}, int64_t{2}},
                                          {int64_t{24}, std::string("Mon"), int64_t{100}},
                                          {int64_t{5}, std::string("Xyz"), int64_t{100}},
                                          {int64_t{5}, int64_t{7}, int64_t{100}},
                                          {2.5, std::string("Mon"), int64_t{100}}}));
  // Indexed by weekday, then hour, the reverse of the column order. Sunday is 0, so the number 3
  // is Wednesday, and "sat" shows that case does not matter.
  EXPECT_EQ(card.counts[0][0], 4);
  EXPECT_EQ(card.counts[6][23], 9);
  EXPECT_EQ(card.counts[3][12], 2);
  // The four odd rows each carry 100, so counting even one of them would raise the maximum above
  // 9.
  EXPECT_EQ(card.max, 9);
}

}  // namespace
}  // namespace palimber::report
