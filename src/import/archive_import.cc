/*
 * Turns the messages of mbox files and CSV exports into numbered records and merges them into the
 * database, along with new names and ids files. importArchives first matches the stored ids
 * against the database, then reads all archives into candidates, numbers these in time order,
 * gives authors their userids and builds both side files in memory. Only then does it ask for the
 * write lock, write one work file and run the merge session that takes all three. Candidates carry
 * indexes into the id store and the author tables instead of text, so those tables only grow
 * during a run.
 */
#include "import/archive_import.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "archive/archive_reader.h"
#include "archive/byte_source.h"
#include "archive/parsed_time.h"
#include "console/fatal_error.h"
#include "db/database.h"
#include "db/file_names.h"
#include "db/merge_engine.h"
#include "db/work_journal.h"
#include "stats/report_scan.h"

namespace palimber {

// importArchives sets all of these counts to zero at the start, so a reason that never occurs is
// still listed. The year range and "no free number" are spelled out again where they are counted,
// and must match.
const char* const kSkipReasons[6] = {"no date",   "bad date",   "date outside 1970-2033",
                                     "no author", "malformed",  "no free number"};

uint64_t ImportSummary::skippedTotal() const {
  uint64_t n = 0;
  for (const auto& [reason, count] : skipped) n += count;
  return n;
}

namespace {

// Kept in 64 bits, so that kLargestNumber + 1 can serve as an upper bound without overflow.
constexpr int64_t kLargestNumber = INT32_MAX;

// A message to add, small enough to sort a million of: its id lives in
// the run's id store, its author in the author table.
struct Candidate {
  // Counted on the database's clock, which may be the message's own wall clock rather than UTC.
  int64_t seconds;
  uint64_t order;  // across all files, in reading order
  // Stays valid because IdSet never removes or reorders an id, even when its table grows.
  uint32_t idIndex;
  uint32_t author;
  PackedDate date;
  HourDay hourDay;
  // Stays 0, which no message has as its number, until the numbering pass.
  int32_t msgNumber = 0;
};

// The ids met so far, each once: those of the database and those of this
// run, kept end to end in one block and found through a table of hashes.
class IdSet {
 public:
  // Room for twice the expected ids, rounded up to a power of two: 65536 expected ids ask for
  // 132096 slots and get 262144.
  explicit IdSet(size_t expected) { grow(expected * 2 + 1024); }
  // Adds the id; false when it is there already.
  bool insert(std::string_view id) {
    // At most half the slots are ever used, so the probing below always meets an empty slot and
    // ends. With 262144 slots, the id after the first 131072 doubles the table.
    if (2 * (count_ + 1) > slots_.size()) grow(slots_.size() * 2);
    const uint64_t h = hashOf(id);
    for (size_t i = h & mask_;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.index == 0) {
        s.hash = h;
        s.index = static_cast<uint32_t>(starts_.size() + 1);
        starts_.push_back(text_.size());
        text_.append(id);
        ++count_;
        return true;
      }
      // The text is compared as well, so two different ids with the same hash are both kept.
      if (s.hash == h && equalAt(s.index - 1, id)) return false;
    }
  }
  size_t size() const { return starts_.size(); }
  // The view points into text_, so it must not be kept across a later insert.
  std::string_view idAt(size_t k) const { return viewAt(k); }

