// The journal of one run's work files.
//
// Work files live in the working folder, where other runs and other users
// keep files too, some of them under the same family of names. A run names
// each work file in a journal of its own before it makes it, and holds the
// journal locked while it lives; so a later start can tell the work files
// of a run that died (its journal is no longer locked) from everybody
// else's, and removes those and nothing else.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/file_system.h"
#include "db/commit.h"
#include "db/record_file.h"

namespace palimber {

class WorkJournal {
 public:
  // Makes "{VESKAR}.J" and a token of its own in the working folder, new
  // and locked.
  explicit WorkJournal(FileSystem& fs);
  // The same in `folder` ("" or a path ending in "/"), a failure returned
  // instead of ending the run.
  static IoResult open(FileSystem& fs, const std::string& folder,
                       std::unique_ptr<WorkJournal>* journal);
  // After a failure: removes the work files it made that are still there,
  // then itself, as far as it can.
  ~WorkJournal();
  // The normal end: the same, any failure ending the run.
  void finish();
  // The same where the work is done and whole: a file that cannot be
  // removed stays for a later start to remove.
  void finishLeavingLeftovers();
  WorkJournal(const WorkJournal&) = delete;
  WorkJournal& operator=(const WorkJournal&) = delete;

  // Work file k, made new and empty: "{VESKAR}." followed by k, or with the
  // token after it when a file of that name is there already. Its name
  // goes into `name`.
  std::unique_ptr<RecordFile> createWorkFile(int64_t k, std::string* name);
  // A file of the run's own in the journal's folder, "{VESKAR}.", the
  // journal's token and `suffix`, named in the journal and then made new
  // with `mode` (kCreateNew or kCreatePrivate). Its path goes into `path`.
  IoResult createFile(const std::string& suffix, OpenMode mode, std::unique_ptr<File>* file,
                      std::string* path);

 private:
  WorkJournal(FileSystem& fs, std::string folder) : fs_(fs), folder_(std::move(folder)) {}
  IoResult start();
  IoResult append(const std::string& line);
  void removeAll();

  FileSystem& fs_;
  std::string folder_;
  std::string token_;
  std::string name_;
  std::unique_ptr<File> file_;
  std::unique_ptr<FileLock> lock_;
  uint64_t length_ = 0;
  std::vector<std::string> made_;
  bool finished_ = false;
};

// At start-up: the work files of runs that died, found through their
// journals, are removed with the journals. Journals of live runs, and
// files no journal names, are left alone; a journal that is not one of
// this program's is reported and left.
void removeAbandonedWorkFiles(FileSystem& fs, const CommitWarning& warn);

// What a removal that fails does: ends the run, or leaves that journal and
// what it names to a later start (a run that only reads, or writes one
// file of its own, has no business failing over another run's leftovers).
enum class CleanupFailure { kEndsRun, kLeavesThem };

// The same in `folder` ("" or a path ending in "/").
void removeAbandonedWorkFiles(FileSystem& fs, const std::string& folder, const CommitWarning& warn,
                              CleanupFailure onFailure);

}  // namespace palimber
