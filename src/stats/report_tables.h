// The reports as tables of values for the other output formats (CSV,
// JSON, charts): the same buckets, counts, averages and percentages as the
// dialogue's report lines, in full precision where the lines round.
//
// Every report is an accumulator: a step per record of one scan over the
// database, and a finish that gives its table, so that any number of
// reports are made in one pass, in pieces side by side.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/packed_date.h"
#include "core/userid.h"
#include "db/run_state.h"
#include "report/report_table.h"
#include "stats/report_scan.h"

namespace palimber {

enum class TableReport {
  kTotals,
  kUserids,
  kHistory,
  kHours,
  kDays,
  kWeeks,
  kMonths,
  kYears,
  kWeekdays,
  kHoursByWeekday,
  kDateRange,
  kHourRange,
  kAuthors,
  kAuthorsOverTime,
  kCohorts,
  kCalendar,
};

// "totals", "hours-by-weekday", ...; the command line's names.
const char* tableReportName(TableReport report);

struct TableQuery {
  TableReport report = TableReport::kTotals;
  StatsMode mode = StatsMode::kMessages;
  UseridNumber userid = 0;     // history
  std::vector<UseridNumber> alsoUserids{};  // history: the same author's other userids
  CalendarPeriod period = CalendarPeriod::kMonth;  // authors-over-time, cohorts
  PackedDate fromDate = 0;     // date-range
  PackedDate toDate = 0;
  int fromHour = 0;            // hour-range
  int toHour = 23;
  int64_t top = -1;            // userids: the N with most messages; -1 all
};

// The tables of the queries, made in one pass over the records: on all
// cores, in pieces whose tables join in order, when the database is held
// in memory (mapped), else reading the file. False when a memory check
// refused the tables (the refusal line is printed).
bool makeTables(RunState& state, const std::vector<TableQuery>& queries,
                std::vector<report::Table>* tables);

// Every table of the HTML page, from one scan: totals; hours, weekdays,
// hours by weekday, days, weeks, months and years, each in both counts;
// messages per userid; the `topCount` busiest userids; the authors over
// time by month, the cohorts by year and the calendar of every day.
struct PageTables {
  int64_t topCount = 25;
  report::Table totals;
  std::vector<report::Table> charts;
  report::Table topUserids;
  report::Table authorsOverTime;
  report::Table cohorts;
  report::Table calendar;
};
bool makePageTables(RunState& state, PageTables* page);

// One report's table; false when a memory check refused it.
bool tableOf(RunState& state, const TableQuery& query, report::Table* table);

// Messages per userid without a table of rows, for the many lines of the
// userids report: (*counts)[i] the messages of the i-th userid of the list
// counted from 1 (0 for a userid listed again), [0] those of userids not
// listed. False when a memory check refused it.
bool useridCountsOf(RunState& state, std::vector<uint32_t>* counts);

// Lets go of a table's rows side by side, each run of them by the thread
// that made it (a large table's rows are made in runs on the run's
// workers), instead of one by one on the calling thread.
void releaseTable(RunState& state, report::Table& table);

// "1996-01-05" for a packed date; the fields as dateText shows them.
std::string isoDateText(PackedDate date);

}  // namespace palimber