 private:
  struct Slot {
    uint64_t hash = 0;
    uint32_t index = 0;  // 1 + the id's position; 0: empty
  };
  static uint64_t hashOf(std::string_view s) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ull;
    // Folds higher bits into the low ones, which are all that the mask uses to pick a slot.
    return h ^ (h >> 29);
  }
  std::string_view viewAt(size_t k) const {
    // An id ends where the next one starts, and the last one at the end of the text.
    const size_t end = k + 1 < starts_.size() ? starts_[k + 1] : text_.size();
    return std::string_view(text_).substr(starts_[k], end - starts_[k]);
  }
  bool equalAt(size_t k, std::string_view id) const { return viewAt(k) == id; }
  // The size must be a power of two for mask_ to work as a remainder. Stored hashes are reused and
  // no texts compared, since the ids moved are already distinct.
  void grow(size_t n) {
    size_t size = 1;
    while (size < n) size *= 2;
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(size, Slot{});
    mask_ = size - 1;
    for (const Slot& s : old) {
      if (s.index == 0) continue;
      size_t i = s.hash & mask_;
      while (slots_[i].index != 0) i = (i + 1) & mask_;
      slots_[i] = s;
    }
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
  std::string text_;
  std::vector<size_t> starts_;
};

// A message of the database, with its time from the ids file or, lacking an entry there, its
// number in place of a time.
struct Existing {
  int32_t msgNumber;
  int64_t seconds;
};

// The message's moment on the database's clock: its own wall clock, or UTC.
archive::ParsedTime onClock(const archive::ParsedTime& t, ImportClock clock) {
  return clock == ImportClock::kUtc ? archive::toUtc(t) : t;
}

int64_t secondsOf(const archive::ParsedTime& t) {
  // A leap second shares the number of the second before it.
  return archive::daysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 +
         std::min(t.second, 59);
}

std::string readAll(FileSystem& fs, const std::string& name) {
  std::unique_ptr<File> f;
  // A file that cannot be opened reads as empty, so a missing one is merely compared as empty
  // text. Failures after the open end the run.
  if (!fs.open(name, OpenMode::kRead, &f).ok()) return {};
  uint64_t len = 0;
  check(f->length(&len));
  std::string bytes(static_cast<size_t>(len), '\0');
  size_t got = 0;
  check(f->readAt(0, bytes.data(), bytes.size(), &got));
  bytes.resize(got);
  check(f->close());
  return bytes;
}

void writeCommitFile(MergeSession& session, const std::string& role, const std::string& bytes) {
  std::unique_ptr<File> f = session.createCommitFile(role);
  check(f->writeAt(0, bytes.data(), bytes.size()));
  // Synced before the close, so the bytes are on disk before the session is run.
  check(f->sync());
  check(f->close());
}

}  // namespace

