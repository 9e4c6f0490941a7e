// The Dump action: the database as a text file, one line per record.
#pragma once

namespace palimber {

struct RunState;

// Writes every record of the database, from record 1 in file order, to the
// text file "DUMP." + sectionText (replaced when present). An empty
// database prints one console line and leaves any earlier dump file alone.
// Changes nothing in the database; sets pendingAction empty.
void dumpDatabase(RunState& state);

}  // namespace palimber
