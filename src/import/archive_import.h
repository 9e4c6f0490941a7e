// Importing mail archives and CSV exports into a database, through the same
// merge and commit as Add.
//
// The messages become those of an imported database as its rebuild gives
// them (db/imported_rebuild.h): numbers from time, ids kept, one userid per
// author for good.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "db/run_state.h"
#include "db/imported_files.h"

namespace palimber {

enum class ImportFormat { kGuess, kMbox, kCsv };

struct ImportRequest {
  std::vector<std::string> files;  // "-" for standard input
  ImportFormat format = ImportFormat::kGuess;
  // The clock asked for: UTC, or the one each message's date was written
  // in; none asked keeps the database's (the messages' own for a new one).
  std::optional<ImportClock> clock;
  // Each skipped message, as a line for standard error.
  std::function<void(const std::string&)> skipped;
  // Now and then while reading: messages read so far.
  std::function<void(uint64_t)> progress;
};

struct ImportSummary {
  uint64_t read = 0, added = 0, alreadyPresent = 0;
  std::map<std::string, uint64_t> skipped;  // by reason
  uint64_t skippedTotal() const;
};

enum class ImportOutcome {
  kDone,
  kNotAnArchive,    // a file neither mbox nor CSV, or unreadable: `error` says which
  kOtherClock,      // the database keeps the other clock
  kCapturedDatabase,  // a database made from captured files
  kDamagedFiles,    // the files of the database do not belong together
};

// The six reasons, in the order the summary lists them.
extern const char* const kSkipReasons[6];

// Imports into the database of `state` (names set, its exclusive lock
// held, opened). Nothing is written unless every file could be read.
ImportOutcome importArchives(RunState& state, const ImportRequest& request,
                             ImportSummary* summary, std::string* error);

}  // namespace palimber
