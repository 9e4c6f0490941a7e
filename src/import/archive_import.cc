/*
 * Brings a batch into the current database in two passes over the same sorted messages. The first
 * offers the ids, asks for numbers and settles the authors, leaving its verdict in each message's
 * mark; the second hands the messages marked as added to the rebuild. The checks of kind and clock
 * come before both, and the write lock is required only between them, so a batch with nothing new
 * for an existing database returns before any commit is started.
 */
#include "import/archive_import.h"

#include <vector>

#include "archive/archive_message.h"
#include "core/civil_date.h"
#include "db/database.h"
#include "db/database_set.h"
#include "db/imported_streamed_rebuild.h"
#include "db/merge_engine.h"

namespace palimber {

namespace {

constexpr const char* kOutside = "date outside 1970-2033";

// Between the passes over the batch: what the first made of a message.
enum Mark : uint8_t { kSkipped = 1, kAdded = 2 };

// The division rounds down, also before 1970: second -1 falls on day -1, where plain division
// would give day 0. The date packs as years since 1970, month and day, so 2 March 1971 is 512 + 96
// + 2 = 610.
PackedDate dateOf(int64_t seconds) {
  const CivilDate d = civilFromDays(seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400);
  return static_cast<PackedDate>((d.year - 1970) * 512 + d.month * 32 + d.day);
}

// The hour times 8 leaves the low three bits to the weekday: hour 13 with weekday number 4 gives
// 108.
HourDay hourDayOf(int64_t seconds) {
  const int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  const int64_t inDay = seconds - days * 86400;
  return static_cast<HourDay>(inDay / 3600 * 8 + weekdayOfDays(days));
}

// The batch keeps no ArchiveMessage, so one with only the ordinal and the id set is made for the
// text.
std::string described(const ArchiveBatch& batch, const ArchiveBatch::Message& m, std::string_view id,
                      const std::string& what) {
  archive::ArchiveMessage shown;
  shown.ordinal = batch.ordinalOf(m);
  shown.id = id;
  return batch.fileOf(m) + ": " + archive::describeMessage(shown, what);
}

}  // namespace

ImportOutcome importBatch(RunState& state, const ImportRequest& request, ArchiveBatch& batch,
                          ImportSummary* summary, std::string* error) {
  FileSystem& fs = state.fs();
  DatabaseKind kind;
  ImportedBase base;
  if (!readImportedBase(fs, state.readFiles, static_cast<size_t>(batch.size()), &kind, &base, error))
    return ImportOutcome::kDamagedFiles;
  if (kind == DatabaseKind::kCaptured) {
    *error = state.databaseName +
             ": made from captured message files; import builds and extends databases of its own";
    return ImportOutcome::kCapturedDatabase;
  }
  // A new database takes the clock asked for, or else the messages' own; one that has a clock
  // keeps it, and a request for the other is refused below.
  if (kind == DatabaseKind::kEmpty) base.names.clock = request.clock.value_or(ImportClock::kLocal);
  const ImportClock clock = base.names.clock;
  if (request.clock && *request.clock != clock) {
    *error = state.databaseName +
             (clock == ImportClock::kUtc ? " keeps UTC; import into it with --utc"
                                         : " keeps the messages' own clock; import into it without --utc");
    return ImportOutcome::kOtherClock;
  }
  // Worked out before base is moved from. An imported database without records counts as new, so
  // its files are written even when nothing is added.
  const bool existing = kind == DatabaseKind::kImported && base.records > 0;
  StreamedRebuild rebuild(std::move(base), clock, state.readFiles);

  // Sorted for the clock the database was seen to keep before the lock; a
  // database made meanwhile may keep the other.
  batch.sortFor(clock);
  constexpr uint32_t kNone = UINT32_MAX;
  // From the batch's author index to the rebuild's, filled at the first message in range on this
  // clock; an author with no such message is never passed to the rebuild.
  std::vector<uint32_t> authorOf(batch.authors().size(), kNone);
  std::vector<bool> added(batch.authors().size(), false);
  std::vector<std::string> noNumber;
  // The first pass: ids, numbers and authors; the second writes the new
  // files, when there is anything to write.
  {
    MessageBlocks::Cursor cursor(batch.messages());
    ArchiveBatch::Message* m;
    std::string_view id;
    while (cursor.next(&m, &id)) {
      // Set first, so that each early continue below leaves the message out of the second pass.
      m->mark = kSkipped;
      if (m->outside & (1 << static_cast<int>(clock))) {
        ++summary->skipped[kOutside];
        if (request.skipped)
          request.skipped(described(batch, *m, id,
                                    std::string(kOutside) + " " +
                                        archive::quotedForDescription(batch.dateTextOf(*m))));
        continue;
      }
      if (authorOf[m->author] == kNone) authorOf[m->author] = rebuild.author(batch.authors()[m->author].address);
      // Offered before a number is asked for, so that a message already present uses none up.
      if (!rebuild.offer(idHash(id))) {
        ++summary->alreadyPresent;
        continue;
      }
      // An author whose message is new brings its name, numbered or not.
      added[m->author] = true;
      if (!rebuild.number(m->seconds(clock), authorOf[m->author])) {
        ++summary->skipped["no free number"];
        // Listed after every other, as numbers are given once all is offered.
        if (request.skipped) noNumber.push_back(described(batch, *m, id, "no free number"));
        continue;
      }
      m->mark = kAdded;
    }
  }
  // Lines are gathered only when request.skipped is set, so the call needs no test of its own.
  for (const std::string& line : noNumber) request.skipped(line);
  // An author marked in added has its entry in authorOf. The instant and name come from all the
  // messages the batch kept, not just the ones added.
  for (size_t a = 0; a < added.size(); ++a)
    if (added[a]) rebuild.nameAuthor(authorOf[a], batch.authors()[a].latest, batch.authors()[a].name);
  summary->added = rebuild.addedCount();
  // Nothing new: the files stay as they are.
  if (existing && rebuild.unchanged()) {
    batch.finish();
    return ImportOutcome::kDone;
  }

  requireWriteLock(state);
  MergeSession session(state, 2);
  if (existing) session.addInput({state.databaseName, false});
  rebuild.startCommit(state, session);
  {
    MessageBlocks::Cursor cursor(batch.messages());
    ArchiveBatch::Message* m;
    std::string_view id;
    // add() is given no number, so the messages come in the same order as in the first pass, less
    // those not marked as added.
    while (cursor.next(&m, &id)) {
      if (m->mark != kAdded) continue;
      const int64_t s = m->seconds(clock);
      rebuild.add(s, dateOf(s), hourDayOf(s), authorOf[m->author], id);
    }
  }
  // The second pass has read the last id by now, so the batch's work files can go.
  batch.finish();
  rebuild.finish();
  return ImportOutcome::kDone;
}

}  // namespace palimber
