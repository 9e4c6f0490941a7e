// Choosing the section and the database file before the main menu.
#pragma once

namespace palimber {

struct RunState;

// Settles sectionNumber, sectionText, databaseName and useridListName, and
// opens the database. Returns when it holds records or the user asked for
// creation (pendingAction "C").
void selectDatabase(RunState& state);

}  // namespace palimber
