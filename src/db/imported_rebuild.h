// A rebuild of an imported database: its own messages kept as they are,
// messages added to it from archives or from other imported databases, and
// the names and ids files that go with the result, committed together.
//
// A message's number is its second since 1970 on the database's clock, so
// that numbers increase with time and the date searches work as on a
// captured database; messages of one second, and messages that fall among
// those already there, take the next numbers that keep that order, and one
// for which none is left is not added. A message whose id is there already
// is not added again, and the numbers of the messages there never change.
// An author is its address, compared without regard to case: one userid
// for good, and a new author gets a number above every userid the database
// has. Its name is that of its latest message in time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/packed_date.h"
#include "db/database_set.h"
#include "db/merge_engine.h"

namespace palimber {

struct RunState;
class IdSet;

class ImportedRebuild {
 public:
  // The database as it is: empty for a new one.
  ImportedRebuild(ImportedDatabase base, ImportClock clock);
  ~ImportedRebuild();
  ImportedRebuild(const ImportedRebuild&) = delete;
  ImportedRebuild& operator=(const ImportedRebuild&) = delete;

  ImportClock clock() const { return clock_; }

  // The author known by `address`; a new one when there is none yet.
  uint32_t author(std::string_view address);
  // An author of another database that has no names entry: one of its own.
  uint32_t authorWithoutAddress();

  struct Message {
    std::string_view id;
    int64_t seconds;  // on the database's clock
    uint32_t author;
    PackedDate date;
    HourDay hourDay;
    uint64_t tag = 0;  // the caller's, handed back for a message left out
  };
  // False when a message of that id is there already.
  bool offer(const Message& m);
  // The name an author's latest message gave, at that instant (seconds
  // since 1970 UTC): it names the author unless a later one does.
  void nameAuthor(uint32_t author, int64_t instant, std::string_view name);

  // Numbers for the messages offered, in time order; each for which none
  // is left goes to `noFreeNumber` with its id and tag and is not added.
  void number(const std::function<void(std::string_view id, uint64_t tag)>& noFreeNumber);
  size_t addedCount() const { return added_.size(); }

  // After number(): true when the result is the database as its files
  // stand (nothing added, nothing dropped), so nothing needs writing.
  bool unchanged(FileSystem& fs, const DatabaseFiles& files) const;

  // Writes the new messages into a work file, merges them with the inputs
  // the session has (the database itself, when it is one), and commits the
  // names and ids files with the new database.
  void commit(RunState& state, MergeSession& session);

 private:
  struct AuthorEntry {
    std::string address;
    UseridNumber userid = 0;  // 0 until the author is given a number
    int64_t latest = INT64_MIN;
    std::string name;
  };
  struct Candidate {
    int64_t seconds;
    uint64_t order;
    uint64_t tag;
    uint32_t idIndex;
    uint32_t author;
    PackedDate date;
    HourDay hourDay;
    int32_t msgNumber = 0;
  };
  // The result: the new messages' records, and the names and ids files of
  // the database they make with the records kept.
  void encode(std::vector<MessageRecord>* added, std::string* names, std::string* ids) const;

  ImportedDatabase base_;
  ImportClock clock_;
  std::unique_ptr<IdSet> ids_;
  std::vector<AuthorEntry> authors_;
  std::unordered_map<std::string, uint32_t> byKey_;
  std::unordered_map<UseridNumber, uint32_t> byUserid_;
  std::vector<Candidate> candidates_;
  std::vector<Candidate> added_;
  uint64_t order_ = 0;
};

}  // namespace palimber
