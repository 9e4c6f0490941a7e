// The reports as tables of values for the other output formats (CSV,
// JSON, charts): the same buckets, counts, averages and percentages as the
// dialogue's report lines, in full precision where the lines round.
//
// Every report is an accumulator: a step per record of one scan over the
// database, and a finish that gives its table, so that any number of
// reports are made in one pass.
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
};

// "totals", "hours-by-weekday", ...; the command line's names.
const char* tableReportName(TableReport report);

struct TableQuery {
  TableReport report = TableReport::kTotals;
  StatsMode mode = StatsMode::kMessages;
  UseridNumber userid = 0;     // history
  PackedDate fromDate = 0;     // date-range
  PackedDate toDate = 0;
  int fromHour = 0;            // hour-range
  int toHour = 23;
  int64_t top = -1;            // userids: the N with most messages; -1 all
};

class TableAccumulator {
 public:
  virtual ~TableAccumulator() = default;
  virtual void step(const MessageRecord& r) = 0;
  virtual report::Table finish() = 0;
  // True when a memory check refused a table that grew during the scan.
  bool refused() const { return refused_; }

 protected:
  bool refused_ = false;
};

// The accumulator of one report over the state's records and userid list.
// A table that grows with the data is counted in the memory check first;
// null when the check refuses it.
std::unique_ptr<TableAccumulator> makeAccumulator(RunState& state, const TableQuery& query);

// Runs the accumulators over every record in one pass (from memory or from
// the file) and gives their tables in the same order; false when a memory
// check refused one of them on the way. The date-range
// report starts where its beginning date is found, so it is made on its
// own, by tableOf.
bool runAccumulators(RunState& state, std::vector<std::unique_ptr<TableAccumulator>>& accs,
                     std::vector<report::Table>* tables);

// One report's table; false when a memory check refused it.
bool tableOf(RunState& state, const TableQuery& query, report::Table* table);

// "1996-01-05" for a packed date; the fields as dateText shows them.
std::string isoDateText(PackedDate date);

}  // namespace palimber
