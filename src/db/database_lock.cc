#include "db/database_lock.h"

#include <chrono>
#include <thread>

#include "console/fatal_error.h"
#include "db/file_names.h"

namespace palimber {
namespace {

constexpr int kRetryMilliseconds = 50;

template <typename Attempt>
IoResult retryWhileBusy(int waitMilliseconds, Attempt attempt) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
  for (;;) {
    IoResult r = attempt();
    // The deadline is checked after the attempt, so a wait of 0 still tries once. With 3000 ms and
    // pauses of 50 ms there are about 60 tries.
    if (r.status != IoStatus::kBusy || std::chrono::steady_clock::now() >= deadline) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMilliseconds));
  }
}

}  // namespace

LockOutcome lockDatabase(FileSystem& fs, const std::string& databasePath,
                         const std::string& shownName, LockKind kind, std::unique_ptr<FileLock>* lock,
                         int waitMilliseconds) {
  const std::string name = lockFileName(databasePath);
  IoResult r = retryWhileBusy(waitMilliseconds, [&] { return fs.lock(name, kind, lock); });
  if (r.ok()) return LockOutcome::kHeld;
  if (r.status == IoStatus::kBusy) return LockOutcome::kBusy;
  // Where no lock file can be made nobody can write either; reading goes on.
  if (r.status == IoStatus::kPermission || r.status == IoStatus::kNotFound ||
      r.status == IoStatus::kPathNotFound)
    return LockOutcome::kUnavailable;
  // The lock file's name is longer than the database's: the user could not
  // tell what is wrong with a name they never typed.
  if (r.status == IoStatus::kBadName) fatalError(ErrorKind::kBadFileName, shownName);
  fatalError(r);
}

bool changeLock(FileLock& lock, LockKind kind, int waitMilliseconds) {
  IoResult r = retryWhileBusy(waitMilliseconds, [&] { return lock.change(kind); });
  // Only a conflict that outlasts the wait returns false; other failures go to check().
  if (r.status == IoStatus::kBusy) return false;
  check(r);
  return true;
}

}  // namespace palimber
