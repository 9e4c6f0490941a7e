// The merge engine through which every database is rebuilt: sorted inputs
// in, each message number once out, removed records dropped, the distinct
// userids collected.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/file_system.h"
#include "core/userid.h"
#include "db/commit.h"
#include "db/database.h"

namespace palimber {

struct RunState;

struct MergeInput {
  std::string name;  // a file of 11-byte records sorted by msgNumber; a
                     // missing file is an empty input
  bool deleteAfter;  // a work file of the run's own, deleted once the merge
                     // is done (and never read through a link)
};

class InputCursor;

// One merge from start to end, its files opened when the dialogue reaches
// them: the output when the session is made, each input when it is added.
// A failure to open ends the run there; a name of no file is an empty
// input.
class MergeSession {
 public:
  // Opens the new database and userid list beside databaseName and
  // useridListName; `expectedInputs` sizes the read buffers.
  MergeSession(RunState& state, size_t expectedInputs);
  ~MergeSession();
  MergeSession(const MergeSession&) = delete;
  MergeSession& operator=(const MergeSession&) = delete;

  void addInput(const MergeInput& input);
  // One more new file committed with the database and its userid list:
  // `role` "NAMES" or "IDS" of the output (see DatabaseFiles). The caller
  // writes, syncs and closes it before run(). An output without them is a
  // captured database: names and ids files there go in the same commit.
  std::unique_ptr<File> createCommitFile(const std::string& role);
  const DatabaseFiles& output() const { return output_; }
  // The merge itself, as mergeRuns describes it.
  void run();

 private:
  RunState& state_;
  size_t inputBufferBytes_;
  size_t openRoom_;
  std::vector<MergeInput> inputs_;
  std::vector<std::unique_ptr<InputCursor>> cursors_;
  DatabaseFiles output_;
  std::unique_ptr<FileLock> outputLock_;
  std::unique_ptr<RebuildCommit> commit_;
  bool namesMade_ = false, idsMade_ = false;
  std::string tempDatabase_, tempUseridList_;
  std::unique_ptr<File> out_;
  std::unique_ptr<File> useridFile_;
};

// Merges the inputs, in index order, into a new database under
// databaseName with its userid list under useridListName.
//
// Equal message numbers: the lowest input index wins; later duplicates
// inside one input are dropped; userid 0 is never written; the last
// written number starts at 0. The new database and userid list are written
// under temporary names, synced and committed together, so a run that dies
// leaves either the old pair or the new one.
//
// Closes databaseFile first and reopens the new database at the end.
// Prints "done" and the totals line; leaves databaseLength, recordCount,
// useridList, periodDays set, useridListCurrent true and databaseInMemory
// false.
void mergeRuns(RunState& state, const std::vector<MergeInput>& inputs);

// Add and Create: prints "Merging records to database ...", merges the
// work files 1 to n, and for Add the previous database last, then sets
// pendingAction empty.
void mergeWorkFiles(RunState& state, int64_t n, bool previousDatabaseLast);

// The userid list file is written by mergeRuns with the database it
// belongs to; this marks the list in memory as the file's content.
void writeUseridList(RunState& state);

// Position (1 to count) of key in an ascending table, 0 when absent.
int64_t findUseridIndex(const std::vector<UseridNumber>& table, UseridNumber key);

// Inserts u at its ascending place unless it is there already.
void addDistinctUserid(std::vector<UseridNumber>& table, UseridNumber u);

}  // namespace palimber
