// Items 9 and 10 of the report menu: one total for a range of dates over
// all hours, or for a range of hours over all dates.
#include <optional>
#include <string>

#include "console/print.h"
#include "console/prompt.h"
#include "db/find_record.h"
#include "stats/bucket_list.h"
#include "stats/reports.h"

namespace palimber {
namespace {

// The first record of a date-range scan: the first of the records dated on
// the beginning date, or the one after the last record dated before it.
// The search halves over the records, so it relies on ascending dates.
int64_t startRecord(RunState& state, PackedDate beginning) {
  if (beginning == 0 || state.recordCount == 0) return 1;
  int64_t n = findRecord(state, beginning, FindMode::kByDate);
  // A search that finds the date stops on the record that carries it.
  const bool found = n >= 1 && state.currentRecord.date == beginning;
  if (!found) return n + 1;
  while (n > 1) {
    fetchRecord(state, n - 1);
    if (state.currentRecord.date < beginning) break;
    --n;
  }
  return n;
}

}  // namespace

bool runDateRangeReport(ReportContext& ctx) {
  RunState& state = ctx.state;
  int32_t beginNumber = 0, endNumber = 0;
  for (;;) {
    beginNumber = promptInt32(state, "Enter beginning date  yymmdd: ");
    endNumber = promptInt32(state, "Enter ending date  yymmdd: ");
    // The numbers as typed are compared; 0 on either side skips the test.
    if (beginNumber == 0 || endNumber == 0 || beginNumber <= endNumber) break;
    print(state.console, {"Ending date must be greater than or equal to beginning date."});
  }
  const PackedDate beginning = dateFromNumber(beginNumber);
  const PackedDate ending = dateFromNumber(endNumber);
  print(state.console, {""});

  std::optional<BucketList> bucket;
  if (ctx.useridMode()) {
    if (!reportMemoryCheck(ctx, 4 * state.useridCount())) return false;
    bucket.emplace(state.useridList);
  }
  print(ctx.out(),
        {"Total ", ctx.capitalNoun(), " for date range ", dateText(beginning), " through ",
         dateText(ending)},
        LineEnd::kKeep);

  // An ending date of 0 sets no upper bound.
  const bool bounded = ending != 0;
  PeriodState period;
  int64_t total = 0;
  scanRecords(state, startRecord(state, beginning), period,
              [&](const MessageRecord& r, PeriodState&) {
                if (bounded && r.date > ending) return false;
                if (bucket) {
                  bucket->insert(r.userid);
                } else {
                  ++total;
                }
                return true;
              });
  if (bucket) total = bucket->entryCount();
  print(ctx.out(), {"    ", total, state.lineBreak});
  return true;
}

bool runTimeRangeReport(ReportContext& ctx) {
  RunState& state = ctx.state;
  int16_t beginHour = 0, endHour = 0;
  for (;;) {
    beginHour = promptInt16(state, "Enter beginning hour (0-23): ");
    endHour = promptInt16(state, "Enter ending hour (0-23): ");
    if (endHour >= beginHour) break;
    print(state.console, {"Ending hour must be greater than or equal to beginning hour."});
  }
  print(state.console, {""});

  std::optional<BucketList> bucket;
  if (ctx.useridMode()) {
    if (!reportMemoryCheck(ctx, 4 * state.useridCount())) return false;
    bucket.emplace(state.useridList);
  }
  print(ctx.out(),
        {"Total ", ctx.capitalNoun(), " for time range ", leadingZeroText(beginHour),
         ":00:00 through ", leadingZeroText(endHour), ":59:59"},
        LineEnd::kKeep);

  PeriodState period;
  int64_t total = 0;
  scanRecords(state, 1, period, [&](const MessageRecord& r, PeriodState&) {
    const int hour = hourOfRecord(r);
    if (hour >= beginHour && hour <= endHour) {
      if (bucket) {
        bucket->insert(r.userid);
      } else {
        ++total;
      }
    }
    return true;
  });
  if (bucket) total = bucket->entryCount();
  print(ctx.out(), {"   ", total, state.lineBreak});
  return true;
}

}  // namespace palimber
