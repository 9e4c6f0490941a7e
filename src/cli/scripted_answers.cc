/*
 * Passes the report code's warnings and finished error lines to printError, stripping an existing
 * "palimber: " so that the prefix appears once.
 */
#include "cli/scripted_answers.h"

#include "cli/command_output.h"

namespace palimber {

void ScriptedAnswers::warn(std::string_view line) { printError(line); }

void ScriptedAnswers::writeError(std::string_view text) {
  // A whole "palimber: ..." line already.
  std::string line(text);
  while (!line.empty() && line.back() == '\n') line.pop_back();
  if (line.rfind("palimber: ", 0) == 0) line.erase(0, 10);
  printError(line);
}

}  // namespace palimber
