#include "import/archive_import.h"

#include <algorithm>
#include <vector>

#include "archive/archive_message.h"
#include "db/database.h"
#include "db/database_set.h"
#include "db/imported_rebuild.h"
#include "db/merge_engine.h"

namespace palimber {

ImportOutcome importBatch(RunState& state, const ImportRequest& request, ArchiveBatch& batch,
                          ImportSummary* summary, std::string* error) {
  FileSystem& fs = state.fs();
  DatabaseKind kind;
  ImportedDatabase base;
  if (!readDatabaseSet(fs, state.readFiles, &kind, &base, error)) return ImportOutcome::kDamagedFiles;
  if (kind == DatabaseKind::kCaptured) {
    *error = state.databaseName +
             ": made from captured message files; import builds and extends databases of its own";
    return ImportOutcome::kCapturedDatabase;
  }
  if (kind == DatabaseKind::kEmpty) base.names.clock = request.clock.value_or(ImportClock::kLocal);
  const ImportClock clock = base.names.clock;
  if (request.clock && *request.clock != clock) {
    *error = state.databaseName +
             (clock == ImportClock::kUtc ? " keeps UTC; import into it with --utc"
                                         : " keeps the messages' own clock; import into it without --utc");
    return ImportOutcome::kOtherClock;
  }
  const bool existing = kind == DatabaseKind::kImported && !base.records.empty();
  ImportedRebuild rebuild(std::move(base), clock);

  // Sorted for the clock the database was seen to keep before the lock; a
  // database made meanwhile may keep the other.
  batch.sortFor(clock);
  const int c = static_cast<int>(clock);
  constexpr uint32_t kNone = UINT32_MAX;
  std::vector<uint32_t> authorOf(batch.authors().size(), kNone);
  std::vector<bool> added(batch.authors().size(), false);
  const std::vector<ArchiveBatch::Message>& messages = batch.messages();
  for (size_t k = 0; k < messages.size(); ++k) {
    const ArchiveBatch::Message& m = messages[k];
    if (m.outside & (1 << c)) {
      ++summary->skipped["date outside 1970-2033"];
      if (request.skipped) {
        archive::ArchiveMessage shown;
        shown.ordinal = m.ordinal;
        shown.id = batch.idOf(m);
        request.skipped(batch.fileOf(m) + ": " +
                        archive::describeMessage(shown, "date outside 1970-2033 " +
                                                            archive::quotedForDescription(batch.dateTextOf(m))));
      }
      continue;
    }
    if (authorOf[m.author] == kNone) authorOf[m.author] = rebuild.author(batch.authors()[m.author].address);
    if (rebuild.offer({batch.idOf(m), m.seconds[c], authorOf[m.author], m.date[c], m.hourDay[c], k})) {
      added[m.author] = true;
    } else {
      ++summary->alreadyPresent;
    }
  }
  for (size_t a = 0; a < added.size(); ++a)
    if (added[a]) rebuild.nameAuthor(authorOf[a], batch.authors()[a].latest, batch.authors()[a].name);

  rebuild.number([&](std::string_view id, uint64_t tag) {
    ++summary->skipped["no free number"];
    if (request.skipped) {
      const ArchiveBatch::Message& m = messages[tag];
      archive::ArchiveMessage shown;
      shown.ordinal = m.ordinal;
      shown.id = id;
      request.skipped(batch.fileOf(m) + ": " + archive::describeMessage(shown, "no free number"));
    }
  });
  summary->added = rebuild.addedCount();
  // Nothing new: the files stay as they are.
  if (existing && rebuild.unchanged(fs, state.files)) return ImportOutcome::kDone;

  requireWriteLock(state);
  MergeSession session(state, 2);
  if (existing) session.addInput({state.databaseName, false});
  rebuild.commit(state, session);
  return ImportOutcome::kDone;
}

}  // namespace palimber
