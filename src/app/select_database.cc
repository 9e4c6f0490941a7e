#include "app/select_database.h"

#include "db/run_state.h"
#include "console/fatal_error.h"
#include "console/print.h"
#include "console/prompt.h"
#include "core/number_text.h"
#include "core/text.h"
#include "db/confirm_section.h"
#include "db/database.h"
#include "db/file_names.h"

namespace palimber {
namespace {

void askSectionForDefaultName(RunState& state) {
  state.sectionNumber = promptInt16(state.console, "Enter section number: ");
  state.sectionText = plainNumberText(state.sectionNumber);
  state.databaseName = "FORUM." + state.sectionText;
  state.useridListName = "FORUM" + state.sectionText + ".UID";
}

// The database can never be its own userid list (a database FORUM12.UID
// for section 12): such a name is refused like one without a ".", and the
// selection goes on as without a name.
void refuseOnePairFile(RunState& state) {
  if (isSeparatePair(state.fs(), state.databaseName, state.useridListName)) return;
  print(state.console, {"Illegal database file name."});
  askSectionForDefaultName(state);
}

}  // namespace

void selectDatabase(RunState& state) {
  if (state.databaseName.empty()) {
    askSectionForDefaultName(state);
  } else if (isUsableDatabaseName(state.databaseName)) {
    confirmSection(state);
    refuseOnePairFile(state);
  } else {
    print(state.console, {"Illegal database file name."});
    state.databaseName.clear();
    askSectionForDefaultName(state);
  }

  for (;;) {
    openDatabase(state);
    if (state.databaseLength != 0) return;
    print(state.console, {"Database file ", state.databaseName, " not found."});
    std::string answer;
    for (;;) {
      answer = promptText(state.console, "Type C to create, or enter the database file name: ");
      if (upperCase(answer) == "C") {
        state.pendingAction = "C";
        return;
      }
      if (isUsableDatabaseName(answer)) break;
      print(state.console, {"Illegal database file name."});
    }
    closeDatabase(state);
    // The empty file the opening made or found goes, with the names and ids
    // of an imported database that had no message left; a link is left
    // alone.
    if (state.fs().entryTypeOf(state.databaseName) == FileType::kRegular) removeDatabaseFiles(state);
    state.databaseName = upperCaseFileName(answer);
    confirmSection(state);
    refuseOnePairFile(state);
  }
}

}  // namespace palimber
