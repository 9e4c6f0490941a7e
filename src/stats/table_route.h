// The dialogue's reports made through the report tables, on all cores, and
// printed as the dialogue prints them, where that gives the same lines:
// a database large enough to be scanned in pieces, all in memory (no read
// can fail half-way through the lines), and memory so plentiful that no
// memory check on the dialogue's own way could refuse.
#pragma once

#include <optional>

#include "stats/report_scan.h"
#include "stats/report_tables.h"

namespace palimber {

// Whether the tables can serve the dialogue's reports now: a database
// large enough to be scanned in pieces, all in memory, and memory (address
// space included) for every check the dialogue could make and for threads.
bool tablesServe(RunState& state);

// True when the report was printed, false when a memory check refused its
// tables (the refusal is printed, and the report ends as the dialogue's
// own refusals end it); nothing when the dialogue's own scan is to make it.
std::optional<bool> printFromTables(ReportContext& ctx, TableQuery q);

}  // namespace palimber
