// The rebuild of an import: an imported database (or a new one) and the
// messages of archives offered to it in time order, in memory that holds
// no id text: the ids there and offered are kept as hashes, the database's
// records and ids are streamed from its files, and the new ids file is
// written as the database's ids file merged with the added messages' lines
// in number order.
//
// Numbers, ids and authors follow ImportedRebuild (imported_rebuild.h):
// a message's number is its second on the database's clock, or the next
// that keeps the time order; an id there already is not added again; a
// new author gets a userid above every one the database has, in the order
// of its first message added; its name is that of its latest message.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/packed_date.h"
#include "db/database_set.h"
#include "db/merge_engine.h"

namespace palimber {

struct RunState;
class WorkJournal;
class RecordFile;

class StreamedRebuild {
 public:
  // `base` as readImportedBase gave it (empty for a new database), its
  // files at `files`.
  StreamedRebuild(ImportedBase base, ImportClock clock, const DatabaseFiles& files);
  ~StreamedRebuild();
  StreamedRebuild(const StreamedRebuild&) = delete;
  StreamedRebuild& operator=(const StreamedRebuild&) = delete;

  // The author known by `address`; a new one when there is none yet.
  uint32_t author(std::string_view address);
  // As ImportedRebuild::nameAuthor.
  void nameAuthor(uint32_t author, int64_t instant, std::string_view name);

  // The messages in time order (seconds on the database's clock, then the
  // order of the offers). False when a message of that id is there already.
  bool offer(const IdHash& id);
  // After offer() was true, in the same order: the message's number, or
  // nullopt when none is left for it (it is not added, its id stays taken).
  std::optional<int32_t> number(int64_t seconds, uint32_t author);
  uint64_t addedCount() const { return added_; }

  // After the offers: true when the database is left as its files stand
  // (nothing added, nothing dropped, every file as this rebuild writes it).
  bool unchanged() const;

  // The new files: the added messages again, each with its id, in the order
  // number() gave them their numbers; then finish() merges them with the
  // database (an input of `session` already when it is one) and commits
  // the names and ids files with it.
  void startCommit(RunState& state, MergeSession& session);
  void add(int64_t seconds, PackedDate date, HourDay hourDay, uint32_t author, std::string_view id);
  void finish();

 private:
  struct AuthorEntry {
    std::string address;
    UseridNumber userid = 0;  // 0 until the author is given a number
    int64_t latest = INT64_MIN;
    std::string name;
    bool written = false;  // a record of it stays or is added
  };
  class IdsWriter;
  std::string namesText() const;

  ImportedBase base_;
  ImportClock clock_;
  DatabaseFiles files_;
  std::vector<AuthorEntry> authors_;
  std::unordered_map<std::string, uint32_t> byKey_;
  UseridNumber highest_;
  TimeNumbering numbering_;
  uint64_t added_ = 0;

  // While committing.
  MergeSession* session_ = nullptr;
  std::unique_ptr<TimeNumbering> again_;
  std::unique_ptr<WorkJournal> journal_;
  std::unique_ptr<RecordFile> work_;
  std::string workName_;
  std::unique_ptr<IdsWriter> ids_;
};

}  // namespace palimber
