// The one program-wide state record. Every action is a function on it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/channel.h"
#include "core/file_system.h"
#include "core/packed_date.h"
#include "core/platform.h"
#include "core/userid.h"
#include "core/worker_pool.h"
#include "db/database_files.h"
#include "db/record_file.h"
#include "db/record_format.h"
#include "db/work_journal.h"

namespace palimber {

// A userid the reports count as the listed one at `position` (from 1).
struct UseridAlias {
  UseridNumber userid;
  int32_t position;
};

struct RunState {
  explicit RunState(Platform& p);

  Platform& platform;
  FileSystem& fs() { return platform.fs; }

  // The console: prompts, answers and messages.
  TerminalChannel console;

  int16_t sectionNumber = 0;
  std::string sectionText;
  std::string databaseName;
  std::string useridListName;

  std::unique_ptr<RecordFile> databaseFile;
  bool databaseWritable = false;
  int64_t databaseLength = 0;

  // Where the database and its userid list really are (links followed):
  // their lock, the record of a rebuild and its new files live there.
  std::string databasePath;
  std::string useridListPath;
  // All files of the database where they really are (the names and ids
  // files beside the real database), and where this run reads them: the
  // same, but for a reader that finds another run's commit unfinished and
  // may not finish it, which reads the last committed set where it lies.
  DatabaseFiles files;
  DatabaseFiles readFiles;
  // The lock of the database at lockedPath; none in a folder where no lock
  // file can be made. Exclusive for the dialogue: it may change the
  // database at any answer.
  LockKind lockKind = LockKind::kExclusive;
  std::unique_ptr<FileLock> databaseLock;
  std::string lockedPath;
  bool writeLocked = false;
  // The dialogue creates a missing database or userid list empty; a
  // command that only reads leaves the folder as it is.
  bool createMissingFiles = true;
  // The tables of a report are made on all cores, in pieces of at least
  // this many records (the tests make them small).
  int64_t recordsPerScanPiece = int64_t{1} << 17;
  // A thread done with its piece splits another's when this many records
  // are left to it at least; 0: as many as are worth new tables (the tests
  // make it small).
  int64_t leastSplitRecords = 0;
  // Threads kept for the run's scans; without them, each scan makes its own.
  WorkerPool* workers = nullptr;
  // A run that ends after one report: each piece of a scan lets go of the
  // mapped pages it went through, side by side, instead of one thread
  // unmapping them all at the end.
  bool releaseScannedPages = false;
  int64_t recordCount = 0;

  // Empty, or the letter of the action to perform next.
  std::string pendingAction;
  std::string currentAction;

  const std::string lineBreak = "\r\n";
  std::array<std::string, 7> dayNames;
  std::array<int32_t, 24> powersOfTwo{};

  MessageRecord currentRecord;

  // Add and Create.
  std::string inputFileSpec;
  bool wildcardSpec = false;
  int64_t workFileCount = 0;
  int64_t workFileRecordCount = 0;
  // Work files 1 to workFilesSorted are sorted already: each is sorted as
  // it is completed, while the next ones are still read.
  int64_t workFilesSorted = 0;
  std::string workFileName;
  std::unique_ptr<RecordFile> workFile;
  std::vector<std::string> workFileNames;  // work file k at k - 1
  std::unique_ptr<WorkJournal> workJournal;

  int64_t mergeInputTotal = 0;

  // Distinct userids of the database, ascending; its size is the count.
  std::vector<UseridNumber> useridList;
  bool useridListCurrent = false;
  // Userids that the report command counts as others of the list (one
  // person's several addresses), ascending; none in the dialogue.
  std::vector<UseridAlias> useridAliases;

  // The database held in memory: the file mapped where it can be,
  // otherwise a copy of its records.
  std::vector<MessageRecord> memoryRecords;
  std::unique_ptr<MappedFile> databaseMapping;
  bool databaseInMemory = false;

  int64_t memoryRecordCount() const {
    return databaseMapping ? static_cast<int64_t>(databaseMapping->size() / kRecordSize)
                           : static_cast<int64_t>(memoryRecords.size());
  }
  // Record `index` + 1 of the database held in memory.
  MessageRecord memoryRecord(int64_t index) const {
    return databaseMapping
               ? decodeRecord(databaseMapping->data() + static_cast<size_t>(index) * kRecordSize)
               : memoryRecords[static_cast<size_t>(index)];
  }
  // Gives up the database held in memory.
  void releaseMemoryCopy() {
    memoryRecords.clear();
    memoryRecords.shrink_to_fit();
    databaseMapping.reset();
    databaseInMemory = false;
  }

  int64_t periodDays = 0;
  int64_t daysWithMessages = 0;
  PackedDate firstDate = 0;
  PackedDate lastDate = 0;

  int64_t useridCount() const { return static_cast<int64_t>(useridList.size()); }

  // Sets databaseLength and recordCount from the open database.
  void refreshDatabaseLength();
};

// Lends the run's scans `workers` while it lives (none: the run keeps
// what it has).
class LentWorkers {
 public:
  LentWorkers(RunState& state, WorkerPool* workers) : state_(state), before_(state.workers) {
    if (workers != nullptr) state.workers = workers;
  }
  ~LentWorkers() { state_.workers = before_; }
  LentWorkers(const LentWorkers&) = delete;
  LentWorkers& operator=(const LentWorkers&) = delete;

 private:
  RunState& state_;
  WorkerPool* before_;
};

}  // namespace palimber
