#include "db/remove.h"

#include "app/run_state.h"

namespace palimber {

void removeRecords(RunState& state) { state.pendingAction.clear(); }

}  // namespace palimber
