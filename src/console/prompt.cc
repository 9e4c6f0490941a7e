#include "console/prompt.h"

#include "app/run_state.h"
#include "console/fatal_error.h"
#include "console/print.h"

namespace palimber {

void printPromptText(RunState& state, std::string_view prompt) {
  state.console.raw(prompt);
}

std::string readAnswerLine(RunState& state) {
  Terminal& term = state.platform.terminal;
  state.console.flush();
  std::string line;
  if (term.readLine(state.console.currentLine(), &line) == ReadStatus::kEndOfInput)
    fatalError(ErrorKind::kInputPastEnd);
  if (line.size() > kMaxAnswerLength) line.resize(kMaxAnswerLength);
  if (!term.inputIsTerminal()) {
    term.write(line);
    term.write("\n");
  }
  state.console.setColumnToStart();
  return line;
}

void printRedo(RunState& state, bool overflow) {
  if (overflow) print(state.console, {state.lineBreak, "Overflow"}, LineEnd::kKeep);
  print(state.console, {state.lineBreak, "Redo from start", state.lineBreak}, LineEnd::kKeep);
}

std::string promptText(RunState& state, std::string_view prompt) {
  for (;;) {
    printPromptText(state, prompt);
    std::optional<std::string> a = parseTextAnswer(readAnswerLine(state));
    if (a) return *a;
    printRedo(state, false);
  }
}

int16_t promptInt16(RunState& state, std::string_view prompt) {
  return promptNumber<int16_t>(state, prompt, parseInt16Answer);
}

int32_t promptInt32(RunState& state, std::string_view prompt) {
  return promptNumber<int32_t>(state, prompt, parseInt32Answer);
}

UseridAnswer promptInt32Int16(RunState& state, std::string_view prompt) {
  return promptNumber<UseridAnswer>(state, prompt, parseInt32Int16Answer);
}

}  // namespace palimber
