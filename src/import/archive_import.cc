#include "import/archive_import.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "archive/archive_reader.h"
#include "archive/byte_source.h"
#include "archive/parsed_time.h"
#include "console/fatal_error.h"
#include "db/database.h"
#include "db/database_set.h"
#include "db/imported_rebuild.h"
#include "db/merge_engine.h"

namespace palimber {

const char* const kSkipReasons[6] = {"no date",   "bad date",   "date outside 1970-2033",
                                     "no author", "malformed",  "no free number"};

uint64_t ImportSummary::skippedTotal() const {
  uint64_t n = 0;
  for (const auto& [reason, count] : skipped) n += count;
  return n;
}

namespace {

// The message's moment on the database's clock: its own wall clock, or UTC.
archive::ParsedTime onClock(const archive::ParsedTime& t, ImportClock clock) {
  return clock == ImportClock::kUtc ? archive::toUtc(t) : t;
}

int64_t secondsOf(const archive::ParsedTime& t) {
  // A leap second shares the number of the second before it.
  return archive::daysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 +
         std::min(t.second, 59);
}

}  // namespace

ImportOutcome importArchives(RunState& state, const ImportRequest& request,
                             ImportSummary* summary, std::string* error) {
  FileSystem& fs = state.fs();
  *summary = {};
  for (const char* reason : kSkipReasons) summary->skipped[reason] = 0;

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

  // Every file read whole before anything is written: one that is no
  // archive ends the import with the database untouched.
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
      if (m.skip != archive::SkipReason::kNone) {
        ++summary->skipped[archive::skipReasonText(m.skip)];
        if (request.skipped) request.skipped(file + ": " + m.description);
        continue;
      }
      const archive::ParsedTime t = onClock(m.time, clock);
      if (t.year < 1970 || t.year > 2033) {
        ++summary->skipped["date outside 1970-2033"];
        if (request.skipped)
          request.skipped(file + ": " + archive::describeMessage(
                                            m, "date outside 1970-2033 " +
                                                   archive::quotedForDescription(m.dateText)));
        continue;
      }
      const ImportedRebuild::Message message{
          m.id,
          secondsOf(t),
          secondsOf(archive::toUtc(m.time)),
          rebuild.author(m.author),
          m.name,
          static_cast<PackedDate>((t.year - 1970) * 512 + t.month * 32 + t.day),
          static_cast<HourDay>(t.hour * 8 + t.weekday)};
      if (!rebuild.offer(message)) ++summary->alreadyPresent;
    }
  }

  rebuild.number([&](std::string_view id) {
    ++summary->skipped["no free number"];
    if (request.skipped) request.skipped("message with id " + std::string(id) + ": no free number");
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
