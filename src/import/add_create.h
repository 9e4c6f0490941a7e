// Add and Create: captured message files into work files, sorted, merged
// into the database.
#pragma once

namespace palimber {

struct RunState;

// Add (currentAction "A") or Create ("C"); ends with the merge, which
// returns to the menu head with pendingAction empty. The records read go
// into work files of 1000, sorted, then merged.
void runAddOrCreate(RunState& state);

}  // namespace palimber
