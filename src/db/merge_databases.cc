#include "db/merge_databases.h"

#include <string>
#include <vector>

#include "db/run_state.h"
#include "console/print.h"
#include "console/prompt.h"
#include "core/file_system.h"
#include "core/text.h"
#include "db/confirm_section.h"
#include "db/database.h"
#include "db/file_names.h"
#include "db/merge_engine.h"

namespace palimber {
namespace {

void printMergeHelp(RunState& state) {
  Channel& c = state.console;
  const std::string& name = state.databaseName;
  print(c, {"If you answer Y, all the files you name will be merged into ", name, "."});
  print(c, {name, " will be altered, but the other files will remain unchanged."});
  print(c, {"If you answer N, you will be asked for an output filename. All the files"});
  print(c, {"that you specify will be merged into this new file, and none will be altered."});
  print(c, {"Press the Enter key when you have specified all the filenames."});
}

// "Merge into NAME?" until Y or N; true for Y.
bool askMergeIntoCurrent(RunState& state) {
  for (;;) {
    print(state.console, {"Merge into ", state.databaseName, "?  YNH: "}, LineEnd::kKeep);
    const std::string a = upperCase(promptText(state.console, ""));
    if (a == "Y") return true;
    if (a == "N") return false;
    if (a == "H") printMergeHelp(state);
  }
}

// A name the new database or its userid list may take: a plain file or
// none. A directory or a device there could never be replaced, and the
// replacement, once committed, would be retried at every start.
bool canReplace(RunState& state, const std::string& name) {
  const FileType t = state.fs().typeOf(name);
  return t == FileType::kNone || t == FileType::kRegular;
}

// The new output's name, kept as typed, and its section.
void askOutputDatabase(RunState& state) {
  for (;;) {
    std::string name = promptText(state.console, "Enter output filename: ");
    if (isUsableDatabaseName(name) && canReplace(state, name)) {
      state.databaseName = std::move(name);
      confirmSection(state);
      if (canReplace(state, state.useridListName) &&
          isSeparatePair(state.fs(), state.databaseName, state.useridListName))
        return;
    }
    print(state.console, {"Illegal database file name."});
  }
}

}  // namespace

void mergeDatabases(RunState& state) {
  const bool intoCurrent = askMergeIntoCurrent(state);
  if (!intoCurrent) askOutputDatabase(state);
  // The output is opened now, each input as soon as it is named, so that a
  // failure stops the run at the answer that caused it.
  MergeSession session(state, kMaxMergeInputs);
  // The current database, read under its own name until the new one
  // replaces it.
  if (intoCurrent) session.addInput({state.databaseName, false});
  for (size_t count = intoCurrent ? 1 : 0; count < kMaxMergeInputs; ++count) {
    std::string name = promptText(state.console, "Enter file name to merge: ");
    if (name.empty()) break;
    session.addInput({std::move(name), false});
  }
  print(state.console, {"Merging records to database ..."}, LineEnd::kKeep);
  session.run();
  writeUseridList(state);
  state.pendingAction.clear();
}

}  // namespace palimber
