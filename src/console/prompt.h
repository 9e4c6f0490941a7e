// Prompts: print the prompt text as it stands, read one answer line, parse
// it by its kind, and ask again until it parses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/answer_parse.h"
#include "console/channel.h"

namespace palimber {


inline constexpr size_t kMaxAnswerLength = 255;

// Prints a prompt text exactly, leaving the cursor behind it.
void printPromptText(TerminalChannel& console, std::string_view prompt);

// One raw answer line, cut at 255 characters and echoed when the input is
// not a terminal. End of input ends the run ("Input past end of file").
std::string readAnswerLine(TerminalChannel& console);

std::string promptText(TerminalChannel& console, std::string_view prompt);
int16_t promptInt16(TerminalChannel& console, std::string_view prompt);
int32_t promptInt32(TerminalChannel& console, std::string_view prompt);
UseridAnswer promptInt32Int16(TerminalChannel& console, std::string_view prompt);

// The same loop for any parser: prints "Overflow" and "Redo from start".
template <typename T, typename Parse>
T promptNumber(TerminalChannel& console, std::string_view prompt, Parse parse);

// Prints the refusal of an answer; `overflow` adds the "Overflow" line.
void printRedo(TerminalChannel& console, bool overflow);

template <typename T, typename Parse>
T promptNumber(TerminalChannel& console, std::string_view prompt, Parse parse) {
  for (;;) {
    std::string line;
    printPromptText(console, prompt);
    line = readAnswerLine(console);
    NumberAnswer<T> a = parse(line);
    if (a.status == NumberAnswerStatus::kOk) return a.value;
    printRedo(console, a.status == NumberAnswerStatus::kOverflow);
  }
}

}  // namespace palimber
