/*
 * Checks that month and year tables gain a zero row for each period missing from a span of dates,
 * and that a calendar table is cut to its last years. The helpers periods() and rowsOf() build
 * input and expected rows the same way, so a mismatch comes from filledPeriods itself. The
 * calendar test makes its own three-column table and compares rows as joined text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/filled_periods.h"

namespace palimber::report {
namespace {

Table periods(const char* report, std::vector<std::vector<Value>> rows) {
  Table t;
  t.report = report;
  t.count = "messages";
  t.database = "LIST.1";
  // The std::string on the right makes == compare the text; two const char* would compare
  // addresses. Any report but "months" gets the heading "year".
  t.columns = {report == std::string("months") ? "month" : "year", "messages"};
  t.rows = std::move(rows);
  return t;
}

std::vector<std::vector<Value>> rowsOf(std::vector<std::pair<Value, int64_t>> rows) {
  std::vector<std::vector<Value>> out;
  // The pair types the count as int64_t, so a case can write a bare 4 and the cell still holds an
  // integer.
  for (auto& [period, count] : rows) out.push_back({period, count});
  return out;
}

Value m(const char* month) { return std::string(month); }

TEST(ReportFilledPeriodsTest, EveryMonthOfTheDatabaseSpanIsARow) {
  struct Case {
    const char* what;
    std::vector<std::pair<Value, int64_t>> rows;
    const char* first;
    const char* last;
    std::vector<std::pair<Value, int64_t>> want;
  };
  // Only the month of first and last matters: 2023-11-30 to 2024-03-01 gives five rows, November
  // to March, though the span touches one day of each end month.
  const Case kCases[] = {
      {"gaps and both ends, over a new year",
       {{m("2023-12"), 4}, {m("2024-02"), 1}},
       "2023-11-30", "2024-03-01",
       {{m("2023-11"), 0}, {m("2023-12"), 4}, {m("2024-01"), 0}, {m("2024-02"), 1}, {m("2024-03"), 0}}},
      {"no messages at all: the span in zeros", {}, "2024-01-15", "2024-02-15",
       {{m("2024-01"), 0}, {m("2024-02"), 0}}},
      {"a month outside the span widens it", {{m("2024-05"), 2}}, "2024-03-01", "2024-03-31",
       {{m("2024-03"), 0}, {m("2024-04"), 0}, {m("2024-05"), 2}}},
      {"no span: the table's own months", {{m("1999-11"), 1}, {m("2000-01"), 3}}, "", "",
       {{m("1999-11"), 1}, {m("1999-12"), 0}, {m("2000-01"), 3}}},
      {"a month that does not read is left out", {{m("2024-13"), 9}, {m("2024-01"), 1}}, "2024-01-01", "2024-01-31",
       {{m("2024-01"), 1}}},
  };
  for (const Case& c : kCases) {
    const Table got = filledPeriods(periods("months", rowsOf(c.rows)), c.first, c.last);
    EXPECT_EQ(got.rows, rowsOf(c.want)) << c.what;
    EXPECT_EQ(got.columns, (std::vector<std::string>{"month", "messages"})) << c.what;
    EXPECT_EQ(got.database, "LIST.1") << c.what;
  }
}

TEST(ReportFilledPeriodsTest, YearsAlikeAndOtherReportsAsTheyAre) {
  const Table years = periods("years", rowsOf({{int64_t{2008}, 7}, {int64_t{2011}, 2}}));
  // Year cells are integers, and filled ones must be too, since a variant holding another type
  // compares unequal.
  EXPECT_EQ(filledPeriods(years, "2007-06-01", "2012-01-01").rows,
            rowsOf({{int64_t{2007}, 0}, {int64_t{2008}, 7}, {int64_t{2009}, 0}, {int64_t{2010}, 0},
                    {int64_t{2011}, 2}, {int64_t{2012}, 0}}));
  // Every column but the period is zero in a filled row.
  Table wide = periods("months", {{m("2024-01"), int64_t{3}, 1.5}});
  // periods() names two columns, so the third is added to match the three-cell rows. The filled
  // cell is an integer 0 even under a column of doubles.
  wide.columns.push_back("average");
  EXPECT_EQ(filledPeriods(wide, "2024-01-01", "2024-02-01").rows,
            (std::vector<std::vector<Value>>{{m("2024-01"), int64_t{3}, 1.5}, {m("2024-02"), int64_t{0}, int64_t{0}}}));
  const Table days = periods("days", rowsOf({{m("2024-01-05"), 1}}));
  EXPECT_EQ(filledPeriods(days, "2024-01-01", "2024-01-31").rows, days.rows);
}

TEST(ReportFilledPeriodsTest, TheCalendarKeepsItsLastYears) {
  const auto calendar = [](std::vector<std::string> dates) {
    Table t;
    t.report = "calendar";
    t.count = "messages";
    t.columns = {"date", "weekday", "messages"};
    for (const std::string& d : dates) t.rows.push_back({d, std::string("?"), int64_t{1}});
    return t;
  };
  const auto datesOf = [](const Table& t) {
    std::vector<std::string> out;
    for (const auto& row : t.rows) out.push_back(valueText(row[0]) + " " + valueText(row[1]) + " " + valueText(row[2]));
    return out;
  };
  struct Case {
    const char* what;
    std::vector<std::string> dates;
    std::vector<std::string> want;
  };
  // Three means calendar years counted back from the newest date's own: with 2024-02-29 as the
  // last, the cut falls at 2022-01-01, so 2021-12-31 goes although it is less than three years
  // older.
  const Case kCases[] = {
      {"older years cut",
       {"2019-06-01", "2021-12-31", "2022-03-04", "2024-02-29"},
       {"2022-03-04 ? 1", "2024-02-29 ? 1"}},
      {"from the first day of the three",
       {"2021-12-31", "2022-01-01", "2024-01-05"},
       {"2022-01-01 ? 1", "2024-01-05 ? 1"}},
      {"a span within the years as it is", {"2023-05-01", "2024-02-29"}, {"2023-05-01 ? 1", "2024-02-29 ? 1"}},
      {"none", {}, {}},
  };
  for (const Case& c : kCases) EXPECT_EQ(datesOf(recentYears(calendar(c.dates), 3)), c.want) << c.what;
}

}  // namespace
}  // namespace palimber::report
