#include "app/program.h"

#include <exception>
#include <new>

#include "app/main_menu.h"
#include "db/run_state.h"
#include "app/select_database.h"
#include "console/fatal_error.h"
#include "console/print.h"
#include "core/temp_files.h"
#include "db/database.h"
#include "db/file_names.h"
#include "db/work_journal.h"

namespace palimber {
namespace {

std::string commandLineText(const std::vector<std::string>& args) {
  std::string text;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) text += ' ';
    text += args[i];
  }
  const size_t start = text.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : text.substr(start);
}

// Closes every file the run holds; their own failures no longer matter.
void closeEverything(RunState& state) {
  try {
    // Marks written by Remove stay, as a plain close would keep them.
    if (state.databaseFile) state.databaseFile->flush();
  } catch (const FatalError&) {
  }
  state.databaseFile.reset();
  state.workFile.reset();
}

// The message on the console; false when standard output cannot take it
// (it may be what failed).
bool showOnConsole(RunState& state, const std::string& line) {
  try {
    Channel& c = state.console;
    print(c, {state.lineBreak}, LineEnd::kKeep);
    print(c, {line});
    state.console.flushTerminal();
    return true;
  } catch (const FatalError&) {
    return false;
  }
}

int reportFatal(RunState& state, const FatalError& e) {
  temp_files::removeAllNow();
  const std::string line = fatalErrorLine(e);
  const bool shown = showOnConsole(state, line);
  closeEverything(state);
  Terminal& t = state.platform.terminal;
  if (!shown) {
    // Nobody sees the screen's key prompt either.
    t.writeError("palimber: " + line + "\n");
    return 1;
  }
  try {
    Channel& c = state.console;
    if (t.inputIsTerminal() && t.outputIsTerminal()) {
      print(c, {""});
      print(c, {"Hit any key to return to system"});
      state.console.flushTerminal();
      t.waitForKey();
      print(c, {""});
    }
    state.console.flushTerminal();
  } catch (const FatalError&) {
    // The message itself was shown; the status says the rest.
  }
  return 1;
}

}  // namespace

int runProgram(Platform& platform, const std::vector<std::string>& args) {
  RunState state(platform);
  try {
    print(state.console, {std::string("PALIMBER Version ") + kVersionText});
    const std::string name = commandLineText(args);
    if (!name.empty()) state.databaseName = upperCaseFileName(name);
    state.pendingAction.clear();
    // Work files of runs that died would only be in the way; those of live
    // runs and everybody else's files stay.
    Terminal& terminal = state.platform.terminal;
    removeAbandonedWorkFiles(state.fs(),
                             [&terminal](const std::string& line) { terminal.warn(line); });
    selectDatabase(state);
    runMainLoop(state);
    // What the run wrote into the database reaches the disk, or the run
    // fails visibly; so does what it wrote to standard output.
    closeDatabase(state);
    state.console.flushTerminal();
  } catch (const FatalError& e) {
    return reportFatal(state, e);
  } catch (const std::bad_alloc&) {
    return reportFatal(state, FatalError{ErrorKind::kOutOfMemory, ""});
  } catch (const std::exception& e) {
    return reportFatal(state, FatalError{ErrorKind::kUnprintable, e.what()});
  }
  return 0;
}

}  // namespace palimber
