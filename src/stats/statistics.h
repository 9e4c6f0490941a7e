#pragma once

#include "console/report_channel.h"

namespace palimber {

struct RunState;

// The Statistics action on the chosen report channel.
void runStatistics(RunState& state, const ReportChannelChoice& choice);

}  // namespace palimber
