// The report tables made in pieces side by side equal those of one scan,
// for every report in both counts, whatever the pieces' edges cut: runs of
// a date, weeks, months that return a year later, damaged records.
#include "stats/report_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <set>

#include "db/database.h"
#include "db/run_state.h"
#include "stats/statistics.h"
#include "tests/support/db_bytes.h"
#include "tests/support/fake_platform.h"

namespace palimber {
namespace {

using testing::FakePlatform;

// Puts a table on one line of text, so tables compare as strings and a failure shows the cells.
// Report, count and cell values take part; the database and the column names do not.
std::string describe(const report::Table& t) {
  std::string out = t.report + "/" + t.count + ":";
  for (const auto& row : t.rows) {
    for (const auto& v : row) out += " " + report::valueText(v);
    out += ";";
  }
  return out;
}

// The queries' tables made in pieces of `piece` records, as text.
std::string tablesText(RunState& state, int64_t piece, const std::vector<TableQuery>& queries) {
  state.recordsPerScanPiece = piece;
  std::vector<report::Table> out;
  EXPECT_TRUE(makeTables(state, queries, &out));
  std::string text;
  for (const auto& t : out) text += describe(t) + "\n";
  return text;
}

// FORUM.12 of the records and its userid list, open for the reports.
void openForum(FakePlatform& fake, RunState& state, const std::vector<MessageRecord>& records,
               const std::vector<UseridNumber>& users) {
  fake.fs.put("FORUM.12", testing::encodeRecords(records));
  fake.fs.put("FORUM12.UID", testing::encodeUserids(users));
  state.databaseName = "FORUM.12";
  state.useridListName = "FORUM12.UID";
  openDatabase(state);
  initialiseStatistics(state);
}

class ReportTablesTest : public ::testing::Test {
 protected:
  ReportTablesTest() : state(fake.platform) {
    std::mt19937 rng(7);
    std::vector<MessageRecord> records;
    std::vector<UseridNumber> users;
    for (int u = 1; u <= 300; ++u) users.push_back(u * 8192 + u);
    PackedDate date = static_cast<PackedDate>((1996 - 1970) * 512 + 1 * 32 + 1);
    int weekday = 1;
    for (int32_t n = 1; n <= 6000; ++n) {
      // Runs of one date of any length, dates going back now and then, a
      // jump of a year that keeps the month.
      if (rng() % 5 == 0) {
        date = static_cast<PackedDate>(date + (rng() % 3 == 0 ? 2 : 1));
        weekday = (weekday + 1) % 7;
      }
      if (n % 1500 == 0) date = static_cast<PackedDate>(date + 512);
      if (n % 977 == 0) date = static_cast<PackedDate>(date - 3);
      MessageRecord r;
      r.msgNumber = n;
      r.date = date;
      int hour = static_cast<int>(rng() % 24);
      if (n % 501 == 0) hour = 25;  // damaged
      const int wd = n % 733 == 0 ? 7 : weekday;
      r.hourDay = static_cast<HourDay>(hour * 8 + wd);
      // A few userids missing from the list.
      r.userid = n % 211 == 0 ? 999 * 8192 : users[rng() % users.size()];
      records.push_back(r);
    }
    openForum(fake, state, records, users);
  }

  std::string tables(int64_t piece, std::vector<TableQuery> queries) { return tablesText(state, piece, queries); }

