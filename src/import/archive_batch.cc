#include "import/archive_batch.h"

#include <algorithm>
#include <memory>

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

int64_t secondsOf(const archive::ParsedTime& t) {
  // A leap second shares the number of the second before it.
  return archive::daysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 +
         std::min(t.second, 59);
}

uint64_t messageKey(uint32_t file, uint64_t ordinal) { return (uint64_t{file} << 40) | ordinal; }

}  // namespace

bool ArchiveBatch::read(const ImportRequest& request, ImportSummary* summary, std::string* error) {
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
    const auto fileIndex = static_cast<uint32_t>(files_.size());
    files_.push_back(file);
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
      Message out;
      out.file = fileIndex;
      out.ordinal = m.ordinal;
      const archive::ParsedTime onClock[2] = {m.time, archive::toUtc(m.time)};
      for (int c = 0; c < 2; ++c) {
        const archive::ParsedTime& t = onClock[c];
        if (t.year < 1970 || t.year > 2033) out.outside |= static_cast<uint8_t>(1 << c);
        out.seconds[c] = secondsOf(t);
        out.date[c] = static_cast<PackedDate>((t.year - 1970) * 512 + t.month * 32 + t.day);
        out.hourDay[c] = static_cast<HourDay>(t.hour * 8 + t.weekday);
      }
      if (out.outside == 3) {
        ++summary->skipped[kOutside];
        if (request.skipped)
          request.skipped(file + ": " +
                          archive::describeMessage(m, std::string(kOutside) + " " +
                                                          archive::quotedForDescription(m.dateText)));
        continue;
      }
      if (out.outside != 0) dateTexts_[messageKey(fileIndex, m.ordinal)] = m.dateText;
      out.idStart = idText_.size();
      out.idLength = static_cast<uint32_t>(m.id.size());
      idText_ += m.id;
      auto [it, fresh] = authorIndex_.try_emplace(authorKey(m.author), static_cast<uint32_t>(authors_.size()));
      if (fresh) authors_.push_back({m.author, INT64_MIN, std::string()});
      out.author = it->second;
      // The latest message names its author; of equal instants the later
      // one in the files.
      Author& a = authors_[it->second];
      if (out.seconds[1] >= a.latest) {
        a.latest = out.seconds[1];
        a.name = m.name;
      }
      messages_.push_back(out);
    }
  }
  return true;
}

void ArchiveBatch::sortFor(ImportClock clock) {
  if (sortedFor_ == clock) return;
  const int c = static_cast<int>(clock);
  std::sort(messages_.begin(), messages_.end(), [c](const Message& a, const Message& b) {
    if (a.seconds[c] != b.seconds[c]) return a.seconds[c] < b.seconds[c];
    return a.file != b.file ? a.file < b.file : a.ordinal < b.ordinal;
  });
  sortedFor_ = clock;
}

const std::string& ArchiveBatch::dateTextOf(const Message& m) const {
  static const std::string none;
  const auto it = dateTexts_.find(messageKey(m.file, m.ordinal));
  return it == dateTexts_.end() ? none : it->second;
}

}  // namespace palimber
