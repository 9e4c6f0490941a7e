// What the commands share around their own work: parsing the options,
// --help and --version, and turning every way a command can fail into its
// message on standard error and its exit status.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace palimber {

// A wrong command line found after parsing: status 2.
struct UsageError {
  std::string message;
};

// The sections a command takes: a section's number is part of file names,
// which must hold neither a minus sign nor a number the dialogue would call
// an overflow.
inline constexpr int64_t kHighestSection = 32767;

// An option's value that must be a whole number from `low` to `high`;
// `what` is what it is ("a section"), for the message that says it is not.
CLI::Validator wholeNumberFrom(int64_t low, int64_t high, const std::string& what);
// An option's value that names a file or folder: not empty, `why` saying
// what an empty name would have meant.
CLI::Validator nonEmptyName(const std::string& why);

// Parses `args` (the words after the command's name) into `app`, then
// runs `run`. --help prints the help and --version the version line
// (status 0), before any other check; a wrong command line says so and
// points at --help (status 2); a fatal error or an allocation failure
// prints its line (status 1).
int runCommand(CLI::App& app, const std::string& name, const std::vector<std::string>& args,
               const std::function<int()>& run);

}  // namespace palimber
