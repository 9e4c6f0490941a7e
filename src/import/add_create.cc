#include "import/add_create.h"

#include <algorithm>
#include <span>

#include "db/run_state.h"
#include "console/fatal_error.h"
#include "console/print.h"
#include "console/prompt.h"
#include "core/temp_files.h"
#include "core/text.h"
#include "db/buffered_file.h"
#include "db/database.h"
#include "db/database_set.h"
#include "db/file_names.h"
#include "db/merge_engine.h"
#include "import/capture_files.h"
#include "import/wildcard.h"
#include "import/work_file_sort.h"

namespace palimber {
namespace {

constexpr int64_t kWorkFileRecords = 1000;

struct Cutoff {
  bool applies = false;
  PackedDate date = 0;
};

Cutoff askCutoff(RunState& state) {
  state.refreshDatabaseLength();
  // An empty database has no last date; every file is taken.
  if (state.recordCount == 0) return {};
  state.databaseFile->read(state.recordCount, &state.currentRecord);
  const PackedDate last = state.currentRecord.date;
  const std::string lastText = dateText(last);
  int32_t cutoff = -1;
  while (cutoff < 0) {
    print(state.console,
          {"Last date in file is ", lastText.size() > 2 ? lastText.substr(2) : std::string(), ". "},
          LineEnd::kKeep);
    const std::string a = upperCase(promptText(state.console, "Add all messages on or after this date?  YN: "));
    if (a == "N") {
      cutoff = dateFromNumber(promptInt32(state.console, "Enter starting date for add  yymmdd: "));
    } else if (a == "Y") {
      cutoff = last;
    }
  }
  return {true, static_cast<PackedDate>(cutoff)};
}

// The work files of one Add or Create: the records in the order read, a
// thousand to a file, each file sorted as soon as it is complete.
class WorkFiles {
 public:
  explicit WorkFiles(RunState& state) : state_(state), sorter_(state.platform.random) {}

  // Completes the current work file, if any, and opens the next one emptied.
  void openNextWorkFile() {
    RunState& state = state_;
    if (state.workFileCount != 0 && state.workFile) sorter_.complete(std::move(state.workFile));
    ++state.workFileCount;
    // The journal comes before the first work file, so that no work file of
    // this run is ever unknown to a later start.
    if (!state.workJournal) state.workJournal = std::make_unique<WorkJournal>(state.fs());
    state.workFile = state.workJournal->createWorkFile(state.workFileCount, &state.workFileName);
    state.workFileNames.push_back(state.workFileName);
  }

  // Writes imported records, starting a new work file after each 1000: a
  // file is begun only when a record comes for it.
  void addImportedRecords(std::span<const MessageRecord> records) {
    RunState& state = state_;
    uint8_t bytes[kWorkFileRecords * kRecordSize];
    size_t i = 0;
    while (i < records.size()) {
      if (state.workFileRecordCount == kWorkFileRecords) {
        openNextWorkFile();
        state.workFileRecordCount = 0;
      }
      const size_t take =
          std::min(static_cast<size_t>(kWorkFileRecords - state.workFileRecordCount),
                   records.size() - i);
      for (size_t k = 0; k < take; ++k) encodeRecord(records[i + k], bytes + k * kRecordSize);
      state.workFile->bytes().write(
          static_cast<uint64_t>(state.workFileRecordCount) * kRecordSize, bytes,
          take * kRecordSize);
      state.workFileRecordCount += static_cast<int64_t>(take);
      i += take;
    }
  }

  // Completes the last work file; every one is sorted and closed after.
  void finish() {
    sorter_.complete(std::move(state_.workFile));
    sorter_.finish();
    state_.workFilesSorted = state_.workFileCount;
  }

 private:
  RunState& state_;
  WorkFileSorter sorter_;
};

// Captured messages join a database made from captured files only: an
// imported database numbers its messages by time and its authors by
// address. False with the refusal printed.
bool addsCapturedFiles(RunState& state) {
  DatabaseKind kind;
  ImportedDatabase db;
  if (!readCurrentSet(state, &kind, &db)) return false;
  if (kind != DatabaseKind::kImported) return true;
  print(state.console, {"**ERROR** " + state.databaseName + " was " + kindText(kind) + ";"});
  print(state.console, {"captured message files do not add to it."});
  return false;
}

}  // namespace

void runAddOrCreate(RunState& state) {
  const bool isAdd = state.currentAction == "A";
  // Nothing is written, not even a work file, where the database may not be
  // changed.
  requireWriteLock(state);
  if (isAdd && !addsCapturedFiles(state)) {
    state.pendingAction.clear();
    return;
  }
  state.workJournal.reset();
  state.workFileNames.clear();
  state.workFileCount = 0;
  state.workFileRecordCount = 0;
  state.workFilesSorted = 0;
  state.wildcardSpec = false;
  WorkFiles work(state);
  work.openNextWorkFile();

  const Cutoff cutoff = isAdd ? askCutoff(state) : Cutoff{};
  state.inputFileSpec = promptText(state.console, "Enter the input file specification: ");

  std::vector<std::string> files;
  if (hasWildcard(state.inputFileSpec)) {
    state.wildcardSpec = true;
    files = findMatchingFiles(state.fs(), state.inputFileSpec);
    if (files.empty()) print(state.console, {"**ERROR** Input file not found"});
  } else if (state.inputFileSpec.empty()) {
    print(state.console, {"**ERROR** Input file not found"});
  } else {
    files.push_back(state.inputFileSpec);
  }
  readCapturedFiles(state.fs(), files, state.sectionNumber, cutoff.applies, cutoff.date,
                    [&work](std::span<const MessageRecord> rs) { work.addImportedRecords(rs); });
  work.finish();
  sortWorkFiles(state);
  mergeWorkFiles(state, state.workFileCount, isAdd);
  // The merge removed the work files; the journal that named them goes.
  state.workJournal->finish();
  state.workJournal.reset();
}

}  // namespace palimber
