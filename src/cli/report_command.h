// palimber report: the statistics for scripts and for eyes.
#pragma once

#include <string>
#include <vector>

#include "core/file_system.h"

namespace palimber {

// `args` are the words after "report". Returns the exit status: 0 done, 1 a
// failure at run time, 2 a wrong command line.
int runReportCommand(const std::vector<std::string>& args, FileSystem& fs);

}  // namespace palimber
