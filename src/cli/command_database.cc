#include "cli/command_database.h"

#include "cli/command_line.h"
#include "core/number_text.h"
#include "db/database.h"
#include "db/file_names.h"

namespace palimber {

bool nameDatabase(RunState& state, const std::string& argument, std::optional<int> section,
                  std::string* error) {
  if (!isUsableDatabaseName(argument)) {
    *error = argument + ": illegal database file name (it needs a \".\")";
    return false;
  }
  state.databaseName = upperCaseFileName(argument);
  if (section) {
    state.sectionNumber = static_cast<int16_t>(*section);
    state.sectionText = plainNumberText(*section);
  } else {
    // The extension is the section, as a "Y" to the dialogue's question.
    state.sectionText = extensionText(state.databaseName);
    const std::optional<int16_t> n = roundToInt16(numberValue(state.sectionText));
    // A negative section would put a minus sign into the userid list's name.
    if (!n || *n < 0) {
      *error = argument + ": the extension is no section number from 0 to " +
               std::to_string(kHighestSection) + "; give --section";
      return false;
    }
    state.sectionNumber = *n;
  }
  state.useridListName = useridListNameFor(state.databaseName, state.sectionText);
  if (!isSeparatePair(state.fs(), state.databaseName, state.useridListName)) {
    *error = argument + ": illegal database file name (it would be its own userid list)";
    return false;
  }
  return true;
}

}  // namespace palimber
