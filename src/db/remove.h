// The Remove action: records are marked as removed (userid 0) in place, a
// range of dates or of message numbers per request, and the database is
// packed once at the end if any request marked something.
#pragma once

namespace palimber {

struct RunState;

// Runs the request dialogue until the user answers N to "More removals?",
// marks records in the database file as it goes (each request's marks are
// flushed before the next question), packs when anything was marked, and
// sets pendingAction empty.
void removeRecords(RunState& state);

// Rebuilds the database without its marked records, with a new userid list.
void packDatabase(RunState& state);

}  // namespace palimber
