/*
 * Asks a question on the console until the answer parses. Each round prints the prompt, reads a
 * line through readAnswerLine, and either returns the parsed value or prints the refusal and
 * starts over. The number prompts share promptNumber and differ in the parser they pass.
 */
#include "console/prompt.h"

#include "console/fatal_error.h"
#include "console/print.h"

namespace palimber {

void printPromptText(TerminalChannel& console, std::string_view prompt) {
  console.raw(prompt);
}

std::string readAnswerLine(TerminalChannel& console) {
  Terminal& term = console.terminal();
  // Standard output that fails ends the run here rather than after the
  // answer was taken.
  console.flushTerminal();
  std::string line;
  if (term.readLine(console.currentLine(), &line) == ReadStatus::kEndOfInput)
    fatalError(ErrorKind::kInputPastEnd);
  if (line.size() > kMaxAnswerLength) line.resize(kMaxAnswerLength);
  // Piped input does not show by itself, so the answer, already cut, is written out. This bypasses
  // the channel, which the flush above has emptied; setColumnToStart then brings its column back
  // in step.
  if (!term.inputIsTerminal()) {
    check(term.write(line));
    check(term.write("\n"));
  }
  console.setColumnToStart();
  return line;
}

void printRedo(TerminalChannel& console, bool overflow) {
  // With the column at 1 after an answer, an overflow gives a blank line, "Overflow", "Redo from
  // start" and a fresh line for the next prompt.
  if (overflow) print(console, {kLineBreak, "Overflow"}, LineEnd::kKeep);
  print(console, {kLineBreak, "Redo from start", kLineBreak}, LineEnd::kKeep);
}

std::string promptText(TerminalChannel& console, std::string_view prompt) {
  for (;;) {
    printPromptText(console, prompt);
    std::optional<std::string> a = parseTextAnswer(readAnswerLine(console));
    if (a) return *a;
    printRedo(console, false);
  }
}

int16_t promptInt16(TerminalChannel& console, std::string_view prompt) {
  return promptNumber<int16_t>(console, prompt, parseInt16Answer);
}

int32_t promptInt32(TerminalChannel& console, std::string_view prompt) {
  return promptNumber<int32_t>(console, prompt, parseInt32Answer);
}

UseridAnswer promptInt32Int16(TerminalChannel& console, std::string_view prompt) {
  return promptNumber<UseridAnswer>(console, prompt, parseInt32Int16Answer);
}

}  // namespace palimber
