// The program from start-up to its exit status.
#pragma once

#include <string>
#include <vector>

#include "core/platform.h"
#include "core/version.h"

namespace palimber {

// Runs the whole dialogue. `args` are the command-line arguments after the
// program's name. Returns the exit status: 0 after Quit, 1 after a fatal
// error.
int runProgram(Platform& platform, const std::vector<std::string>& args);

}  // namespace palimber
