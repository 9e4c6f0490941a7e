// What the commands share around their own work: parsing the options,
// --help, and turning every way a command can fail into its message on
// standard error and its exit status.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <vector>

namespace palimber {

// A wrong command line found after parsing: status 2.
struct UsageError {
  std::string message;
};

// Parses `args` (the words after the command's name) into `app`, then
// runs `run`. --help prints the help (status 0); a wrong command line says
// so and points at --help (status 2); a fatal error or an allocation
// failure prints its line (status 1).
int runCommand(CLI::App& app, const std::string& name, const std::vector<std::string>& args,
               const std::function<int()>& run);

}  // namespace palimber
