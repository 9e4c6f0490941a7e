// Opening the current message database.
#pragma once

namespace palimber {

struct RunState;

// Finishes a rebuild that an earlier run left committed but not renamed,
// then opens databaseName for record access (a missing file is created
// empty) and sets databaseLength and recordCount.
void openDatabase(RunState& state);

// Closes the database file if it is open.
void closeDatabase(RunState& state);

}  // namespace palimber
