#pragma once

#include "console/channel.h"
#include "stats/report_scan.h"

namespace palimber {

struct RunState;

// The menu of the ten reports in one mode, until the choice 0 or until a
// report's memory check fails.
void runReportMenu(RunState& state, Channel& report, StatsMode mode);

}  // namespace palimber
