// A database as the set of its files: captured (records and userid list)
// or imported (with its names and ids files too), and the checks that the
// files of an imported one belong together.
//
// A database is imported when it has a names file. Its userid numbers mean
// nothing without it, and its ids file holds one id per record, so every
// file is checked against the records before it is used: a set that does
// not fit is refused, never read on.
#pragma once

#include <string>
#include <vector>

#include "core/file_system.h"
#include "core/userid.h"
#include "db/database_files.h"
#include "db/imported_files.h"
#include "db/imported_id_hash.h"
#include "db/record_format.h"
#include "db/time_numbering.h"

namespace palimber {

enum class DatabaseKind {
  kEmpty,     // no records and no names file: either kind may grow from it
  kCaptured,  // made from captured message files
  kImported,  // made from mail archives
};

// An imported database read whole: its records, and for each the id and
// time the ids file gives, in record order; its authors.
struct ImportedDatabase {
  NamesFile names;
  std::vector<MessageRecord> records;
  std::vector<KnownMessage> ids;  // ids[k] belongs to records[k]
  // The highest userid of its records, its userid list and its names file.
  UseridNumber highestUserid = 0;
};

// Reads the database at `files` (its records from files.databasePath) and
// tells its kind; for an imported one, fills `out` once every file has
// been checked. False with the reason in `error`, which names the file,
// when the files do not belong together.
bool readDatabaseSet(FileSystem& fs, const DatabaseFiles& files, DatabaseKind* kind,
                     ImportedDatabase* out, std::string* error);

// An imported database as an import reads it: records and ids streamed
// side by side, never held whole, and kept of them what a rebuild needs.
struct ImportedBase {
  NamesFile names;
  std::string namesBytes;  // the names file as it stands
  uint64_t records = 0;
  using Kept = KeptRecord;
  // The records not marked removed, in number order.
  std::vector<Kept> kept;
  std::vector<UseridNumber> keptUserids;  // their userids, ascending, each once
  IdHashSet ids;                          // their ids
  std::vector<uint64_t> marked;           // positions of the records marked removed
  bool idsAsWritten = true;  // the ids file is as writing its lines makes it
  UseridNumber highestUserid = 0;  // as ImportedDatabase's
};

// readDatabaseSet's kinds, checks and refusals, word for word, filling
// `out` for an imported database; room is made in its id set for `more`
// ids.
bool readImportedBase(FileSystem& fs, const DatabaseFiles& files, size_t more, DatabaseKind* kind,
                      ImportedBase* out, std::string* error);

struct RunState;

// The same for the run's current database, for a dialogue's action; false
// with the refusal printed on the console ("**ERROR** FILE: reason.").
bool readCurrentSet(RunState& state, DatabaseKind* kind, ImportedDatabase* out);

// The names file of an imported database without its records, for a
// reader that shows names: checked on its own and against the userids of
// the database's userid list. kMissing for a captured database.
LoadStatus readNames(FileSystem& fs, const std::string& namesPath,
                     const std::vector<UseridNumber>& useridList, NamesFile* out, std::string* error);

// "imported from mail archives", "made from captured message files".
std::string kindText(DatabaseKind kind);

}  // namespace palimber
