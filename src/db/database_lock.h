// One writer at a time: an advisory lock on a lock file of the program's
// own beside each database, exclusive for a run that may change it, shared
// for one that only reads.
#pragma once

#include <memory>
#include <string>

#include "core/file_system.h"

namespace palimber {

enum class LockOutcome {
  kHeld,
  kBusy,         // another run holds it, still after the wait
  kUnavailable,  // no lock file can be made there (a read-only folder)
};

// How long a run waits for another one before it gives up.
inline constexpr int kLockWaitMilliseconds = 3000;

// Takes the lock of the database at `databasePath` (links resolved),
// waiting up to `waitMilliseconds` for another holder. A name too long to
// have a lock file beside it ends the run naming `shownName`, the database
// as the user named it.
LockOutcome lockDatabase(FileSystem& fs, const std::string& databasePath,
                         const std::string& shownName, LockKind kind, std::unique_ptr<FileLock>* lock,
                         int waitMilliseconds = kLockWaitMilliseconds);

// Changes a held lock's kind, waiting the same way; false when another run
// stays in the way.
bool changeLock(FileLock& lock, LockKind kind, int waitMilliseconds = kLockWaitMilliseconds);

}  // namespace palimber
