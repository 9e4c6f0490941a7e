#include "cli/report_records.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <vector>

#include "cli/command_output.h"
#include "core/ordered_runs.h"
#include "core/userid.h"
#include "db/database.h"
#include "report/csv_format.h"
#include "report/json_format.h"
#include "stats/report_scan.h"
#include "stats/report_tables.h"
#include "stats/userid_positions.h"

namespace palimber {
namespace {

// Records of one run, made by one worker into one buffer (some hundred
// kilobytes), and of a block, whose userids are looked up together.
constexpr int64_t kRunRecords = 8192;
constexpr size_t kBlock = 256;
// Read from the file, the rows go out once this many bytes are made.
constexpr size_t kFlushBytes = size_t{1} << 19;
// Room a row takes at most besides its userid's part (a JSON row's
// fields before it take 72 bytes, the wide copy of a part 32 bytes past
// the part's start), and a userid's part where the userid is not listed.
constexpr size_t kClockRoom = 128;
constexpr size_t kUnlistedRoom = 128;

// As the other reports name them; 7 is only a damaged record's.
constexpr char kDayNames[8][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "???"};

// Copies of a size the compiler knows, made in place.
template <size_t N>
char* putLiteral(char* p, const char (&text)[N]) {
  std::memcpy(p, text, N - 1);
  return p + N - 1;
}

char* putTwoDigits(char* p, int v) {
  *p++ = static_cast<char>('0' + v / 10);
  *p++ = static_cast<char>('0' + v % 10);
  return p;
}

// The rows of the records. What a row shows of its userid (the userid
// text, address and name, cleaned and quoted) is made once per author, so
// that a row is a few numbers and a copy.
class RecordRows {
 public:
  RecordRows(const RunState& state, const ReportAuthors& authors, const RecordsQuery& q)
      : q_(q), csv_(q.format == "csv"), positions_(state.useridList, state.useridAliases) {
    const bool anonymous = q.privacy == AuthorPrivacy::kAnonymous;
    const size_t listed = state.useridList.size();
    // A mailmap's other userids of a person are found at the canonical
    // one's position, which shows that one's userid and author.
    const AuthorTable& table = authors.table();
    const std::vector<int32_t>& canonical = table.canonicalPositions();
    std::vector<int32_t> authorAt(listed + 1, 0);
    for (size_t p = 1; p < canonical.size(); ++p) {
      if (canonical[p] != static_cast<int32_t>(p)) continue;
      const int64_t j = positions_.find(table.author(static_cast<int64_t>(p)).userid);
      if (j > 0) authorAt[static_cast<size_t>(j)] = static_cast<int32_t>(p);
    }
    partAt_.assign(listed + 2, 0);
    for (size_t j = 1; j <= listed; ++j) {
      partAt_[j] = static_cast<uint32_t>(parts_.size());
      const int64_t p = authorAt[j];
      if (p == 0) {
        appendPart(state.useridList[j - 1], "", anonymous ? pseudonym(state.useridList[j - 1]) : "");
        continue;
      }
      const ReportAuthor a = table.author(p);
      appendPart(a.userid, table.shownAddress(p, q.privacy), anonymous ? pseudonym(a.userid) : std::string(a.name));
    }
    partAt_[listed + 1] = static_cast<uint32_t>(parts_.size());
    // Short parts are copied whole words at a time, past their end.
    parts_.append(kWideCopy, '\0');
  }

  std::string header() const { return csv_ ? "message,date,hour,weekday,userid,address,name\r\n" : ""; }

  // The rows of the records kept of `n` (at most kBlock) records, appended.
  void append(const MessageRecord* records, size_t n, std::string& out) const {
    UseridNumber userids[kBlock] = {};
    int64_t pos[kBlock] = {};
    for (size_t i = 0; i < n; ++i) userids[i] = records[i].userid;
    positions_.findMany(userids, n, pos);
    size_t room = 0;
    for (size_t i = 0; i < n; ++i)
      if (kept(records[i])) room += kClockRoom + (pos[i] > 0 ? partSize(pos[i]) : kUnlistedRoom);
    const size_t at = out.size();
    out.resize(at + room);
    char* const start = out.data() + at;
    char* const end = csv_ ? putAll<true>(records, pos, n, start) : putAll<false>(records, pos, n, start);
    out.resize(at + static_cast<size_t>(end - start));
  }

 private:
  static constexpr size_t kWideCopy = 32;

  bool kept(const MessageRecord& r) const {
    if (q_.from != 0 && r.date < q_.from) return false;
    if (q_.to != 0 && r.date > q_.to) return false;
    return !q_.hours || (hourOfRecord(r) >= q_.hours->first && hourOfRecord(r) <= q_.hours->second);
  }

  // The userid's cells (CSV) or members (JSON), from the userid on, onto
  // `out`.
  void appendPart(UseridNumber userid, const std::string& address, const std::string& name,
                  std::string& out) const {
    char text[kUseridChars];
    const std::string_view shown(text, useridChars(userid, text));
    // Digits and a comma, unless damaged: quoted as the rules of both
    // formats quote them, without cleaning what needs none.
    const bool plain = shown.front() != '-';
    if (csv_) {
      if (plain) {
        out += '"';
        out += shown;
        out += '"';
      } else {
        out += report::csvText(shown);
      }
      out += ',';
      if (!address.empty()) out += report::csvText(address);
      out += ',';
      if (!name.empty()) out += report::csvText(name);
      return;
    }
    out += "\"userid\":";
    if (plain) {
      out += '"';
      out += shown;
      out += '"';
    } else {
      out += report::jsonText(shown);
    }
    out += ",\"address\":";
    out += address.empty() ? "\"\"" : report::jsonText(address);
    out += ",\"name\":";
    out += name.empty() ? "\"\"" : report::jsonText(name);
  }
  void appendPart(UseridNumber userid, const std::string& address, const std::string& name) {
    appendPart(userid, address, name, parts_);
  }
  // A userid of no author: one the list lacks (a removed record's 0, a
  // damaged list), shown as it stands.
  std::string unlisted(UseridNumber userid) const {
    std::string part;
    appendPart(userid, "", q_.privacy == AuthorPrivacy::kAnonymous ? pseudonym(userid) : "", part);
    return part;
  }

