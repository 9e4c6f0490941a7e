// Importing mail archives and CSV exports into a database, through the same
// merge and commit as Add.
//
// The archives are read first, without the database (import/archive_batch);
// then, under the database's lock, their messages become those of an
// imported database as its rebuild gives them (db/imported_rebuild.h):
// numbers from time, ids kept, one userid per author for good.
#pragma once

#include <string>

#include "db/run_state.h"
#include "import/archive_batch.h"

namespace palimber {

enum class ImportOutcome {
  kDone,
  kNotAnArchive,    // a file neither mbox nor CSV, or unreadable: `error` says which
  kOtherClock,      // the database keeps the other clock
  kCapturedDatabase,  // a database made from captured files
  kDamagedFiles,    // the files of the database do not belong together
};

// Adds the batch to the database of `state` (names set, its exclusive lock
// held, opened). The summary goes on from the batch's reading.
ImportOutcome importBatch(RunState& state, const ImportRequest& request, ArchiveBatch& batch,
                          ImportSummary* summary, std::string* error);

}  // namespace palimber
