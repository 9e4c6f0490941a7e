/*
 * Settles the section for a database name as both text and number, then builds the userid list
 * name from that text.
 */
#include "db/confirm_section.h"

#include "console/fatal_error.h"
#include "console/print.h"
#include "console/prompt.h"
#include "core/number_text.h"
#include "core/text.h"
#include "db/file_names.h"
#include "db/run_state.h"

namespace palimber {

void confirmSection(RunState& state) {
  state.sectionText = extensionText(state.databaseName);
  print(state.console,
        {"***** Is section number ", state.sectionText, " the correct section?  YN: "},
        LineEnd::kKeep);
  const std::string answer = upperCase(promptText(state.console, ""));
  // Either case of Y accepts the extension; any other answer leads to the number prompt.
  if (answer == "Y") {
    std::optional<int16_t> n = roundToInt16(numberValue(state.sectionText));
    // An extension too large for 16 bits, such as 40000, ends the run here.
    if (!n) fatalError(ErrorKind::kOverflow, "section " + state.sectionText);
    state.sectionNumber = *n;
  } else {
    state.sectionNumber = promptInt16(state.console, "Enter section number: ");
    state.sectionText = plainNumberText(state.sectionNumber);
  }
  state.useridListName = useridListNameFor(state.databaseName, state.sectionText);
}

}  // namespace palimber
