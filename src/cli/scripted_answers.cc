#include "cli/scripted_answers.h"

#include "cli/command_output.h"

namespace palimber {

void ScriptedAnswers::warn(std::string_view line) { printError(line); }

}  // namespace palimber
