// Replacing a database and the files that belong to it together.
//
// A rebuild keeps a record beside the database. Each new file is named in
// the record before it is made, under a temporary name of the program's
// own beside the file it will replace, and so is each file of the set the
// new set no longer has; when every new file is written and synced, a
// commit line makes the record complete and durable; then the renames run,
// the files the set drops are removed, and the record goes. A run killed at any moment leaves the
// old files whole with a record from which the next run removes the
// unfinished new files, or a complete record from which it finishes the
// renames.
//
// The record names bare file names only, each resolved in the folder of
// the file it replaces, and says for each new file which of the database's
// files (its role) it replaces; the next run checks both against the
// database it opens, so that a record can never make the program replace
// anything else.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/file_system.h"

namespace palimber {

// The files of one database by role ("DB", "UID", ...), as resolved paths.
using CommitTargets = std::map<std::string, std::string>;

// Reports a record that is not applied, on standard error.
using CommitWarning = std::function<void(const std::string&)>;

class RebuildCommit {
 public:
  // Starts the record for the database at `databasePath` (links resolved).
  // A record already there ends the run with "File already exists".
  RebuildCommit(FileSystem& fs, const std::string& databasePath);
  // Not committed: removes the new files it made and the record.
  ~RebuildCommit();
  RebuildCommit(const RebuildCommit&) = delete;
  RebuildCommit& operator=(const RebuildCommit&) = delete;

  // Makes the new file that will replace `target` (a resolved path),
  // recorded before it exists, and returns its name.
  std::string createFile(const std::string& role, const std::string& target,
                         std::unique_ptr<File>* file);
  // The file `target` (a resolved path) of that role is not in the new set:
  // it goes once the new files are in place.
  void removeFile(const std::string& role, const std::string& target);

  // Every new file is complete, synced and closed: the record is made
  // complete and durable, the files are renamed over their targets in the
  // order they were made, and the record is removed.
  void commit();

  const std::string& recordName() const { return record_; }

 private:
  struct NewFile {
    std::string role, target, temp;  // no temp: a file the set drops
  };
  void append(const std::string& line);

  FileSystem& fs_;
  std::string record_;
  std::unique_ptr<File> recordFile_;
  uint64_t recordLength_ = 0;
  std::vector<NewFile> files_;
  bool durable_ = false;
};

// Before the database is opened: finishes a complete record of a rebuild of
// it, or removes the new files of an unfinished one, then the record. A
// record that names another file than `targets` gives for its role, a
// temporary name not of the program's own, or half of a committed set
// (never a mix of old and new), is left as it is and reported.
void recoverCommit(FileSystem& fs, const std::string& databasePath, const CommitTargets& targets,
                   const CommitWarning& warn);

// Where a reader finds each file of the last committed set while a
// rebuild's record is there and the reader may not finish or drop it: by
// role, the path to read, or empty for a file the set does not have. An
// unfinished record leaves the old set; a committed one the new set, each
// file under its temporary name until it is renamed. False, with the
// reason, when the record cannot be read as one of ours: the reader then
// knows no committed set.
bool committedSet(FileSystem& fs, const std::string& databasePath, const CommitTargets& targets,
                  CommitTargets* read, std::string* why);

// The record's lines, for tests and tools.
struct CommitLine {
  std::string role, target, temp;
  bool remove = false;  // a file of the old set the new one drops
};
std::string encodeCommitRecord(const std::vector<CommitLine>& files, bool committed);
// False when the bytes are no record of this program. `committed` tells
// whether the commit line is there; a torn last line of an unfinished
// record is left out.
bool decodeCommitRecord(const std::string& bytes, std::vector<CommitLine>* files, bool* committed);

}  // namespace palimber
