// The database a command names, as the dialogue names it: the file part in
// upper case, the section from the name's extension (or --section), and the
// userid list beside it.
#pragma once

#include <optional>
#include <string>

#include "db/run_state.h"

namespace palimber {

// Sets databaseName, sectionNumber, sectionText and useridListName. False
// with a message in `error` when the name cannot be a database's.
bool nameDatabase(RunState& state, const std::string& argument, std::optional<int> section,
                  std::string* error);

}  // namespace palimber
