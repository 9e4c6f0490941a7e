/*
 * Asks for an action letter and runs the matching operation, over and over, until Quit. Two fields
 * of RunState carry the control: askAction stores the answer in pendingAction, and the loop copies
 * it to currentAction before acting on it. A pending C skips the question, which is how a create
 * request made before the menu gets through.
 */
#include "app/main_menu.h"

#include "db/run_state.h"
#include "console/fatal_error.h"
#include "console/print.h"
#include "console/prompt.h"
#include "console/report_channel.h"
#include "core/text.h"
#include "db/database.h"
#include "db/dump.h"
#include "db/merge_databases.h"
#include "db/remove.h"
#include "import/add_create.h"
#include "stats/statistics.h"

namespace palimber {
namespace {

void printHelp(RunState& state) {
  Channel& c = state.console;
  print(c, {state.lineBreak}, LineEnd::kKeep);
  print(c, {"Each section has its own database. The filename will be FORUM.[sec]"});
  print(c, {"unless you specify a different name. The file extension MUST be the"});
  print(c, {"section number."});
  print(c, {""});
  print(c, {"Enter A to add records to the database."});
  print(c, {"Enter C to create the database."});
  print(c, {"Enter D to create a formatted dump of the database."});
  print(c, {"Enter M to merge two or more databases."});
  print(c, {"Enter R to remove records from the database."});
  print(c, {"Enter S to create a statistical report."});
  print(c, {"Enter Q to quit the program and return to DOS."});
  print(c, {""});
}

// The menu answer C: the database is emptied at once, as asked.
void emptyDatabase(RunState& state) {
  // The files are closed before they are removed, and opened again so that the create step finds
  // an open database.
  closeDatabase(state);
  removeDatabaseFiles(state);
  openDatabase(state);
}

void askAction(RunState& state) {
  for (;;) {
    print(state.console, {""});
    const std::string a = upperCase(
        promptText(state.console, "Enter action: Add Create Dump Merge Remove Statistics Help Quit  ACDMRSHQ: "));
    if (a == "A" || a == "D" || a == "M" || a == "Q" || a == "R" || a == "S") {
      state.pendingAction = a;
      return;
    }
    if (a == "C") {
      state.pendingAction = "C";
      // Only a C typed here empties the database; one that was already pending goes to
      // runAddOrCreate without this step.
      emptyDatabase(state);
      return;
    }
    if (a == "H") {
      printHelp(state);
      continue;
    }
    print(state.console,
          {state.lineBreak, "Invalid response. Please specify A, C, D, M, R, S, Q, or H.",
           state.lineBreak});
  }
}

}  // namespace

void runMainLoop(RunState& state) {
  for (;;) {
    // After a Q from the menu, the thanks are printed first and this test ends the loop on the
    // next round.
    if (state.pendingAction == "Q") return;
    // The loop itself does not reset pendingAction: as long as it stays C, each round runs
    // runAddOrCreate without asking.
    if (state.pendingAction != "C") askAction(state);
    state.currentAction = state.pendingAction;
    // This refers to the copy, so an action that changes pendingAction does not disturb the
    // comparisons below.
    const std::string& a = state.currentAction;
    if (a == "A" || a == "C") {
      runAddOrCreate(state);
    } else if (a == "D") {
      dumpDatabase(state);
    } else if (a == "M") {
      mergeDatabases(state);
    } else if (a == "R") {
      removeRecords(state);
    } else if (a == "S") {
      const ReportChannelChoice choice = chooseReportChannel(state.console, state.sectionText);
      runStatistics(state, choice);
    } else if (a == "Q") {
      print(state.console, {""});
      print(state.console, {"Thank you for using PALIMBER!"});
    }
  }
}

}  // namespace palimber
