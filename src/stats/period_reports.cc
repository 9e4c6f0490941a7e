// Items 3 to 6 of the report menu: counts per date, week, month and year,
// periods found in database order. Userid mode counts each userid once per
// period through a bucket list.
#include <optional>
#include <string>

#include "console/print.h"
#include "core/number_text.h"
#include "stats/bucket_list.h"
#include "stats/reports.h"
#include "stats/table_route.h"

namespace palimber {
namespace {

// The line templates differ only in the last one's extra "&" field, which takes the closing line
// break; a changed column has to be changed in both.
struct PeriodLayout {
  const char* titleTail;
  const char* heads;
  const char* line;
  const char* lastLine;
};

const PeriodLayout& layoutOf(CalendarPeriod period) {
  static const PeriodLayout kDay{" per day", "   Date     Total", "&  #####", "&  #####&"};
  static const PeriodLayout kWeek{" per week", "Week ending   Total", "&    #####", "&    #####&"};
  static const PeriodLayout kMonth{" per month", "Month      Total", "&&&   ######",
                                   "&&&   ######&"};
  static const PeriodLayout kYear{" per year", "Year     Total", "&   #######", "&   #######&"};
  switch (period) {
    case CalendarPeriod::kDay:
      return kDay;
    case CalendarPeriod::kWeek:
      return kWeek;
    case CalendarPeriod::kMonth:
      return kMonth;
    case CalendarPeriod::kYear:
      break;
  }
  return kYear;
}

// Bytes the bucket list of each report asks for.
int64_t bucketAmount(CalendarPeriod period, int64_t useridCount) {
  // Asked once before the scan, apart from the requests the list makes when it grows. Day and week
  // ask a fixed amount; a month asks four bytes per userid for at most 1000 of them, so 250
  // userids ask 1000 bytes and 5000 ask 4000.
  switch (period) {
    case CalendarPeriod::kDay:
      return 800;
    case CalendarPeriod::kWeek:
      return 2000;
    case CalendarPeriod::kMonth:
      return 4 * std::min<int64_t>(1000, useridCount);
    case CalendarPeriod::kYear:
      break;
  }
  return 4 * useridCount;
}

// The label is read from p, so p must still describe the period being closed when this is called.
void printPeriodLine(ReportContext& ctx, CalendarPeriod period, const PeriodState& p,
                     int64_t count, bool last) {
  Channel& out = ctx.out();
  const PeriodLayout& layout = layoutOf(period);
  const char* tmpl = last ? layout.lastLine : layout.line;
  const std::string_view end = last ? std::string_view(ctx.state.lineBreak) : std::string_view();
  // currentYear counts from 1970: 53 prints as 2023.
  const std::string year = plainNumberText(1970 + int64_t{p.currentYear});
  switch (period) {
    case CalendarPeriod::kDay:
    case CalendarPeriod::kWeek: {
      const std::string date = dateText(p.currentDate);
      if (last) {
        printUsing(out, tmpl, {date, count, end});
      } else {
        printUsing(out, tmpl, {date, count});
      }
      break;
    }
    case CalendarPeriod::kMonth: {
      const std::string month = leadingZeroText(p.currentMonth);
      if (last) {
        printUsing(out, tmpl, {month, "/", year, count, end});
      } else {
        printUsing(out, tmpl, {month, "/", year, count});
      }
      break;
    }
    case CalendarPeriod::kYear:
      if (last) {
        printUsing(out, tmpl, {year, count, end});
      } else {
        printUsing(out, tmpl, {year, count});
      }
      break;
  }
}

}  // namespace

// Prints a period when a record of another one arrives, and the final period after the scan.
// Records dated January, January, February print 2 at the February record, then 1 at the end.
// False means a memory check refused, or is the result handed back by printFromTables.
bool runPeriodReport(ReportContext& ctx, CalendarPeriod period) {
  const TableReport report = period == CalendarPeriod::kDay    ? TableReport::kDays
                             : period == CalendarPeriod::kWeek  ? TableReport::kWeeks
                             : period == CalendarPeriod::kMonth ? TableReport::kMonths
                                                                : TableReport::kYears;
  // A value here is the finished result, and the scan below is skipped; it has to come before the
  // headings are printed.
  if (const auto done = printFromTables(ctx, {report})) return *done;
  RunState& state = ctx.state;
  const PeriodLayout& layout = layoutOf(period);
  {
    Channel& out = ctx.out();
    print(out, {ctx.capitalNoun(), layout.titleTail, state.lineBreak});
    print(out, {layout.heads, state.lineBreak});
  }
  // Stays empty outside userid mode, and the scan tests it to choose between distinct userids and
  // plain records.
  std::optional<BucketList> bucket;
  if (ctx.useridMode()) {
    if (!reportMemoryCheck(ctx, bucketAmount(period, state.useridCount()))) return false;
    // The callback holds ctx by reference, which is fine because the list is local and ends before
    // ctx does.
    bucket.emplace([&ctx](int64_t bytes) { return reportMemoryCheck(ctx, bytes); });
  }

  int64_t count = 0;
  bool any = false;
  bool refused = false;
  PeriodState periodState;
  scanRecords(state, 1, periodState, [&](const MessageRecord& r, PeriodState& p) {
    any = true;
    if (!opensPeriod(period, r, p)) {
      if (bucket) {
        refused = !bucket->insert(r.userid);
      } else {
        ++count;
      }
    } else {
      // The order matters: the count is read before empty() resets it, and the line is printed
      // before makeCurrent replaces the dates it is labelled with.
      if (bucket) count = bucket->entryCount();
      printPeriodLine(ctx, period, p, count, false);
      makeCurrent(period, r, p);
      if (bucket) {
        bucket->empty();
        // The record that opens a period belongs to it, so it is inserted after the list was
        // emptied, just as the plain count restarts at 1 rather than 0.
        refused = !bucket->insert(r.userid);
      } else {
        count = 1;
      }
    }
    // A week is labelled with the date of its last record.
    if (period == CalendarPeriod::kWeek) makeCurrent(period, r, p);
    // Each insert overwrites refused, so the scan has to end at the first false for the refusal to
    // reach the check below.
    return !refused;
  });
  // Lines printed before the refusal remain, but the period in progress gets none, as its count
  // would be incomplete.
  if (refused) return false;

  if (any) {
    // In userid mode count still holds the previous period's number until it is fetched from the
    // list here.
    if (bucket) count = bucket->entryCount();
    // No later record closes the last period, so it is printed here, with the template that ends
    // in the line break.
    printPeriodLine(ctx, period, periodState, count, true);
  } else {
    print(ctx.out(), {""});
  }
  return true;
}

}  // namespace palimber
