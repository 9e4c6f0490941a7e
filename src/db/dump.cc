#include "db/dump.h"

#include "app/run_state.h"

namespace palimber {

void dumpDatabase(RunState& state) { state.pendingAction.clear(); }

}  // namespace palimber
