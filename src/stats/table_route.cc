#include "stats/table_route.h"

#include <thread>
#include <optional>

#include "stats/report_text.h"

namespace palimber {

bool tablesServe(RunState& state) {
  // A database too small to be scanned in pieces is made as quickly by the
  // dialogue's own scan.
  if (state.recordCount < 2 * state.recordsPerScanPiece) return false;
  if (!state.databaseInMemory || state.memoryRecordCount() < state.recordCount) return false;
  // More than the dialogue's checks could ask for (tables per userid
  // position, sets that grow with the records), the pieces' tables, and
  // the address space of a thread for each core (its stack and its
  // allocator's reserve).
  const int64_t cores = std::max<int64_t>(1, std::thread::hardware_concurrency());
  const int64_t positions = state.useridCount() + 1;
  const int64_t most = 64 * (state.recordCount + positions) + 32 * positions * cores + (int64_t{80} << 20) * cores;
  return state.platform.memory.freeBytes() > most;
}

std::optional<bool> printFromTables(ReportContext& ctx, TableQuery q) {
  RunState& state = ctx.state;
  if (!tablesServe(state)) return std::nullopt;
  q.mode = q.report == TableReport::kHistory ? StatsMode::kMessages : ctx.mode;
  // Threads for the scan and the long tails: the statistics' own, or else
  // some for this report only.
  std::optional<WorkerPool> own;
  if (state.workers == nullptr) own.emplace(WorkerPool::workersForCores());
  const LentWorkers lent(state, own ? &*own : nullptr);
  return printReportLines(ctx, q);
}

}  // namespace palimber
