// The records report: every record of the database as a row, for other
// engines (message number, ISO date, hour, weekday, userid text, address,
// name), in database order, written as it is read.
#pragma once

#include <string>

#include "authors/author_table.h"
#include "cli/report_authors.h"
#include "db/run_state.h"

namespace palimber {

// Writes the records of `state` (restricted already, if asked) to `output`
// ("" for standard output) as "csv" or "jsonl". Returns the exit status.
int writeRecords(RunState& state, const ReportAuthors& authors, AuthorPrivacy privacy,
                 const std::string& format, const std::string& output);

}  // namespace palimber
