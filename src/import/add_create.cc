#include "import/add_create.h"

#include "app/run_state.h"

namespace palimber {

void runAddOrCreate(RunState& state) { state.pendingAction.clear(); }

}  // namespace palimber
