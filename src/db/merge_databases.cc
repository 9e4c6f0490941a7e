#include "db/merge_databases.h"

#include <climits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/run_state.h"
#include "console/print.h"
#include "console/prompt.h"
#include "core/file_system.h"
#include "core/text.h"
#include "db/confirm_section.h"
#include "db/database.h"
#include "db/file_names.h"
#include "db/database_set.h"
#include "db/imported_rebuild.h"
#include "db/merge_engine.h"

namespace palimber {
namespace {

void printMergeHelp(RunState& state) {
  Channel& c = state.console;
  const std::string& name = state.databaseName;
  print(c, {"If you answer Y, all the files you name will be merged into ", name, "."});
  print(c, {name, " will be altered, but the other files will remain unchanged."});
  print(c, {"If you answer N, you will be asked for an output filename. All the files"});
  print(c, {"that you specify will be merged into this new file, and none will be altered."});
  print(c, {"Press the Enter key when you have specified all the filenames."});
}

// "Merge into NAME?" until Y or N; true for Y.
bool askMergeIntoCurrent(RunState& state) {
  for (;;) {
    print(state.console, {"Merge into ", state.databaseName, "?  YNH: "}, LineEnd::kKeep);
    const std::string a = upperCase(promptText(state.console, ""));
    if (a == "Y") return true;
    if (a == "N") return false;
    if (a == "H") printMergeHelp(state);
  }
}

// A name the new database or its userid list may take: a plain file or
// none. A directory or a device there could never be replaced, and the
// replacement, once committed, would be retried at every start.
bool canReplace(RunState& state, const std::string& name) {
  const FileType t = state.fs().typeOf(name);
  return t == FileType::kNone || t == FileType::kRegular;
}

// The new output's name, kept as typed, and its section.
void askOutputDatabase(RunState& state) {
  for (;;) {
    std::string name = promptText(state.console, "Enter output filename: ");
    if (isUsableDatabaseName(name) && canReplace(state, name)) {
      state.databaseName = std::move(name);
      confirmSection(state);
      if (canReplace(state, state.useridListName) &&
          isSeparatePair(state.fs(), state.databaseName, state.useridListName))
        return;
    }
    print(state.console, {"Illegal database file name."});
  }
}

// What the output of a Merge is made of so far: captured databases are
// merged record by record as they stand; imported ones join their authors
// by address and their messages by id into the first imported one.
class MergeKinds {
 public:
  MergeKinds(RunState& state, MergeSession& session) : state_(state), session_(session) {}

  // The current database, first input of a Merge into it. False with the
  // refusal printed when its files do not belong together.
  bool addCurrent() {
    DatabaseKind kind;
    ImportedDatabase db;
    if (!readCurrentSet(state_, &kind, &db)) return false;
    session_.addInput({state_.databaseName, false});
    take(kind, state_.databaseName);
    if (kind == DatabaseKind::kImported) {
      const ImportClock clock = db.names.clock;
      rebuild_ = std::make_unique<ImportedRebuild>(std::move(db), clock);
    }
    return true;
  }

  // A named input. False with the refusal printed when it cannot join the
  // output.
  bool add(const std::string& name) {
    DatabaseKind kind;
    ImportedDatabase db;
    std::string error;
    // Read where its last committed set is, records and side files alike.
    const DatabaseFiles files = inputDatabaseFiles(state_.fs(), name);
    if (!readDatabaseSet(state_.fs(), files, &kind, &db, &error)) return refuse(error);
    const MergeInput input{files.databasePath.empty() ? std::string() : files.databasePath, false};
    if (kind != DatabaseKind::kEmpty && kind_ != DatabaseKind::kEmpty && kind != kind_)
      return refuse(name + " was " + kindText(kind), "and " + kindName_ + " was " + kindText(kind_) +
                    ": they do not merge");
    if (kind != DatabaseKind::kImported) {
      if (!input.name.empty()) session_.addInput(input);
      take(kind, name);
      return true;
    }
    if (!rebuild_) {
      // The first imported database is the base, its messages kept as
      // they stand; a database before it held none.
      session_.addInput(input);
      take(kind, name);
      const ImportClock clock = db.names.clock;
      rebuild_ = std::make_unique<ImportedRebuild>(std::move(db), clock);
      return true;
    }
    if (db.names.clock != rebuild_->clock())
      return refuse(name + " keeps " + clockText(db.names.clock),
                    "and " + kindName_ + " " + clockText(rebuild_->clock()) + ": they do not merge");
    offerMessages(db);
    return true;
  }

