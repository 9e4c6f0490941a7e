#include "stats/statistics.h"

#include "app/run_state.h"

namespace palimber {

void runStatistics(RunState& state, const ReportChannelChoice& choice) {
  std::unique_ptr<Channel> report = openReportChannel(state, choice);
  report->close();
}

}  // namespace palimber
