// The ten reports of the report menu. Each runs its setup, one scan and
// its finish, and returns false when a memory check refused one of its
// tables (the dialogue then goes back to the statistics prompt).
#pragma once

#include "stats/report_scan.h"

namespace palimber {

// userid_reports.cc: item 1.
bool runMessagesPerUserid(ReportContext& ctx);
bool runFrequencyDistribution(ReportContext& ctx);

// hour_weekday_reports.cc: items 2, 7 and 8.
bool runPerHourReport(ReportContext& ctx);
bool runPerWeekdayReport(ReportContext& ctx);
bool runHourByWeekdayReport(ReportContext& ctx);

// period_reports.cc: items 3 to 6.
bool runPeriodReport(ReportContext& ctx, CalendarPeriod period);

// range_reports.cc: items 9 and 10.
bool runDateRangeReport(ReportContext& ctx);
bool runTimeRangeReport(ReportContext& ctx);

}  // namespace palimber
