#include "db/database.h"

#include "db/run_state.h"
#include "db/commit.h"
#include "console/fatal_error.h"
#include "db/file_names.h"

namespace palimber {

namespace {

bool isLeftoverName(const std::string& name, bool workFiles) {
  if (name.compare(0, kWorkFilePrefix.size(), kWorkFilePrefix) != 0) return false;
  const std::string rest = name.substr(kWorkFilePrefix.size());
  if (rest == "NDB" || rest == "NUI") return true;
  return workFiles && !rest.empty() && rest.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

void removeLeftoverTemporaries(FileSystem& fs, const std::string& dir, bool workFiles) {
  if (!workFiles) {
    // Two known names: no need to read the whole folder.
    for (const char* rest : {"NDB", "NUI"}) {
      const std::string name = dir + std::string(kWorkFilePrefix) + rest;
      if (fs.typeOf(name) != FileType::kRegular) continue;
      IoResult r = fs.remove(name);
      if (r.status != IoStatus::kNotFound) check(r);
    }
    return;
  }
  std::vector<std::string> names;
  if (!fs.listFiles(dir.empty() ? "." : dir, &names).ok()) return;
  for (const std::string& n : names) {
    if (!isLeftoverName(n, workFiles)) continue;
    IoResult r = fs.remove(dir + n);
    if (r.status != IoStatus::kNotFound) check(r);
  }
}

void openDatabase(RunState& state) {
  recoverCommit(state.fs(), commitRecordName(state.databaseName));
  // A rebuild killed before its commit left its new files unfinished; the
  // old database is whole and they are of no use.
  removeLeftoverTemporaries(state.fs(), directoryPart(state.databaseName), false);
  state.databaseFile = RecordFile::open(state.fs(), state.databaseName, OpenMode::kReadWrite);
  state.refreshDatabaseLength();
}

void closeDatabase(RunState& state) {
  if (!state.databaseFile) return;
  std::unique_ptr<RecordFile> f = std::move(state.databaseFile);
  f->close();
}

}  // namespace palimber
