// The records report: every record of the database as a row, for other
// engines (message number, ISO date, hour, weekday, userid text, address,
// name), in database order, written as it is read.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "authors/author_table.h"
#include "cli/report_authors.h"
#include "core/packed_date.h"
#include "db/run_state.h"

namespace palimber {

struct RecordsQuery {
  std::string format = "csv";  // "csv" (with a header row) or "jsonl"
  AuthorPrivacy privacy = AuthorPrivacy::kAddresses;
  // The records kept: dates from..to (0: no bound) and hours.
  PackedDate from = 0;
  PackedDate to = 0;
  std::optional<std::pair<int, int>> hours;
};

// The rows of the records of `state` that the query keeps, in database
// order, handed to `write` in blocks of some hundred kilobytes; a false
// from it stops them. The userid shown is the one `authors` stands it for
// (a mailmap's canonical one), with that author's address and name, which
// are empty on a captured database. Made on the run's workers when the
// database is held in memory. False when `write` stopped them.
bool recordRows(RunState& state, const ReportAuthors& authors, const RecordsQuery& query,
                const std::function<bool(std::string_view)>& write);

// The rows to `output` ("" for standard output), through a CommandOutput.
// Returns the exit status.
int writeRecords(RunState& state, const ReportAuthors& authors, const RecordsQuery& query,
                 const std::string& output);

}  // namespace palimber
