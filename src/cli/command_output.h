// Where a command's output goes: standard output, or a file that is
// replaced only once the whole output is there, so that a failure leaves
// nothing half-written under its name. Errors go to standard error as
// "palimber: ...".
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/fatal_error.h"
#include "core/file_system.h"
#include "db/work_journal.h"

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

// A command's output, written as it is made: to standard output (a path
// "" or "-"), to a device or a pipe as it stands (/dev/null, a FIFO: a
// file renamed over one would put a plain file where it was), or else
// under a new name of its own in the folder of the file it replaces,
// synced and renamed over it by commit(), so that a failure leaves nothing
// half-written under its name: the new file goes again unless committed.
// A symbolic link is followed, as a shell's ">" follows it, and stays; the
// file replaced keeps its owner's choices (permission bits, and the owner
// and group where the system allows). The new file is named in a journal
// beside it first, so that a run killed meanwhile leaves nothing a later
// start does not remove.
class CommandOutput {
 public:
  CommandOutput(FileSystem& fs, std::string path);
  ~CommandOutput();
  CommandOutput(const CommandOutput&) = delete;
  CommandOutput& operator=(const CommandOutput&) = delete;

  // Each false on a failure, which failure() then tells.
  bool open();
  bool write(std::string_view bytes);
  bool commit();
  // The run's end for the failure, naming what the user named.
  const FatalError& failure() const { return failure_; }

 private:
  bool fail(ErrorKind kind);
  bool fail(const IoResult& r) { return fail(errorKindOf(r.status)); }

  FileSystem& fs_;
  std::string path_;    // as the user named it
  std::string target_;  // the file it stands for, links followed
  std::optional<FileAccess> replaced_;
  std::unique_ptr<WorkJournal> journal_;
  std::string temp_;  // the new file, until renamed
  std::unique_ptr<File> file_;
  int fd_ = -1;       // standard output or the device
  bool ownsFd_ = false;
  uint64_t at_ = 0;
  FatalError failure_{};
};

// Puts `bytes` under `path` (or on standard output for "" or "-") through
// a CommandOutput; false after saying why.
bool writeOutputWhole(FileSystem& fs, const std::string& path, std::string_view bytes);
// The same for output made in pieces, written in order.
bool writeOutputWhole(FileSystem& fs, const std::string& path, const std::vector<std::string>& pieces);

}  // namespace palimber
