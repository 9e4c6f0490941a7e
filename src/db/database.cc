#include "db/database.h"

#include "app/run_state.h"
#include "db/commit.h"
#include "db/file_names.h"

namespace palimber {

void openDatabase(RunState& state) {
  recoverCommit(state.fs(), commitRecordName(state.databaseName));
  state.databaseFile = RecordFile::open(state.fs(), state.databaseName, OpenMode::kReadWrite);
  state.refreshDatabaseLength();
}

void closeDatabase(RunState& state) {
  if (!state.databaseFile) return;
  std::unique_ptr<RecordFile> f = std::move(state.databaseFile);
  f->close();
}

}  // namespace palimber
