/*
 * Turns the messages of a request's archives into small records handed to blocks_, while what a
 * record does not hold goes into side tables: files, ordinals, authors and dates as written. A
 * message's index, its place among all messages kept so far, ties the record to those tables, so
 * read() has to run before the lookups at the end can answer. A message out of range on both
 * clocks is dropped here; one out of range on a single clock is kept and marked, since the clock
 * of the database is settled later.
 */
#include "import/archive_batch.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "archive/archive_path.h"
#include "archive/archive_reader.h"
#include "archive/byte_source.h"
#include "archive/parsed_time.h"

namespace palimber {

const char* const kSkipReasons[7] = {"no date",   "bad date",   "date outside 1970-2033", "no author",
                                     "malformed", "unreadable", "no free number"};

uint64_t ImportSummary::skippedTotal() const {
  uint64_t n = 0;
  for (const auto& [reason, count] : skipped) n += count;
  return n;
}

namespace {

constexpr const char* kOutside = "date outside 1970-2033";

// Takes the fields as they stand and applies no offset, so it serves both the message's own time
// and its UTC time.
int64_t secondsOf(const archive::ParsedTime& t) {
  // A leap second shares the number of the second before it.
  return archive::daysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 +
         std::min(t.second, 59);
}

}  // namespace

ArchiveBatch::ArchiveBatch(FileSystem& fs, ImportClock clock) : blocks_(fs, clock) {}

uint32_t ArchiveBatch::authorOf(const std::string& address) {
  // The key made in one buffer: most messages find their author there.
  key_.assign(address);
  for (char& ch : key_)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  const auto it = authorIndex_.find(key_);
  if (it != authorIndex_.end()) return it->second;
  const auto index = static_cast<uint32_t>(authors_.size());
  authorIndex_.emplace(key_, index);
  // The lowest instant there is, so the author's first message sets the name whatever its date.
  authors_.push_back({address, INT64_MIN, std::string()});
  return index;
}

bool ArchiveBatch::read(const ImportRequest& request, ImportSummary* summary, std::string* error) {
  // Each reason gets an entry even if it stays at zero; a count already there is kept.
  for (const char* reason : kSkipReasons) summary->skipped.try_emplace(reason, 0);
  archive::PathOptions options;
  options.recursive = request.recursive;
  switch (request.format) {
    case ImportFormat::kGuess: break;
    case ImportFormat::kMbox: options.forced = archive::ArchiveFormat::kMbox; break;
    case ImportFormat::kCsv: options.forced = archive::ArchiveFormat::kCsv; break;
    case ImportFormat::kMaildir: options.forced = archive::ArchiveFormat::kMaildir; break;
    case ImportFormat::kMessage: options.forced = archive::ArchiveFormat::kMessage; break;
    case ImportFormat::kGit: options.forced = archive::ArchiveFormat::kGit; break;
  }
  for (const std::string& file : request.files) {
    files_.push_back(file);
    fileStarts_.push_back(static_cast<uint32_t>(blocks_.size()));
    uint64_t lastOrdinal = 0;
    archive::OpenedArchive opened = archive::openArchivePath(file, options);
    if (!opened.result.ok()) {
      *error = archive::readResultText(opened.result);
      return false;
    }
    if (!opened.reader) {
      *error = file + ": no mail archive: neither an mbox file, a CSV export with id, time and author, "
                      "nor a mail message";
      return false;
    }
    archive::ArchiveMessage m;
    for (;;) {
      const archive::ReadStatus status = opened.reader->next(m);
      if (status == archive::ReadStatus::kEnd) break;
      if (status == archive::ReadStatus::kError) {
        *error = archive::readResultText(opened.reader->result());
        return false;
      }
      ++summary->read;
      if (request.progress && summary->read % 65536 == 0) request.progress(summary->read);
      if (m.skip != archive::SkipReason::kNone) {
        ++summary->skipped[archive::skipReasonText(m.skip)];
        if (request.skipped) request.skipped(file + ": " + m.description);
        continue;
      }
      const archive::ParsedTime onClock[2] = {m.time, archive::toUtc(m.time)};
      // Bit 0 stands for the message's own clock, bit 1 for UTC. The import tests the bit numbered
      // by its ImportClock value, so the order of onClock must agree with that enum.
      uint8_t outside = 0;
      int64_t seconds[2];
      for (int c = 0; c < 2; ++c) {
        const archive::ParsedTime& t = onClock[c];
        if (t.year < 1970 || t.year > 2033) outside |= static_cast<uint8_t>(1 << c);
        seconds[c] = secondsOf(t);
      }
      if (outside == 3) {
        ++summary->skipped[kOutside];
        if (request.skipped)
          request.skipped(file + ": " +
                          archive::describeMessage(m, std::string(kOutside) + " " +
                                                          archive::quotedForDescription(m.dateText)));
        continue;
      }
      Message out;
      out.index = static_cast<uint32_t>(blocks_.size());
      // Within a day of 1970-2033 on UTC, a message dated there on its own clock.
      out.utc = static_cast<int32_t>(seconds[1]);
      // Own clock minus UTC: 10:00 written at +0200 is 08:00 UTC, and 7200 / 60 gives 120.
      out.offsetMinutes = static_cast<int16_t>((seconds[0] - seconds[1]) / 60);
      out.outside = outside;
      out.mark = 0;
      // Kept ordinals 1, 2, 5, 6 at indexes 0 to 3 need just the steps (0, 1) and (2, 5). A file's
      // first kept message gets a step even at ordinal 1, or its ordinals would be counted on from
      // the file before.
      if (m.ordinal != lastOrdinal + 1 || out.index == fileStarts_.back())
        ordinalSteps_.emplace_back(out.index, m.ordinal);
      lastOrdinal = m.ordinal;
      if (outside != 0) dateTexts_[out.index] = m.dateText;
      out.author = authorOf(m.author);
      // The latest message names its author; of equal instants the later
      // one in the files.
      Author& a = authors_[out.author];
      if (seconds[1] >= a.latest) {
        a.latest = seconds[1];
        a.name = m.name;
      }
      blocks_.add(out, m.id);
    }
  }
  blocks_.finish();
  return true;
}

// A file that kept no message has the same start as the next one; upper_bound passes both, so the
// step back lands on the later file, which holds the message.
const std::string& ArchiveBatch::fileOf(const Message& m) const {
  const auto it = std::upper_bound(fileStarts_.begin(), fileStarts_.end(), m.index);
  return files_[static_cast<size_t>(it - fileStarts_.begin()) - 1];
}

// UINT64_MAX sorts the probe after a step at the very same index, so that step is the one found.
// Index 0 has a step of its own, so there is one before the iterator. With steps (0, 1) and (2,
// 5), index 3 gives 5 + (3 - 2) = 6.
uint64_t ArchiveBatch::ordinalOf(const Message& m) const {
  const auto it = std::upper_bound(ordinalSteps_.begin(), ordinalSteps_.end(),
                                   std::make_pair(m.index, UINT64_MAX));
  const auto& step = *(it - 1);
  return step.second + (m.index - step.first);
}

// Empty for a message in range on both clocks, as read() stores no text for it; the static string
// gives the reference something that outlives the call.
const std::string& ArchiveBatch::dateTextOf(const Message& m) const {
  static const std::string none;
  const auto it = dateTexts_.find(m.index);
  return it == dateTexts_.end() ? none : it->second;
}

}  // namespace palimber
