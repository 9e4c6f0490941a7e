// What every report shares: the report's context (channel, mode words),
// the period state and the one sequential pass over the database.
#pragma once

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "db/run_state.h"
#include "console/channel.h"
#include "console/fatal_error.h"
#include "core/packed_date.h"
#include "db/record_format.h"

namespace palimber {

enum class StatsMode { kMessages, kUserids };

struct ReportContext {
  RunState& state;
  Channel& report;
  StatsMode mode;

  bool useridMode() const { return mode == StatsMode::kUserids; }
  std::string_view noun() const { return useridMode() ? "userids" : "messages"; }
  std::string_view capitalNoun() const { return useridMode() ? "Userids" : "Messages"; }

  // The report channel, once the console has shown everything before it:
  // both may be the same terminal.
  Channel& out() {
    state.console.flush();
    return report;
  }
};

// The memory check of a report: whatever the report has printed is shown
// before a refusal message on the console.
bool reportMemoryCheck(ReportContext& ctx, int64_t amount);

// The three-letter day name of a weekday; a damaged record's weekday 7 has
// no name.
std::string_view dayNameOf(const RunState& state, int weekday);

// Decimal digits, with "0" in front when the value is below 10 (also for a
// negative value: -5 gives 0-5).
std::string leadingZeroText(int64_t v);

inline int hourOfRecord(const MessageRecord& r) { return r.hourDay / 8; }
inline int weekdayOfRecord(const MessageRecord& r) { return r.hourDay % 8; }
inline int yearOfRecord(const MessageRecord& r) { return r.date / 512; }
inline int monthOfRecord(const MessageRecord& r) { return (r.date % 512) / 32; }

// Kept across the steps of one scan. All zero until the scan's first
// record sets it, so a scan that takes no record leaves every count at 0.
struct PeriodState {
  PackedDate currentDate = 0;
  int currentWeekday = 0;
  int currentMonth = 0;
  int currentYear = 0;
  int64_t shortCount = 0;
  int64_t longCount = 0;
  int64_t dayCount = 0;

  void start(const MessageRecord& r) {
    currentDate = r.date;
    currentWeekday = weekdayOfRecord(r);
    currentMonth = monthOfRecord(r);
    currentYear = yearOfRecord(r);
    shortCount = 0;
    longCount = 0;
    dayCount = 1;
  }
};

enum class CalendarPeriod { kDay, kWeek, kMonth, kYear };

// True when the record opens a new period. A week ends where the weekday
// goes down; a month boundary does not look at the year.
inline bool opensPeriod(CalendarPeriod period, const MessageRecord& r, const PeriodState& p) {
  switch (period) {
    case CalendarPeriod::kDay:
      return r.date != p.currentDate;
    case CalendarPeriod::kWeek:
      return p.currentWeekday > weekdayOfRecord(r);
    case CalendarPeriod::kMonth:
      return monthOfRecord(r) != p.currentMonth;
    case CalendarPeriod::kYear:
      break;
  }
  return yearOfRecord(r) != p.currentYear;
}

inline void makeCurrent(CalendarPeriod period, const MessageRecord& r, PeriodState& p) {
  switch (period) {
    case CalendarPeriod::kDay:
      p.currentDate = r.date;
      break;
    case CalendarPeriod::kWeek:
      p.currentDate = r.date;
      p.currentWeekday = weekdayOfRecord(r);
      break;
    case CalendarPeriod::kMonth:
      p.currentMonth = monthOfRecord(r);
      p.currentYear = yearOfRecord(r);
      break;
    case CalendarPeriod::kYear:
      p.currentYear = yearOfRecord(r);
      break;
  }
}

// Sizes a table of n zero entries; memory the platform cannot give after
// all ends the run with "Out of memory".
template <typename T>
void sizeTable(std::vector<T>& table, size_t n) {
  try {
    table.assign(n, T{});
  } catch (const std::bad_alloc&) {
    fatalError(ErrorKind::kOutOfMemory);
  }
}

namespace scan_detail {
// Reads records first..first+n-1 from the database file, never from
// memory; fewer when the file ends.
size_t readChunk(RunState& state, int64_t first, size_t n, std::vector<MessageRecord>* out);
}

// Runs `step(record, period)` for the records from `start` to recordCount
// in database order, from memory or from the file. A step returning false
// ends the scan; so does the end of the file. A step's memory check may
// give up the copy in memory: the scan then goes on from the file.
template <typename Step>
void scanRecords(RunState& state, int64_t start, PeriodState& period, Step step) {
  if (start < 1) start = 1;
  if (start > state.recordCount) return;
  bool first = true;
  int64_t n = start;
  if (state.databaseInMemory) {
    const int64_t end = std::min<int64_t>(state.recordCount, state.memoryRecordCount());
    for (; n <= end && state.databaseInMemory; ++n) {
      // A copy: the step may release the table it comes from.
      const MessageRecord r = state.memoryRecord(n - 1);
      if (first) {
        period.start(r);
        first = false;
      }
      if (!step(r, period)) return;
    }
    if (state.databaseInMemory) return;
  }
  constexpr size_t kChunk = 8192;
  std::vector<MessageRecord> chunk;
  while (n <= state.recordCount) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(kChunk, state.recordCount - n + 1));
    const size_t got = scan_detail::readChunk(state, n, want, &chunk);
    for (size_t i = 0; i < got; ++i) {
      const MessageRecord& r = chunk[i];
      state.currentRecord = r;
      if (first) {
        period.start(r);
        first = false;
      }
      if (!step(r, period)) return;
    }
    if (got < want) return;
    n += static_cast<int64_t>(got);
  }
}

}  // namespace palimber