// Every outcome other than kDone comes with its reason in *error, and with counts in *summary only
// as far as the import got. File failures found by check do not return here.
ImportOutcome importArchives(RunState& state, const ImportRequest& request,
                             ImportSummary* summary, std::string* error) {
  FileSystem& fs = state.fs();
  *summary = {};
  for (const char* reason : kSkipReasons) summary->skipped[reason] = 0;
  const std::string namesName = namesFileNameFor(state.useridListName);
  const std::string idsName = idsFileNameFor(state.useridListName);

  NamesFile names;
  const LoadStatus namesStatus = loadNamesFile(fs, namesName, &names);
  if (namesStatus == LoadStatus::kDamaged) {
    *error = namesName + ": not a names file of this program";
    return ImportOutcome::kDamagedFiles;
  }
  // Imported databases have a names file beside them, so records without one came from elsewhere.
  if (namesStatus == LoadStatus::kMissing && state.recordCount > 0) {
    *error = state.databaseName +
             ": made from captured message files; import builds and extends databases of its own";
    return ImportOutcome::kCapturedDatabase;
  }
  // The first import fixes the clock, local unless asked otherwise. Later ones follow the names
  // file, and a request that states no clock fits either.
  if (namesStatus == LoadStatus::kMissing) names.clock = request.clock.value_or(ImportClock::kLocal);
  if (request.clock && *request.clock != names.clock) {
    *error = state.databaseName +
             (names.clock == ImportClock::kUtc ? " keeps UTC; import into it with --utc"
                                               : " keeps the messages' own clock; import into it without --utc");
    return ImportOutcome::kOtherClock;
  }
  std::vector<KnownMessage> known;
  // A missing ids file is accepted: known stays empty and each message of the database gets its
  // number as its time.
  if (loadIdsFile(fs, idsName, &known) == LoadStatus::kDamaged) {
    *error = idsName + ": not an ids file of this program";
    return ImportOutcome::kDamagedFiles;
  }

  // The database is the truth: ids of messages it no longer holds (Remove)
  // are dropped, and its messages without an id keep their number as time.
  std::vector<Existing> existing;
  {
    PeriodState period;
    size_t k = 0;
    std::vector<KnownMessage> kept;
    // Walks the database and the ids file side by side, which needs both in ascending number. With
    // ids for 5 and 9 and messages 5 and 7, message 5 keeps its id, 7 is entered with time 7, and
    // the id of 9 is dropped.
    scanRecords(state, 1, period, [&](const MessageRecord& r, PeriodState&) {
      while (k < known.size() && known[k].msgNumber < r.msgNumber) ++k;
      if (k < known.size() && known[k].msgNumber == r.msgNumber) {
        existing.push_back({r.msgNumber, known[k].seconds});
        kept.push_back(std::move(known[k]));
        ++k;
      } else {
        existing.push_back({r.msgNumber, r.msgNumber});
      }
      return true;
    });
    known = std::move(kept);
  }
  IdSet ids(known.size() + 65536);
  // These ids go in first, so a message already in the database is recognised when an archive
  // holds it again.
  for (const KnownMessage& m : known) ids.insert(m.id);

  // Authors met: the names file's, then new ones, each with the name of its
  // latest message (latest by time, the later in the files among equal).
  struct AuthorSeen {
    int64_t latest;
    uint64_t order;
    std::string name;
  };
  std::unordered_map<std::string, uint32_t> authorIndex;
  std::vector<std::string> authorKeys;
  std::vector<AuthorSeen> authorLatest;
  // The three author tables share one index, and its first positions are those of names.authors.
  // The filling of userOf below relies on this.
  for (const Author& a : names.authors) {
    authorIndex.emplace(a.address, static_cast<uint32_t>(authorKeys.size()));
    authorKeys.push_back(a.address);
    authorLatest.push_back({a.latest, 0, a.name});
  }

  // Every file read whole before anything is written: one that is no
  // archive ends the import with the database untouched.
  std::vector<Candidate> candidates;
  uint64_t order = 0;
  for (const std::string& file : request.files) {
    archive::OpenedSource src = archive::openByteSource(file);
    if (!src.source) {
      *error = archive::readResultText(src.result);
      return ImportOutcome::kNotAnArchive;
    }
    std::optional<archive::ArchiveFormat> forced;
    if (request.format == ImportFormat::kMbox) forced = archive::ArchiveFormat::kMbox;
    if (request.format == ImportFormat::kCsv) forced = archive::ArchiveFormat::kCsv;
    archive::OpenedArchive opened = archive::openArchive(*src.source, forced);
    if (!opened.result.ok()) {
      *error = archive::readResultText(opened.result);
      return ImportOutcome::kNotAnArchive;
    }
    // An ok result without a reader means that the file could be opened but its content was not
    // recognised.
    if (!opened.reader) {
      *error = file + ": neither an mbox file nor a CSV export with id, time and author";
      return ImportOutcome::kNotAnArchive;
    }
    archive::ArchiveMessage m;
    for (;;) {
      const archive::ReadStatus status = opened.reader->next(m);
      if (status == archive::ReadStatus::kEnd) break;
      if (status == archive::ReadStatus::kError) {
        *error = archive::readResultText(opened.reader->result());
        return ImportOutcome::kNotAnArchive;
      }
      // Counts every message met, also those not taken. When the import is done, read equals
      // skippedTotal() plus alreadyPresent plus added.
      ++summary->read;
      if (request.progress && summary->read % 65536 == 0) request.progress(summary->read);
      if (m.skip != archive::SkipReason::kNone) {
        ++summary->skipped[archive::skipReasonText(m.skip)];
        if (request.skipped) request.skipped(file + ": " + m.description);
        continue;
      }
      const archive::ParsedTime t = onClock(m.time, names.clock);
      // Tested after the change of clock, which can move a message over the limit: 00:30 on 1
      // January 1970 at one hour ahead of UTC falls in 1969 on a UTC database.
      if (t.year < 1970 || t.year > 2033) {
        ++summary->skipped["date outside 1970-2033"];
        if (request.skipped)
          request.skipped(file + ": " + archive::describeMessage(
                                            m, "date outside 1970-2033 " +
                                                   archive::quotedForDescription(m.dateText)));
        continue;
      }
      // Comes after the date checks, so a message skipped above does not claim its id, and a
      // usable copy met later can still be added.
      if (!ids.insert(m.id)) {
        ++summary->alreadyPresent;
        continue;
      }
      Candidate c;
      c.seconds = secondsOf(t);
      c.order = order++;
      // The insert just above put this id last, so nothing may be inserted between the two.
      c.idIndex = static_cast<uint32_t>(ids.size() - 1);
      // The next free index is offered, and used only for a new address; both vectors must then
      // grow by one to stay in step.
      auto [it, fresh] = authorIndex.try_emplace(m.author, static_cast<uint32_t>(authorKeys.size()));
      if (fresh) {
        authorKeys.push_back(m.author);
        authorLatest.push_back({c.seconds, c.order, m.name});
      } else {
        AuthorSeen& a = authorLatest[it->second];
        if (c.seconds >= a.latest) {
          a.latest = c.seconds;
          a.order = c.order;
          a.name = m.name;
        }
      }
      c.author = it->second;
      // The day takes the low five bits, the month the next four and the year the rest: 5 March
      // 2001 is 31 * 512 + 3 * 32 + 5 = 15973. Packed dates therefore compare in calendar order.
      c.date = static_cast<PackedDate>((t.year - 1970) * 512 + t.month * 32 + t.day);
      // The weekday sits in the low three bits: hour 14 with weekday 3 gives 115.
      c.hourDay = static_cast<HourDay>(t.hour * 8 + t.weekday);
      candidates.push_back(c);
    }
  }

  // Numbers in time order: at least the message's second, beyond every
  // message of an earlier or the same second, below every later one.
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    // Reading order settles equal times, so the numbering does not depend on how std::sort treats
    // equal elements.
    return a.seconds != b.seconds ? a.seconds < b.seconds : a.order < b.order;
  });
  std::sort(existing.begin(), existing.end(),
            [](const Existing& a, const Existing& b) { return a.msgNumber < b.msgNumber; });
  std::vector<Candidate> added;
  added.reserve(candidates.size());
  {
    size_t j = 0;
    int64_t last = 0;  // 0 is never a message's number
    for (Candidate& c : candidates) {
      // Passes the messages at or before this second. j never goes back, since the candidates come
      // in ascending time.
      while (j < existing.size() && existing[j].seconds <= c.seconds) {
        last = std::max<int64_t>(last, existing[j].msgNumber);
        ++j;
      }
      const int64_t below = j < existing.size() ? existing[j].msgNumber : kLargestNumber + 1;
      // Take existing messages 100 and 103, with times equal to their numbers, and three
      // candidates at second 100. The first gets 101, the second 102, and the third would need
      // 103, which is taken, so it is skipped.
      const int64_t n = std::max(c.seconds, last + 1);
      if (n >= below || n > kLargestNumber) {
        ++summary->skipped["no free number"];
        if (request.skipped)
          request.skipped("message with id " + std::string(ids.idAt(c.idIndex)) + ": no free number");
        continue;
      }
      c.msgNumber = static_cast<int32_t>(n);
      // Moves only when a number is given out, which keeps the added numbers strictly ascending.
      // The work file and the ids file both depend on that order.
      last = n;
      added.push_back(c);
    }
  }
  summary->added = added.size();

  // Authors: one userid each, for good. A name is that of the author's
  // latest message added (or known before).
  UseridNumber highest = 0;
  // New userids continue above the highest one in the names file, so gaps below it are not filled.
  for (const Author& a : names.authors) highest = std::max(highest, a.userid);
  // Maps an author's index to a position in names.authors; -1 marks an author who has no userid
  // yet.
  std::vector<int64_t> userOf(authorKeys.size(), -1);
  for (size_t i = 0; i < names.authors.size(); ++i) userOf[i] = static_cast<int64_t>(i);
  std::vector<MessageRecord> records;
  records.reserve(added.size());
  std::vector<bool> wrote(authorKeys.size(), false);
  for (const Candidate& c : added) {
    // A userid is given only when a message is really added, so an author whose messages all found
    // no free number gets none.
    if (userOf[c.author] < 0) {
      userOf[c.author] = static_cast<int64_t>(names.authors.size());
      names.authors.push_back({++highest, 0, authorKeys[c.author], std::string()});
    }
    wrote[c.author] = true;
    records.push_back({c.msgNumber, c.date, c.hourDay,
                       names.authors[static_cast<size_t>(userOf[c.author])].userid});
  }
  for (size_t k = 0; k < authorKeys.size(); ++k) {
    // Authors without a message added in this run keep their stored name and time.
    if (!wrote[k] || userOf[k] < 0) continue;
    Author& a = names.authors[static_cast<size_t>(userOf[k])];
    if (authorLatest[k].latest >= a.latest) {
      a.latest = authorLatest[k].latest;
      a.name = authorLatest[k].name;
    }
  }
  // The ids of the database's messages, those there before and those
  // added, in ascending number.
  std::string idsBytes = idsFileHeader();
  // Only an estimate to save reallocations; longer lines still fit.
  idsBytes.reserve(idsBytes.size() + (known.size() + added.size()) * 48);
  {
    size_t a = 0;
    // Merges two ascending lists. No number is in both, because numbering kept clear of every
    // existing message.
    for (const KnownMessage& k : known) {
      for (; a < added.size() && added[a].msgNumber < k.msgNumber; ++a)
        appendIdLine(idsBytes, added[a].msgNumber, added[a].seconds, ids.idAt(added[a].idIndex));
      appendIdLine(idsBytes, k.msgNumber, k.seconds, k.id);
    }
    for (; a < added.size(); ++a)
      appendIdLine(idsBytes, added[a].msgNumber, added[a].seconds, ids.idAt(added[a].idIndex));
  }
  // Encoded only now, after userids, names and times have reached their final values.
  const std::string namesBytes = encodeNamesFile(names);
  // Nothing new: the files stay as they are.
  if (added.empty() && state.recordCount > 0 && readAll(fs, namesName) == namesBytes &&
      readAll(fs, idsName) == idsBytes)
    return ImportOutcome::kDone;

  // Asked for this late so that an import with nothing to change does not need the lock.
  requireWriteLock(state);
  // Declared outside the blocks below, so that it outlives the merge session and can remove the
  // work file if a step fails.
  WorkJournal journal(fs);
  std::string workName;
  {
    // The block closes the work file before the merge reads it. The records are in ascending
    // number already, so they need no sorting.
    std::unique_ptr<RecordFile> work = journal.createWorkFile(1, &workName);
    for (const MessageRecord& r : records) work->writeNext(r);
    work->sync();
    work->close();
  }
  {
    MergeSession session(state, 2);
    // An empty database adds nothing to the merge, so the work file is then the only input.
    if (state.recordCount > 0) session.addInput({state.databaseName, false});
    session.addInput({workName, true});
    writeCommitFile(session, "NAMES", namesBytes);
    writeCommitFile(session, "IDS", idsBytes);
    session.run();
  }
  // Called rather than left to the destructor, which would ignore failures. A work file that is
  // already gone is passed over.
  journal.finish();
  return ImportOutcome::kDone;
}

}  // namespace palimber
