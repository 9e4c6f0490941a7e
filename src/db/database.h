// Opening the current message database.
#pragma once

#include <string>

#include "core/file_system.h"

namespace palimber {

struct RunState;

// Removes the temporary files an interrupted run left in `dir` (with a
// trailing "/", or empty for the current folder): unfinished new database
// and userid list files, and with `workFiles` the numbered work files.
// Call it only where no commit record is pending there.
void removeLeftoverTemporaries(FileSystem& fs, const std::string& dir, bool workFiles);

// Finishes a rebuild that an earlier run left committed but not renamed,
// then opens databaseName for record access (a missing file is created
// empty) and sets databaseLength and recordCount.
void openDatabase(RunState& state);

// Closes the database file if it is open.
void closeDatabase(RunState& state);

}  // namespace palimber
