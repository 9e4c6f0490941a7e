// The section question that follows a database name: whether the name's
// extension is the section, and the names derived from the answer. Both
// the start-up dialogue and a Merge into a new file ask it.
#pragma once

namespace palimber {

struct RunState;

// Asks whether the extension of databaseName is the section, and derives
// sectionText, sectionNumber and useridListName. databaseName must be
// usable (a "." in its file part).
void confirmSection(RunState& state);

}  // namespace palimber
