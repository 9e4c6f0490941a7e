// Items 9 and 10 of the report menu: one total for a range of dates over
// all hours, or for a range of hours over all dates.
#include <optional>
#include <string>

#include "console/print.h"
#include "console/prompt.h"
#include "db/find_record.h"
#include "stats/bucket_list.h"
#include "stats/reports.h"
#include "stats/table_route.h"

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

// The one number of a range report: the messages in the range, or in userid
// mode the distinct userids that wrote them.
class RangeTotal {
 public:
  // In userid mode the memory check and the bucket list; false when refused.
  bool setUp(ReportContext& ctx) {
    if (!ctx.useridMode()) return true;
    if (!reportMemoryCheck(ctx, 4 * ctx.state.useridCount())) return false;
    bucket_.emplace([&ctx](int64_t bytes) { return reportMemoryCheck(ctx, bytes); });
    return true;
  }
  // False when the bucket list could not grow: the report ends.
  [[nodiscard]] bool take(const MessageRecord& r) {
    if (bucket_) return bucket_->insert(r.userid);
    ++count_;
    return true;
  }
  int64_t total() const { return bucket_ ? bucket_->entryCount() : count_; }

 private:
  std::optional<BucketList> bucket_;
  int64_t count_ = 0;
};

}  // namespace

bool runDateRangeReport(ReportContext& ctx) {
  RunState& state = ctx.state;
  int32_t beginNumber = 0, endNumber = 0;
  for (;;) {
    beginNumber = promptInt32(state.console, "Enter beginning date  yymmdd: ");
    endNumber = promptInt32(state.console, "Enter ending date  yymmdd: ");
    // The numbers as typed are compared; 0 on either side skips the test.
    if (beginNumber == 0 || endNumber == 0 || beginNumber <= endNumber) break;
    print(state.console, {"Ending date must be greater than or equal to beginning date."});
  }
  const PackedDate beginning = dateFromNumber(beginNumber);
  const PackedDate ending = dateFromNumber(endNumber);
  print(state.console, {""});
  TableQuery q{TableReport::kDateRange};
  q.fromDate = beginning;
  q.toDate = ending;
  if (const auto done = printFromTables(ctx, q)) return *done;

  RangeTotal total;
  if (!total.setUp(ctx)) return false;
  print(ctx.out(),
        {"Total ", ctx.capitalNoun(), " for date range ", dateText(beginning), " through ",
         dateText(ending)},
        LineEnd::kKeep);

  // An ending date of 0 sets no upper bound.
  const bool bounded = ending != 0;
  bool refused = false;
  PeriodState period;
  scanRecords(state, startRecord(state, beginning), period,
              [&](const MessageRecord& r, PeriodState&) {
                if (bounded && r.date > ending) return false;
                refused = !total.take(r);
                return !refused;
              });
  if (refused) return false;
  print(ctx.out(), {"    ", total.total(), state.lineBreak});
  return true;
}

bool runTimeRangeReport(ReportContext& ctx) {
  RunState& state = ctx.state;
  int16_t beginHour = 0, endHour = 0;
  for (;;) {
    beginHour = promptInt16(state.console, "Enter beginning hour (0-23): ");
    endHour = promptInt16(state.console, "Enter ending hour (0-23): ");
    if (endHour >= beginHour) break;
    print(state.console, {"Ending hour must be greater than or equal to beginning hour."});
  }
  print(state.console, {""});
  TableQuery q{TableReport::kHourRange};
  q.fromHour = beginHour;
  q.toHour = endHour;
  if (const auto done = printFromTables(ctx, q)) return *done;

  RangeTotal total;
  if (!total.setUp(ctx)) return false;
  print(ctx.out(),
        {"Total ", ctx.capitalNoun(), " for time range ", leadingZeroText(beginHour),
         ":00:00 through ", leadingZeroText(endHour), ":59:59"},
        LineEnd::kKeep);

  bool refused = false;
  PeriodState period;
  scanRecords(state, 1, period, [&](const MessageRecord& r, PeriodState&) {
    const int hour = hourOfRecord(r);
    if (hour >= beginHour && hour <= endHour) refused = !total.take(r);
    return !refused;
  });
  if (refused) return false;
  print(ctx.out(), {"   ", total.total(), state.lineBreak});
  return true;
}

}  // namespace palimber
