// Opening the current message database, under its lock.
#pragma once

#include <string>

#include "core/file_system.h"
#include "db/commit.h"
#include "db/database_files.h"

namespace palimber {

struct RunState;

// The database and its userid list where they really are: a symbolic link
// is followed, so that a rebuild replaces the file it points to and the
// link stays a link. The names and ids files are beside the real database,
// never reached through a link of their own.
DatabaseFiles resolveDatabaseFiles(FileSystem& fs, const std::string& databaseName,
                                   const std::string& useridListName);

// A database the user names as a Merge input, only read: its userid list
// from the extension as section, its names and ids files beside the real
// database, each read where its last committed set has it.
DatabaseFiles inputDatabaseFiles(FileSystem& fs, const std::string& name);

// The files of each role of a rebuild of that database.
CommitTargets commitTargetsOf(const DatabaseFiles& files);

// False when the database and its userid list would be one file (a
// database named FORUM12.UID for section 12, or two links to one file).
bool isSeparatePair(FileSystem& fs, const std::string& databaseName,
                    const std::string& useridListName);

// Takes the database's lock (exclusive for the dialogue, shared for
// read-only work, see RunState::lockKind) unless the run holds it already:
// another run holding it ends this one with "Database NAME is in use by
// another run."; in a folder where no lock file can be made the run goes
// on without one and may only read. Then finishes or drops what an
// interrupted rebuild left beside the database, and opens databaseName for
// reading (a missing file is created empty) and sets databaseLength and
// recordCount. A run that may not finish another's rebuild reads the set
// that rebuild committed, or the old set, whole (state.readFiles).
void openDatabase(RunState& state);

// Closes the database file if it is open; the lock stays.
void closeDatabase(RunState& state);

// Ends the run with "Permission denied" unless the run holds the database's
// exclusive lock: nothing is written without it.
void requireWriteLock(RunState& state);

// Removes the database's file (where a link leads; the link stays), and for
// an imported database its names and ids files with it, in one commit: its
// userid numbers mean nothing without them. The database is closed; the
// caller holds its exclusive lock.
void removeDatabaseFiles(RunState& state);

// Reopens the database for writing in place (Remove's marks).
void makeDatabaseWritable(RunState& state);

// Finishes or drops an interrupted rebuild of the database at those paths;
// the caller holds its exclusive lock.
void recoverDatabase(RunState& state, const DatabaseFiles& files);

}  // namespace palimber