  // Declared before state, which is built from its platform: members are constructed in this
  // order.
  FakePlatform fake;
  RunState state;
};

TEST_F(ReportTablesTest, PiecesGiveTheTablesOfOneScan) {
  std::vector<TableQuery> queries;
  for (TableReport r : {TableReport::kTotals, TableReport::kUserids, TableReport::kHours,
                        TableReport::kDays, TableReport::kWeeks, TableReport::kMonths,
                        TableReport::kYears, TableReport::kWeekdays, TableReport::kHoursByWeekday,
                        TableReport::kHourRange})
    for (StatsMode m : {StatsMode::kMessages, StatsMode::kUserids}) {
      TableQuery q{r, m};
      q.fromHour = 9;
      q.toHour = 17;
      queries.push_back(q);
    }
  TableQuery history{TableReport::kHistory};
  history.userid = 5 * 8192 + 5;
  queries.push_back(history);
  queries.push_back({TableReport::kAuthors});
  queries.push_back({TableReport::kCalendar});
  for (CalendarPeriod p : {CalendarPeriod::kWeek, CalendarPeriod::kMonth, CalendarPeriod::kYear}) {
    TableQuery over{TableReport::kAuthorsOverTime};
    over.period = p;
    queries.push_back(over);
    if (p == CalendarPeriod::kWeek) continue;
    TableQuery cohorts{TableReport::kCohorts};
    cohorts.period = p;
    queries.push_back(cohorts);
  }
  const std::string whole = tables(1 << 30, queries);
  ASSERT_FALSE(whole.empty());
  for (int64_t piece : {1, 7, 100, 999, 2500}) EXPECT_EQ(tables(piece, queries), whole) << piece;
  // Threads done with their pieces split the others' at any record; how
  // they do depends on the cores' pace, so a few runs each.
  state.leastSplitRecords = 2;
  for (int run = 0; run < 4; ++run)
    for (int64_t piece : {1, 7, 100}) EXPECT_EQ(tables(piece, queries), whole) << piece << " run " << run;
}

TEST_F(ReportTablesTest, TheDateSummaryInPiecesIsThatOfOneScan) {
  // The count made in the constructor is the reference. A date whose records lie on both sides of
  // a piece's edge must still count as one day.
  const int64_t days = state.daysWithMessages;
  ASSERT_GT(days, 100);
  for (int64_t piece : {1, 7, 250}) {
    state.recordsPerScanPiece = piece;
    state.releaseMemoryCopy();
    initialiseStatistics(state);
    EXPECT_EQ(state.daysWithMessages, days) << piece;
  }
}

TEST_F(ReportTablesTest, DateRangeInPiecesStopsWhereOneScanStops) {
  for (StatsMode m : {StatsMode::kMessages, StatsMode::kUserids}) {
    TableQuery q{TableReport::kDateRange, m};
    // Packed as in the constructor: 1 February to 1 June 1996.
    q.fromDate = static_cast<PackedDate>((1996 - 1970) * 512 + 2 * 32 + 1);
    q.toDate = static_cast<PackedDate>((1996 - 1970) * 512 + 6 * 32 + 1);
    const std::string whole = tables(1 << 30, {q});
    for (int64_t piece : {1, 13, 400}) EXPECT_EQ(tables(piece, {q}), whole) << piece;
  }
}

TEST_F(ReportTablesTest, ThePageHoldsTheReportsItShows) {
  for (int64_t piece : {1 << 30, 50}) {
    state.recordsPerScanPiece = piece;
    PageTables page;
    page.topCount = 5;
    ASSERT_TRUE(makePageTables(state, &page));
    // The order matters, as the tables are compared by position: totals first, then the charts in
    // the page's order, and the shortened list of userids last.
    std::vector<TableQuery> queries = {{TableReport::kTotals}};
    for (TableReport r : {TableReport::kHours, TableReport::kWeekdays, TableReport::kHoursByWeekday,
                          TableReport::kDays, TableReport::kWeeks, TableReport::kMonths,
                          TableReport::kYears})
      for (StatsMode m : {StatsMode::kMessages, StatsMode::kUserids}) queries.push_back({r, m});
    queries.push_back({TableReport::kUserids});
    TableQuery top{TableReport::kUserids};
    top.top = 5;
    queries.push_back(top);
    std::vector<report::Table> single;
    ASSERT_TRUE(makeTables(state, queries, &single));
    // Seven reports in two counts and the userids chart make 15 charts; totals and the busiest
    // userids bring the list to 17. Chart i is therefore entry i + 1.
    ASSERT_EQ(page.charts.size() + 2, single.size());
    EXPECT_EQ(describe(page.totals), describe(single.front()));
    for (size_t i = 0; i < page.charts.size(); ++i)
      EXPECT_EQ(describe(page.charts[i]), describe(single[i + 1])) << i;
    EXPECT_EQ(describe(page.topUserids), describe(single.back()));
  }
}

TEST_F(ReportTablesTest, UnlistedUseridsGrowOnlyAsFarAsMemoryAllows) {
  // An empty userid list beside the records: every userid of a userid-mode
  // period is one the list lacks, and their table grows with the data.
  state.useridList.clear();
  for (int64_t piece : {1 << 30, 100}) {
    state.recordsPerScanPiece = piece;
    // Too little for the growing table, so the call has to fail with a message instead of a
    // partial result.
    fake.memory.bytes = 5000;
    fake.terminal.output.clear();
    std::vector<report::Table> out;
    EXPECT_FALSE(makeTables(state, {{TableReport::kYears, StatsMode::kUserids}}, &out)) << piece;
    EXPECT_NE(fake.terminal.output.find("Insufficient memory available for requested operation."),
              std::string::npos);
    // The same request on the same state must now succeed: a failure for lack of memory leaves
    // nothing behind that stops the next try.
    fake.memory.bytes = int64_t{1} << 40;
    EXPECT_TRUE(makeTables(state, {{TableReport::kYears, StatsMode::kUserids}}, &out)) << piece;
  }
}

// The reports of change over time and the authors report against sets of
// each author's active months and days, on records in time order (counted
// as runs) and on records whose dates go back (counted again exactly), in
// one scan and in pieces.
TEST(ReportTablesChangeTest, ActivePeriodsNewcomersLeaversAndCohortsAreExact) {
  // Over some 50 months, and over some 140, where authors come back more
  // than 64 months after their first.
  for (const auto& [backwards, pace] : {std::pair{false, 2}, std::pair{true, 2}, std::pair{false, 6},
                                        std::pair{true, 6}}) {
    FakePlatform fake;
    RunState state(fake.platform);
    std::mt19937 rng(backwards ? 11 : 3);
    std::vector<MessageRecord> records;
    std::vector<UseridNumber> users;
    for (int u = 1; u <= 40; ++u) users.push_back(u);
    std::map<int, std::set<int>> active;  // author -> months (year * 12 + month - 1)
    std::map<int, std::set<PackedDate>> dates;  // author -> the dates of its records
    int day = 0;
    for (int32_t n = 1; n <= 3000; ++n) {
      day += static_cast<int>(rng() % pace);
      int d = day;
      if (backwards && n % 97 == 0) d = std::max(0, day - 60);
      // Years back: a mask of 64 months moves down past what it held.
      if (backwards && n % 101 == 0) d = std::max(0, day - 56 * 28 - static_cast<int>(rng() % (30 * 28)));
      const int year = 2001 + d / 336, month = d / 28 % 12 + 1, dom = d % 28 + 1;
      // Authors come and go: each writes in a window of the days.
      const int u = 1 + static_cast<int>((rng() % 10) + (d / 40) % 31);
      MessageRecord r;
      r.msgNumber = n;
      r.date = static_cast<PackedDate>((year - 1970) * 512 + month * 32 + dom);
      r.hourDay = 8;
      r.userid = u;
      records.push_back(r);
      active[u].insert((year - 1970) * 12 + month - 1);
      dates[u].insert(r.date);
    }
    openForum(fake, state, records, users);
    // The reference: per month the active authors, the new, the staying
    // (active the month before) and the leavers; per cohort the authors
    // active k months after their first.
    std::map<int, std::array<int64_t, 4>> perMonth;  // active, new, staying, leavers
    std::map<int, std::map<int, int64_t>> cohort;
    for (const auto& [u, months] : active) {
      for (int m : months) {
        ++perMonth[m][0];
        if (months.count(m - 1)) ++perMonth[m][2];
        ++cohort[*months.begin()][m - *months.begin()];
      }
      ++perMonth[*months.begin()][1];
      ++perMonth[*months.rbegin()][3];
    }
    for (int64_t piece : {int64_t{1} << 30, int64_t{1}, int64_t{37}, int64_t{500}}) {
      state.recordsPerScanPiece = piece;
      TableQuery over{TableReport::kAuthorsOverTime};
      TableQuery cohorts{TableReport::kCohorts};
      std::vector<report::Table> out;
      ASSERT_TRUE(makeTables(state, {over, cohorts, {TableReport::kAuthors}}, &out));
      ASSERT_EQ(out[2].rows.size(), dates.size());
      for (const auto& row : out[2].rows) {
        const auto it = std::find_if(dates.begin(), dates.end(),
                                     [&](const auto& d) { return useridText(d.first) == report::valueText(row[0]); });
        ASSERT_NE(it, dates.end()) << report::valueText(row[0]);
        const std::set<PackedDate>& mine = it->second;
        EXPECT_EQ(report::valueText(row[2]), isoDateText(*mine.begin())) << piece;
        EXPECT_EQ(report::valueText(row[3]), isoDateText(*mine.rbegin())) << piece;
        EXPECT_EQ(std::get<int64_t>(row[4]), static_cast<int64_t>(mine.size())) << piece;
        EXPECT_EQ(std::get<int64_t>(row[5]), static_cast<int64_t>(active[it->first].size())) << piece;
      }
      int64_t newcomers = 0, leavers = 0;
      for (const auto& row : out[0].rows) {
        const std::string label = report::valueText(row[0]);
        const int m = (std::stoi(label.substr(0, 4)) - 1970) * 12 + std::stoi(label.substr(5, 2)) - 1;
        const auto& want = perMonth[m];
        const auto num = [&](size_t i) { return std::get<int64_t>(row[i]); };
        EXPECT_EQ(num(1), want[0]) << label << " piece " << piece;
        EXPECT_EQ(num(2), want[1]) << label;
        EXPECT_EQ(num(4), want[2]) << label;
        EXPECT_EQ(num(3), want[0] - want[1] - want[2]) << label;
        EXPECT_EQ(num(5), want[3]) << label;
        newcomers += num(2);
        leavers += num(5);
      }
      EXPECT_EQ(newcomers, static_cast<int64_t>(active.size()));
      EXPECT_EQ(leavers, static_cast<int64_t>(active.size()));
      for (const auto& row : out[1].rows) {
        const std::string label = report::valueText(row[0]);
        const int c = (std::stoi(label.substr(0, 4)) - 1970) * 12 + std::stoi(label.substr(5, 2)) - 1;
        for (size_t k = 2; k < row.size(); ++k)
          EXPECT_EQ(std::get<int64_t>(row[k]), cohort[c][static_cast<int>(k - 2)]) << label << " +" << k - 2;
      }
    }
  }
}

// A piece numbers its periods in half a word and begins again after 65,535:
// a userid last seen exactly that many periods before is new to the
// period all the same. Every record opens a day of its own here (the date
// goes to and fro); one author writes the first record and the one 65,535
// periods later, another all the rest, so every day has one userid.
TEST(ReportTablesStampTest, PeriodsBeyondTheStampsCountEveryUserid) {
  FakePlatform fake;
  RunState state(fake.platform);
  const std::vector<UseridNumber> users = {8193, 8194};
  std::vector<MessageRecord> records;
  const int32_t n = 65536 + 4000;
  for (int32_t i = 0; i < n; ++i) {
    MessageRecord r;
    r.msgNumber = i + 1;
    r.date = static_cast<PackedDate>((2001 - 1970) * 512 + 1 * 32 + 1 + i % 2);
    r.hourDay = static_cast<HourDay>(10 * 8 + 1 + i % 2);
    r.userid = i == 0 || i == 65535 ? users[0] : users[1];
    records.push_back(r);
  }
  openForum(fake, state, records, users);
  for (int64_t piece : {int64_t{1} << 30, int64_t{20000}}) {
    state.recordsPerScanPiece = piece;
    report::Table t;
    ASSERT_TRUE(tableOf(state, {TableReport::kDays, StatsMode::kUserids}, &t));
    ASSERT_EQ(t.rows.size(), static_cast<size_t>(n));
    for (size_t i = 0; i < t.rows.size(); ++i)
      ASSERT_EQ(std::get<int64_t>(t.rows[i][1]), 1) << "day " << i << " piece " << piece;
  }
}

// The period tables made together take a record of the date of the one
// before as one step: a userid seen that day counts again in a week that
// began within the day (a damaged weekday before it), as one scan counts it.
TEST(ReportTablesAlongTest, AWeekBegunWithinADayCountsItsUseridsAgain) {
  FakePlatform fake;
  RunState state(fake.platform);
  const std::vector<UseridNumber> users = {8193, 8194, 8195, 8196, 8197};
  std::vector<MessageRecord> records;
  for (int32_t n = 0; n < 3000; ++n) {
    MessageRecord r;
    r.msgNumber = n + 1;
    const int day = n / 20;
    r.date = static_cast<PackedDate>((2001 - 1970) * 512 + (1 + day / 28 % 12) * 32 + 1 + day % 28);
    r.hourDay = static_cast<HourDay>(10 * 8 + (n % 50 == 7 ? 7 : day % 7));
    r.userid = users[static_cast<size_t>(n % 5)];
    records.push_back(r);
  }
  openForum(fake, state, records, users);
  std::vector<TableQuery> queries;
  for (TableReport r : {TableReport::kDays, TableReport::kWeeks, TableReport::kMonths, TableReport::kYears})
    for (StatsMode m : {StatsMode::kMessages, StatsMode::kUserids}) queries.push_back({r, m});
  const std::string whole = tablesText(state, 1 << 30, queries);
  for (int64_t piece : {1, 300}) EXPECT_EQ(tablesText(state, piece, queries), whole) << piece;
}

}  // namespace
}  // namespace palimber
