#include "db/merge_databases.h"

#include "app/run_state.h"

namespace palimber {

void mergeDatabases(RunState& state) { state.pendingAction.clear(); }

}  // namespace palimber
