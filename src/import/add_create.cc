#include "import/add_create.h"

#include "db/run_state.h"
#include "console/fatal_error.h"
#include "console/print.h"
#include "console/prompt.h"
#include "core/temp_files.h"
#include "core/text.h"
#include "db/buffered_file.h"
#include "db/database.h"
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

// The current work file is complete: sorted while it is still in memory,
// then written and closed.
void completeWorkFile(RunState& state) {
  sortWorkFile(*state.workFile, state.platform.random);
  state.workFilesSorted = state.workFileCount;
  state.workFile->close();
}

}  // namespace

void openNextWorkFile(RunState& state) {
  if (state.workFileCount != 0 && state.workFile) completeWorkFile(state);
  ++state.workFileCount;
  // The journal comes before the first work file, so that no work file of
  // this run is ever unknown to a later start.
  if (!state.workJournal) state.workJournal = std::make_unique<WorkJournal>(state.fs());
  state.workFile = state.workJournal->createWorkFile(state.workFileCount, &state.workFileName);
  state.workFileNames.push_back(state.workFileName);
}

void addImportedRecord(RunState& state, const MessageRecord& record) {
  if (++state.workFileRecordCount > kWorkFileRecords) {
    openNextWorkFile(state);
    state.workFileRecordCount = 1;
  }
  state.workFile->writeNext(record);
}

void runAddOrCreate(RunState& state) {
  const bool isAdd = state.currentAction == "A";
  // Nothing is written, not even a work file, where the database may not be
  // changed.
  requireWriteLock(state);
  state.workJournal.reset();
  state.workFileNames.clear();
  state.workFileCount = 0;
  state.workFileRecordCount = 0;
  state.workFilesSorted = 0;
  state.wildcardSpec = false;
  openNextWorkFile(state);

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
                    [&state](const MessageRecord& r) { addImportedRecord(state, r); });

  completeWorkFile(state);
  state.workFile.reset();
  sortWorkFiles(state);
  mergeWorkFiles(state, state.workFileCount, isAdd);
  // The merge removed the work files; the journal that named them goes.
  state.workJournal->finish();
  state.workJournal.reset();
}

}  // namespace palimber
