// Add and Create: captured message files into work files, sorted, merged
// into the database.
#pragma once

#include "db/record_format.h"

namespace palimber {

struct RunState;

// Add (currentAction "A") or Create ("C"); ends with the merge, which
// returns to the menu head with pendingAction empty.
void runAddOrCreate(RunState& state);

// Closes the current work file, if any, and opens the next one emptied.
void openNextWorkFile(RunState& state);

// Writes one imported record, starting a new work file after 1000.
void addImportedRecord(RunState& state, const MessageRecord& record);

}  // namespace palimber