  size_t partSize(int64_t pos) const {
    return partAt_[static_cast<size_t>(pos) + 1] - partAt_[static_cast<size_t>(pos)];
  }

  template <bool kCsv>
  char* putAll(const MessageRecord* records, const int64_t* pos, size_t n, char* p) const {
    for (size_t i = 0; i < n; ++i)
      if (kept(records[i])) p = put<kCsv>(records[i], pos[i], p);
    return p;
  }

  // One row at p, within kClockRoom bytes and its userid's part (or
  // kUnlistedRoom); its end.
  template <bool kCsv>
  char* put(const MessageRecord& r, int64_t pos, char* p) const {
    if constexpr (!kCsv) p = putLiteral(p, "{\"message\":");
    p = std::to_chars(p, p + 12, r.msgNumber).ptr;
    p = kCsv ? putLiteral(p, ",") : putLiteral(p, ",\"date\":\"");
    if (r.date >= 0) {
      // Years 1970 to 2033, months and days below 32: every field fits.
      p = std::to_chars(p, p + 4, 1970 + r.date / 512).ptr;
      *p++ = '-';
      p = putTwoDigits(p, (r.date % 512) / 32);
      *p++ = '-';
      p = putTwoDigits(p, r.date & 31);
    } else {
      const std::string text = isoDateText(r.date);
      p = std::copy(text.begin(), text.end(), p);
    }
    p = kCsv ? putLiteral(p, ",") : putLiteral(p, "\",\"hour\":");
    p = std::to_chars(p, p + 2, hourOfRecord(r)).ptr;
    p = kCsv ? putLiteral(p, ",") : putLiteral(p, ",\"weekday\":\"");
    std::memcpy(p, kDayNames[weekdayOfRecord(r)], 3);
    p += 3;
    p = kCsv ? putLiteral(p, ",") : putLiteral(p, "\",");
    if (pos > 0) {
      const char* part = parts_.data() + partAt_[static_cast<size_t>(pos)];
      const size_t size = partSize(pos);
      // The room after the part holds the row's end and more.
      std::memcpy(p, part, size <= kWideCopy ? kWideCopy : size);
      p += size;
    } else {
      const std::string part = unlisted(r.userid);
      p = std::copy(part.begin(), part.end(), p);
    }
    return kCsv ? putLiteral(p, "\r\n") : putLiteral(p, "}\n");
  }

  const RecordsQuery& q_;
  bool csv_;
  UseridPositions positions_;
  std::string parts_;             // every listed userid's part, one after another
  std::vector<uint32_t> partAt_;  // by list position: where its part starts
};

}  // namespace

bool recordRows(RunState& state, const ReportAuthors& authors, const RecordsQuery& query,
                const std::function<bool(std::string_view)>& write) {
  const RecordRows rows(state, authors, query);
  if (const std::string head = rows.header(); !head.empty() && !write(head)) return false;
  const int64_t n = state.recordCount;
  if (state.databaseInMemory && state.memoryRecordCount() >= n) {
    // Runs made side by side on the workers, written in order.
    std::atomic<bool> stopped{false};
    const bool mapped = state.databaseMapping != nullptr;
    auto make = [&](size_t k, std::string& part) {
      if (stopped) return;
      const int64_t from = static_cast<int64_t>(k) * kRunRecords, to = std::min(n, from + kRunRecords);
      MessageRecord block[kBlock];
      for (int64_t i = from; i < to; i += static_cast<int64_t>(kBlock)) {
        const size_t m = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(kBlock), to - i));
        for (size_t j = 0; j < m; ++j) block[j] = state.memoryRecord(i + static_cast<int64_t>(j));
        rows.append(block, m, part);
      }
      if (mapped && state.releaseScannedPages)
        state.databaseMapping->release(static_cast<size_t>(from) * kRecordSize,
                                       static_cast<size_t>(to - from) * kRecordSize);
    };
    auto take = [&](size_t, const std::string& part) {
      if (!stopped && !part.empty() && !write(part)) stopped = true;
    };
    makeInOrder(state.workers, static_cast<size_t>((n + kRunRecords - 1) / kRunRecords), make, take);
    return !stopped;
  }
  // From the file, one block after another.
  std::string out;
  MessageRecord block[kBlock];
  size_t m = 0;
  bool ok = true;
  auto flush = [&](size_t least) {
    rows.append(block, m, out);
    m = 0;
    if (out.size() >= least) {
      ok = write(out);
      out.clear();
    }
    return ok;
  };
  PeriodState period;
  scanRecords(state, 1, period, [&](const MessageRecord& r, PeriodState&) {
    block[m++] = r;
    return m < kBlock || flush(kFlushBytes);
  });
  return ok && flush(1);
}

int writeRecords(RunState& state, const ReportAuthors& authors, const RecordsQuery& query,
                 const std::string& output) {
  CommandOutput out(state.fs(), output);
  if (!out.open()) {
    printError(fatalErrorLine(out.failure()));
    return kExitFailure;
  }
  const bool written =
      recordRows(state, authors, query, [&](std::string_view bytes) { return out.write(bytes); });
  closeDatabase(state);
  if (written && out.commit()) return kExitOk;
  printError(fatalErrorLine(out.failure()));
  return kExitFailure;
}

}  // namespace palimber
