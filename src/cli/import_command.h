// palimber import: mail archives and CSV exports into a database.
#pragma once

#include <string>
#include <vector>

#include "core/file_system.h"

namespace palimber {

// `args` are the words after "import". Returns the exit status: 0 done, 1
// a failure at run time, 2 a wrong command line.
int runImportCommand(const std::vector<std::string>& args, FileSystem& fs);

}  // namespace palimber
