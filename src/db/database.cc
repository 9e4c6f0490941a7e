/*
 * Opens the current database under its lock and settles what an interrupted rebuild left before
 * any record is read. openDatabase resolves the names to real paths, takes the lock, then either
 * lets the pending record be finished or, without an exclusive lock, points state.readFiles at the
 * last committed set. The lock outlives closeDatabase: it stays in RunState with lockedPath, so
 * reopening the same database doesn't take it again. removeDatabaseFiles and makeDatabaseWritable
 * first call requireWriteLock, which goes by the writeLocked flag set along with the lock.
 */
#include "db/database.h"

#include "console/fatal_error.h"
#include "db/database_lock.h"
#include "db/file_names.h"
#include "db/run_state.h"

namespace palimber {
namespace {

// "./a/./b" and "a/b" name the same file even before either exists.
std::string withoutDotFolders(std::string path) {
  std::string out;
  size_t i = 0;
  while (i < path.size()) {
    const size_t slash = path.find('/', i);
    const size_t end = slash == std::string::npos ? path.size() : slash + 1;
    const std::string part = path.substr(i, end - i);
    // Each part keeps its slash, so "./a/./b" splits into "./", "a/", "./" and "b" and gives
    // "a/b". A bare "/" is the second slash of "a//b" and is dropped, but a leading one is kept,
    // as out is still empty then. ".." is left as it stands.
    if (part != "./" && !(part == "/" && !out.empty())) out += part;
    i = end;
  }
  return out;
}

void takeLock(RunState& state) {
  if (state.lockedPath == state.databasePath && !state.lockedPath.empty()) return;
  // The old lock goes, and the flags with it, before the new one is asked for, so that a failure
  // below can't leave writeLocked true for a database no longer locked.
  state.databaseLock.reset();
  state.writeLocked = false;
  state.lockedPath.clear();
  const LockOutcome outcome =
      lockDatabase(state.fs(), state.databasePath, state.databaseName, state.lockKind,
                   &state.databaseLock);
  if (outcome == LockOutcome::kBusy) fatalError(ErrorKind::kDatabaseInUse, state.databaseName);
  // An unavailable lock passes through here with writeLocked false, and lockedPath is set all the
  // same: the run reads on, and the next open of this database doesn't try again.
  state.writeLocked = outcome == LockOutcome::kHeld && state.lockKind == LockKind::kExclusive;
  state.lockedPath = state.databasePath;
}

}  // namespace

DatabaseFiles resolveDatabaseFiles(FileSystem& fs, const std::string& databaseName,
                                   const std::string& useridListName) {
  const std::string databasePath = fs.resolveLinks(databaseName);
  // The folder comes from the resolved path, while only the file part of the derived names is
  // used: a link in another folder still leads to the names and ids files beside the real
  // database.
  const std::string folder = directoryPart(databasePath);
  return {databasePath, fs.resolveLinks(useridListName),
          folder + filePart(namesFileNameFor(useridListName)),
          folder + filePart(idsFileNameFor(useridListName))};
}

DatabaseFiles inputDatabaseFiles(FileSystem& fs, const std::string& name) {
  const DatabaseFiles files =
      resolveDatabaseFiles(fs, name, useridListNameFor(name, extensionText(name)));
  CommitTargets read;
  std::string why;
  // A rebuild of the input that died: what it committed, or the old set.
  if (!committedSet(fs, files.databasePath, commitTargetsOf(files), &read, &why)) return files;
  // A role the committed set doesn't have gives an empty path here, which the readers of a set
  // take as a missing file.
  return {read["DB"], read["UID"], read["NAMES"], read["IDS"]};
}

// The role names must stay the same as those used for lookups and in removeDatabaseFiles, since a
// record is checked against this map by role.
CommitTargets commitTargetsOf(const DatabaseFiles& files) {
  return {{"DB", files.databasePath},
          {"UID", files.useridListPath},
          {"NAMES", files.namesPath},
          {"IDS", files.idsPath}};
}

bool isSeparatePair(FileSystem& fs, const std::string& databaseName,
                    const std::string& useridListName) {
  const DatabaseFiles f = resolveDatabaseFiles(fs, databaseName, useridListName);
  if (withoutDotFolders(f.databasePath) == withoutDotFolders(f.useridListPath)) return false;
  return !fs.sameFile(databaseName, useridListName);
}

void recoverDatabase(RunState& state, const DatabaseFiles& files) {
  Terminal& terminal = state.platform.terminal;
  recoverCommit(state.fs(), files.databasePath, commitTargetsOf(files),
                [&terminal](const std::string& line) { terminal.warn(line); });
}

namespace {

// Another run holds the lock that finishing the rebuild needs: the files
// are read where the record says the last committed set is, and nothing is
// changed.
void readCommittedSet(RunState& state, const DatabaseFiles& files) {
  CommitTargets read;
  std::string why;
  if (!committedSet(state.fs(), files.databasePath, commitTargetsOf(files), &read, &why)) {
    state.platform.terminal.warn(commitRecordName(files.databasePath) + ": not applied: " + why);
    return;
  }
  // A path is replaced only when the set has the file elsewhere or not at all, in which case it
  // becomes empty. Otherwise the name as the user gave it stays in readFiles.
  auto use = [&](const std::string& role, std::string* path) {
    if (read[role] != commitTargetsOf(files)[role]) *path = read[role];
  };
  use("DB", &state.readFiles.databasePath);
  use("UID", &state.readFiles.useridListPath);
  use("NAMES", &state.readFiles.namesPath);
  use("IDS", &state.readFiles.idsPath);
  // A set without its database: emptied by a run that died, and only the
  // holder of the lock can finish that.
  if (state.readFiles.databasePath.empty()) fatalError(ErrorKind::kDatabaseInUse, state.databaseName);
}

}  // namespace

void openDatabase(RunState& state) {
  FileSystem& fs = state.fs();
  const DatabaseFiles files = resolveDatabaseFiles(fs, state.databaseName, state.useridListName);
  state.databasePath = files.databasePath;
  state.useridListPath = files.useridListPath;
  state.files = files;
  state.readFiles = {state.databaseName, state.useridListName, files.namesPath, files.idsPath};
  // The lock must come before the look at the record: a record seen without it could belong to a
  // rebuild still running.
  takeLock(state);

  if (fs.entryTypeOf(commitRecordName(state.databasePath)) != FileType::kNone) {
    if (state.writeLocked) {
      recoverDatabase(state, files);
    } else if (state.databaseLock && changeLock(*state.databaseLock, LockKind::kExclusive)) {
      // A reader finishes an interrupted rebuild too, as the only one
      // changing anything meanwhile.
      recoverDatabase(state, files);
      if (!changeLock(*state.databaseLock, LockKind::kShared))
        fatalError(ErrorKind::kDatabaseInUse, state.databaseName);
    } else {
      readCommittedSet(state, files);
    }
  }

  const std::string& name = state.readFiles.databasePath;
  // Only a file that is missing and may be created is opened for writing at once;
  // makeDatabaseWritable then has nothing left to do.
  const bool missing = fs.typeOf(name) == FileType::kNone && state.createMissingFiles;
  state.databaseFile = RecordFile::open(fs, name, missing ? OpenMode::kReadWrite : OpenMode::kRead);
  state.databaseWritable = missing;
  state.refreshDatabaseLength();
}

void closeDatabase(RunState& state) {
  if (!state.databaseFile) return;
  // The file leaves the state before it is closed, so a second call finds nothing to close, even
  // if this close fails.
  std::unique_ptr<RecordFile> f = std::move(state.databaseFile);
  f->close();
}

void requireWriteLock(RunState& state) {
  if (!state.writeLocked)
    fatalError(ErrorKind::kPermissionDenied, state.databaseName);
}

void removeDatabaseFiles(RunState& state) {
  requireWriteLock(state);
  FileSystem& fs = state.fs();
  const DatabaseFiles files = resolveDatabaseFiles(fs, state.databaseName, state.useridListName);
  // With the database file alone to remove, one removal is a whole step and needs no record.
  if (fs.entryTypeOf(files.namesPath) == FileType::kNone && fs.entryTypeOf(files.idsPath) == FileType::kNone) {
    check(fs.remove(files.databasePath));
    return;
  }
  RebuildCommit commit(fs, files.databasePath);
  for (const auto& [role, path] : {std::pair{"DB", files.databasePath}, std::pair{"NAMES", files.namesPath},
                                   std::pair{"IDS", files.idsPath}})
    if (fs.entryTypeOf(path) != FileType::kNone) commit.removeFile(role, path);
  commit.commit();
}

void makeDatabaseWritable(RunState& state) {
  requireWriteLock(state);
  if (state.databaseWritable) return;
  closeDatabase(state);
  // The plain name is right here: a run with the write lock never takes the branch of openDatabase
  // that reads a set from other paths.
  state.databaseFile = RecordFile::open(state.fs(), state.databaseName, OpenMode::kReadWrite);
  state.databaseWritable = true;
  state.refreshDatabaseLength();
}

}  // namespace palimber
