/*
 * Shows the report menu on the console, reads a choice and runs the matching report, round after
 * round, until the choice is 0 or a report returns false. One ReportContext serves all rounds; its
 * mode sets the noun in the menu lines and decides what item 1 runs. The menu and its prompts use
 * the console, while reports print to their own channel, so that channel is flushed before the
 * next menu appears.
 */
#include "stats/report_menu.h"

#include <string>

#include "db/run_state.h"
#include "console/print.h"
#include "console/prompt.h"
#include "stats/reports.h"

namespace palimber {
namespace {

struct MenuItem {
  const char* lead;
  const char* tail;
};

// The item numbers are plain text here, so a change of order must be matched in the cases of
// runReport. The mode's noun goes between the two parts: "Number of " + "userids" + " per hour".
constexpr MenuItem kItems[] = {
    {"  2.  Number of ", " per hour"},
    {"  3.  Number of ", " per day (date)"},
    {"  4.  Number of ", " per week"},
    {"  5.  Number of ", " per month"},
    {"  6.  Number of ", " per year"},
    {"  7.  Number of ", " per day of week"},
    {"  8.  Number of ", " per hour per day of week"},
    {"  9.  Number of ", " for specified date range (all hours)"},
    {"  10. Number of ", " for specified time range (all dates)"},
};

void printMenu(RunState& state, const ReportContext& ctx) {
  Channel& c = state.console;
  print(c, {"Available statistics are:"});
  print(c, {"  0.  Return to previous prompt"});
  if (ctx.useridMode()) {
    print(c, {"  1.  Frequency distibution (by date) for specified userid"});
  } else {
    print(c, {"  1.  Number of messages per userid"});
  }
  for (const MenuItem& item : kItems) print(c, {item.lead, ctx.noun(), item.tail});
  print(c, {""});
}

// False ends the whole menu, not just the one report.
bool runReport(ReportContext& ctx, int choice) {
  switch (choice) {
    case 1:
      return ctx.useridMode() ? runFrequencyDistribution(ctx) : runMessagesPerUserid(ctx);
    case 2:
      return runPerHourReport(ctx);
    case 3:
      return runPeriodReport(ctx, CalendarPeriod::kDay);
    case 4:
      return runPeriodReport(ctx, CalendarPeriod::kWeek);
    case 5:
      return runPeriodReport(ctx, CalendarPeriod::kMonth);
    case 6:
      return runPeriodReport(ctx, CalendarPeriod::kYear);
    case 7:
      return runPerWeekdayReport(ctx);
    case 8:
      return runHourByWeekdayReport(ctx);
    case 9:
      return runDateRangeReport(ctx);
    case 10:
      return runTimeRangeReport(ctx);
  }
  // Not reached from the menu, which passes on only 1 to 10.
  return true;
}

}  // namespace

void runReportMenu(RunState& state, Channel& report, StatsMode mode) {
  ReportContext ctx{state, report, mode};
  for (;;) {
    printMenu(state, ctx);
    int16_t choice = promptInt16(state.console, "Please enter choice (0-10): ");
    while (choice < 0 || choice > 10) {
      print(state.console, {"Invalid response."});
      choice = promptInt16(state.console, "Please enter choice (0-10): ");
    }
    print(state.console, {""});
    if (choice == 0) return;
    const bool completed = runReport(ctx, choice);
    // The console comes next; what the report printed goes out first.
    report.flush();
    if (!completed) return;
  }
}

}  // namespace palimber
