// Where a command's output goes: standard output, or a file that is
// replaced only once the whole output is there, so that a failure leaves
// nothing half-written under its name. Errors go to standard error as
// "palimber: ...".
#pragma once

#include <string>
#include <span>
#include <string_view>

#include "core/file_system.h"

namespace palimber {

// Exit statuses of the commands.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // at run time
inline constexpr int kExitUsage = 2;    // a wrong command line

// "palimber: " and the line, on standard error.
void printError(std::string_view line);

// Writes `bytes` to standard output; false (after saying why) when the
// write fails (a full disk, a closed pipe).
bool writeStandardOutput(std::string_view bytes);
// The same for text in pieces, written one after another.
bool writeStandardOutput(std::span<const std::string_view> parts);

// Puts `bytes` under `path`: written and synced under a new name of its
// own in the same folder, then renamed over `path`. False (after saying
// why, and removing the new file) on any failure. A device or a pipe
// (/dev/null, a FIFO) is written directly.
bool writeFileWhole(FileSystem& fs, const std::string& path, std::string_view bytes);
bool writeFileWhole(FileSystem& fs, const std::string& path, std::span<const std::string_view> parts);

}  // namespace palimber
