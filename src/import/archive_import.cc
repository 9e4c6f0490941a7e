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

const char* const kSkipReasons[6] = {"no date",   "bad date",   "date outside 1970-2033",
                                     "no author", "malformed",  "no free number"};

uint64_t ImportSummary::skippedTotal() const {
  uint64_t n = 0;
  for (const auto& [reason, count] : skipped) n += count;
  return n;
}

namespace {

constexpr int64_t kLargestNumber = INT32_MAX;

struct Candidate {
  int64_t seconds;
  uint64_t order;  // across all files, in reading order
  PackedDate date;
  HourDay hourDay;
  std::string id;
  std::string author;
  std::string name;
  int32_t msgNumber = 0;
};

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
  check(f->sync());
  check(f->close());
}

}  // namespace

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
  if (namesStatus == LoadStatus::kMissing && state.recordCount > 0) {
    *error = state.databaseName +
             ": made from captured message files; import builds and extends databases of its own";
    return ImportOutcome::kCapturedDatabase;
  }
  if (namesStatus == LoadStatus::kMissing) names.clock = request.clock.value_or(ImportClock::kLocal);
  if (request.clock && *request.clock != names.clock) {
    *error = state.databaseName +
             (names.clock == ImportClock::kUtc ? " keeps UTC; import into it with --utc"
                                               : " keeps the messages' own clock; import into it without --utc");
    return ImportOutcome::kOtherClock;
  }
  std::vector<KnownMessage> known;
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
  std::unordered_set<std::string_view> seen;
  seen.reserve(known.size() * 2 + 1024);
  for (const KnownMessage& m : known) seen.insert(m.id);

  // Every file read whole before anything is written: one that is no
  // archive ends the import with the database untouched.
  std::vector<Candidate> candidates;
  std::unordered_set<std::string> runIds;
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
      ++summary->read;
      if (request.progress && summary->read % 65536 == 0) request.progress(summary->read);
      auto skip = [&](const char* reason, std::string_view why) {
        ++summary->skipped[reason];
        if (request.skipped) request.skipped(file + ": " + archive::describeMessage(m, why));
      };
      if (m.skip != archive::SkipReason::kNone) {
        ++summary->skipped[archive::skipReasonText(m.skip)];
        if (request.skipped) request.skipped(file + ": " + m.description);
        continue;
      }
      const archive::ParsedTime t = onClock(m.time, names.clock);
      if (t.year < 1970 || t.year > 2033) {
        skip("date outside 1970-2033", "date outside 1970-2033 " + archive::quotedForDescription(m.dateText));
        continue;
      }
      if (seen.count(m.id) != 0 || !runIds.insert(m.id).second) {
        ++summary->alreadyPresent;
        continue;
      }
      Candidate c;
      c.seconds = secondsOf(t);
      c.order = order++;
      c.date = static_cast<PackedDate>((t.year - 1970) * 512 + t.month * 32 + t.day);
      c.hourDay = static_cast<HourDay>(t.hour * 8 + t.weekday);
      c.id = std::move(m.id);
      c.author = std::move(m.author);
      c.name = std::move(m.name);
      candidates.push_back(std::move(c));
    }
  }

  // Numbers in time order: at least the message's second, beyond every
  // message of an earlier or the same second, below every later one.
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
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
      while (j < existing.size() && existing[j].seconds <= c.seconds) {
        last = std::max<int64_t>(last, existing[j].msgNumber);
        ++j;
      }
      const int64_t below = j < existing.size() ? existing[j].msgNumber : kLargestNumber + 1;
      const int64_t n = std::max(c.seconds, last + 1);
      if (n >= below || n > kLargestNumber) {
        ++summary->skipped["no free number"];
        if (request.skipped)
          request.skipped("message with id " + c.id + ": no free number");
        continue;
      }
      c.msgNumber = static_cast<int32_t>(n);
      last = n;
      added.push_back(std::move(c));
    }
  }
  summary->added = added.size();

  // Authors: one userid each, for good; the name of the latest message.
  std::unordered_map<std::string, size_t> byAddress;
  UseridNumber highest = 0;
  for (size_t i = 0; i < names.authors.size(); ++i) {
    byAddress.emplace(names.authors[i].address, i);
    highest = std::max(highest, names.authors[i].userid);
  }
  std::vector<MessageRecord> records;
  records.reserve(added.size());
  for (Candidate& c : added) {
    auto [it, fresh] = byAddress.emplace(c.author, names.authors.size());
    if (fresh) names.authors.push_back({++highest, c.seconds, c.author, c.name});
    Author& a = names.authors[it->second];
    if (c.seconds >= a.latest) {
      a.latest = c.seconds;
      a.name = c.name;
    }
    records.push_back({c.msgNumber, c.date, c.hourDay, a.userid});
  }
  std::vector<KnownMessage> ids;
  ids.reserve(known.size() + added.size());
  {
    size_t a = 0;
    for (KnownMessage& k : known) {
      while (a < added.size() && added[a].msgNumber < k.msgNumber) {
        ids.push_back({added[a].msgNumber, added[a].seconds, std::move(added[a].id)});
        ++a;
      }
      ids.push_back(std::move(k));
    }
    for (; a < added.size(); ++a) ids.push_back({added[a].msgNumber, added[a].seconds, std::move(added[a].id)});
  }
  const std::string namesBytes = encodeNamesFile(names);
  const std::string idsBytes = encodeIdsFile(ids);
  // Nothing new: the files stay as they are.
  if (added.empty() && state.recordCount > 0 && readAll(fs, namesName) == namesBytes &&
      readAll(fs, idsName) == idsBytes)
    return ImportOutcome::kDone;

  requireWriteLock(state);
  WorkJournal journal(fs);
  std::string workName;
  {
    std::unique_ptr<RecordFile> work = journal.createWorkFile(1, &workName);
    for (const MessageRecord& r : records) work->writeNext(r);
    work->sync();
    work->close();
  }
  {
    MergeSession session(state, 2);
    if (state.recordCount > 0) session.addInput({state.databaseName, false});
    session.addInput({workName, true});
    writeCommitFile(session, "NAMES", namesBytes);
    writeCommitFile(session, "IDS", idsBytes);
    session.run();
  }
  journal.finish();
  return ImportOutcome::kDone;
}

}  // namespace palimber
