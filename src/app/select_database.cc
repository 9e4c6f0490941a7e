#include "app/select_database.h"

#include "app/run_state.h"
#include "console/fatal_error.h"
#include "console/print.h"
#include "console/prompt.h"
#include "core/number_text.h"
#include "core/text.h"
#include "db/database.h"
#include "db/file_names.h"

namespace palimber {
namespace {

void askSectionForDefaultName(RunState& state) {
  state.sectionNumber = promptInt16(state, "Enter section number: ");
  state.sectionText = plainNumberText(state.sectionNumber);
  state.databaseName = "FORUM." + state.sectionText;
  state.useridListName = "FORUM" + state.sectionText + ".UID";
}

}  // namespace

void confirmSection(RunState& state) {
  state.sectionText = extensionText(state.databaseName);
  print(state.console,
        {"***** Is section number ", state.sectionText, " the correct section?  YN: "},
        LineEnd::kKeep);
  const std::string answer = upperCase(promptText(state, ""));
  if (answer == "Y") {
    std::optional<int16_t> n = roundToInt16(numberValue(state.sectionText));
    if (!n) fatalError(ErrorKind::kOverflow, "section " + state.sectionText);
    state.sectionNumber = *n;
  } else {
    state.sectionNumber = promptInt16(state, "Enter section number: ");
    state.sectionText = plainNumberText(state.sectionNumber);
  }
  state.useridListName = useridListNameFor(state.databaseName, state.sectionText);
}

void selectDatabase(RunState& state) {
  if (state.databaseName.empty()) {
    askSectionForDefaultName(state);
  } else if (isUsableDatabaseName(state.databaseName)) {
    confirmSection(state);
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
      answer = promptText(state, "Type C to create, or enter the database file name: ");
      if (upperCase(answer) == "C") {
        state.pendingAction = "C";
        return;
      }
      if (isUsableDatabaseName(answer)) break;
      print(state.console, {"Illegal database file name."});
    }
    closeDatabase(state);
    check(state.fs().remove(state.databaseName));
    state.databaseName = upperCaseFileName(answer);
    confirmSection(state);
  }
}

}  // namespace palimber