  // The merge, with its console lines.
  void run() {
    print(state_.console, {"Merging records to database ..."}, LineEnd::kKeep);
    if (!rebuild_) {
      session_.run();
      return;
    }
    int64_t leftOut = 0;
    rebuild_->number([&leftOut](std::string_view, uint64_t) { ++leftOut; });
    rebuild_->commit(state_, session_);
    if (leftOut > 0) print(state_.console, {leftOut, "messages left out: no free number for their time."});
  }

 private:
  static std::string clockText(ImportClock c) {
    return c == ImportClock::kUtc ? "UTC" : "the messages' own clock";
  }

  bool refuse(const std::string& why, const std::string& more = "") {
    print(state_.console, {"**ERROR** " + why + (more.empty() ? "." : "")});
    if (!more.empty()) print(state_.console, {more + "."});
    return false;
  }

  void take(DatabaseKind kind, const std::string& name) {
    if (kind == DatabaseKind::kEmpty || kind_ != DatabaseKind::kEmpty) return;
    kind_ = kind;
    kindName_ = name;
  }

  // The messages of another imported database, each under its author's
  // address; the name and the time of its latest message go with it.
  void offerMessages(const ImportedDatabase& db) {
    std::unordered_map<UseridNumber, size_t> named;
    for (size_t i = 0; i < db.names.authors.size(); ++i) named.emplace(db.names.authors[i].userid, i);
    struct Joined {
      uint32_t author;
      const Author* named;  // none for a userid without a names entry
      bool added;
    };
    std::unordered_map<UseridNumber, Joined> authorOf;
    int32_t last = 0;
    for (size_t k = 0; k < db.records.size(); ++k) {
      const MessageRecord& r = db.records[k];
      // What the merge engine would not write of it.
      if (r.userid == 0 || r.msgNumber == last) continue;
      last = r.msgNumber;
      auto [it, fresh] = authorOf.try_emplace(r.userid, Joined{0, nullptr, false});
      if (fresh) {
        const auto n = named.find(r.userid);
        it->second.named = n == named.end() ? nullptr : &db.names.authors[n->second];
        it->second.author = it->second.named ? rebuild_->author(it->second.named->address)
                                             : rebuild_->authorWithoutAddress();
      }
      if (rebuild_->offer({db.ids[k].id, db.ids[k].seconds, it->second.author, r.date, r.hourDay}))
        it->second.added = true;
    }
    // An author who brings a message brings the name of its latest one.
    for (const auto& [userid, j] : authorOf)
      if (j.added && j.named) rebuild_->nameAuthor(j.author, j.named->latest, j.named->name);
  }

  RunState& state_;
  MergeSession& session_;
  DatabaseKind kind_ = DatabaseKind::kEmpty;
  std::string kindName_;
  std::unique_ptr<ImportedRebuild> rebuild_;
};

// The current database's names, to go back to when a Merge into a new file
// is refused.
struct CurrentNames {
  explicit CurrentNames(const RunState& s)
      : databaseName(s.databaseName),
        sectionText(s.sectionText),
        useridListName(s.useridListName),
        sectionNumber(s.sectionNumber) {}
  void restore(RunState& s) const {
    s.databaseName = databaseName;
    s.sectionText = sectionText;
    s.useridListName = useridListName;
    s.sectionNumber = sectionNumber;
  }
  std::string databaseName, sectionText, useridListName;
  int16_t sectionNumber;
};

}  // namespace

void mergeDatabases(RunState& state) {
  const bool intoCurrent = askMergeIntoCurrent(state);
  const CurrentNames current(state);
  if (!intoCurrent) askOutputDatabase(state);
  state.pendingAction.clear();
  {
    // The output is opened now, each input as soon as it is named, so that
    // a failure stops the run at the answer that caused it.
    MergeSession session(state, kMaxMergeInputs);
    MergeKinds kinds(state, session);
    // The current database, read under its own name until the new one
    // replaces it.
    bool refused = intoCurrent && !kinds.addCurrent();
    for (size_t count = intoCurrent ? 1 : 0; !refused && count < kMaxMergeInputs; ++count) {
      std::string name = promptText(state.console, "Enter file name to merge: ");
      if (name.empty()) break;
      refused = !kinds.add(name);
    }
    if (!refused) {
      kinds.run();
      writeUseridList(state);
      return;
    }
  }
  // Refused: nothing was written, and the current database stays current.
  current.restore(state);
}

}  // namespace palimber
