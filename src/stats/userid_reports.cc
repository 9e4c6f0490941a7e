// Item 1 of the report menu: messages per userid (message mode) and the
// frequency distribution of one userid by date (userid mode).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "console/print.h"
#include "console/prompt.h"
#include "core/userid.h"
#include "db/merge_engine.h"
#include "stats/count_order.h"
#include "stats/reports.h"
#include "stats/table_route.h"
#include "stats/userid_positions.h"

namespace palimber {
namespace {

// 1.5 times the mean number of messages per userid, halves to even.
int64_t orderingThreshold(int64_t records, int64_t userids) {
  const double t = std::nearbyint(static_cast<double>(records) / static_cast<double>(userids) * 1.5);
  return t > 9.0e18 ? INT64_MAX : static_cast<int64_t>(t);
}

}  // namespace

bool runMessagesPerUserid(ReportContext& ctx) {
  if (const auto done = printFromTables(ctx, {TableReport::kUserids})) return *done;
  RunState& state = ctx.state;
  const std::vector<UseridNumber>& list = state.useridList;
  const int64_t n = state.useridCount();
  if (!reportMemoryCheck(ctx, 4 * n)) return false;
  std::vector<int64_t> counts;  // by position; 0 collects userids not in the list
  sizeTable(counts, static_cast<size_t>(n) + 1);

  Channel& out = ctx.out();
  print(out, {"Messages per userid", state.lineBreak});
  print(out, {"  Sorted by userid         Sorted by message count"});
  print(out, {"Userid      Messages        Userid       Messages", state.lineBreak});

  const UseridPositions positions(list);
  PeriodState period;
  scanRecords(state, 1, period, [&](const MessageRecord& r, PeriodState&) {
    ++counts[static_cast<size_t>(positions.find(r.userid))];
    return true;
  });

  if (!reportMemoryCheck(ctx, 8 * n)) return false;
  std::vector<uint32_t> byCount, start;
  sizeTable(byCount, static_cast<size_t>(n));
  size_t placed = 0;
  if (n > 0) {
    const int64_t cut = std::clamp<int64_t>(orderingThreshold(state.recordCount, n), 0, n);
    sizeTable(start, static_cast<size_t>(cut) + 2);
    placed = orderByCount(static_cast<size_t>(n), cut, [&](size_t i) { return counts[i + 1]; }, start, byCount);
  }
  for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
    const std::string left = useridText(list[i]);
    if (i < placed) {
      const size_t r = byCount[i];
      printUsing(out, "& ###### & ######",
                 {left, Tab{14}, counts[i + 1], Tab{29}, useridText(list[r]), Tab{43}, counts[r + 1]});
    } else {
      // No userid left to place: the right half of the row stays blank.
      printUsing(out, "& ###### & ######", {left, Tab{14}, counts[i + 1]});
    }
  }
  print(out, {""});
  return true;
}

bool runFrequencyDistribution(ReportContext& ctx) {
  RunState& state = ctx.state;
  if (state.useridList.empty()) {
    // No userid could ever be found: say so once instead of asking forever.
    print(state.console, {"Userid not found."});
    return true;
  }
  UseridNumber chosen = 0;
  for (;;) {
    const UseridAnswer a = promptInt32Int16(state.console, "Enter userid  nnnnnn,nnnn: ");
    const int64_t value = int64_t{a.prefix} * 8192 + a.suffix;
    if (value >= INT32_MIN && value <= INT32_MAX &&
        findUseridIndex(state.useridList, static_cast<UseridNumber>(value)) != 0) {
      chosen = static_cast<UseridNumber>(value);
      break;
    }
    print(state.console, {"Userid not found."});
  }
  TableQuery q{TableReport::kHistory};
  q.userid = chosen;
  if (const auto done = printFromTables(ctx, q)) return *done;

  Channel& out = ctx.out();
  print(out, {"Frequency distribution for userid ", useridText(chosen), state.lineBreak});
  print(out, {"   Date      Day  Count", state.lineBreak});

  auto dateLine = [&](const PeriodState& p) {
    printUsing(out, "&   &  ####",
               {dateText(p.currentDate), dayNameOf(state, p.currentWeekday), p.shortCount});
  };
  PeriodState period;
  scanRecords(state, 1, period, [&](const MessageRecord& r, PeriodState& p) {
    if (r.userid != chosen) return true;
    if (r.date == p.currentDate) {
      ++p.shortCount;
    } else {
      if (p.shortCount != 0) dateLine(p);
      p.currentDate = r.date;
      p.currentWeekday = weekdayOfRecord(r);
      p.shortCount = 1;
    }
    return true;
  });
  // A userid of a stale list may have written nothing: then no date line.
  if (period.shortCount != 0) dateLine(period);
  print(out, {""});
  return true;
}

}  // namespace palimber
