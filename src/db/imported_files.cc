/*
 * Reads and writes the two text files of an imported database, turning lines of tab-separated
 * fields into authors and message ids and back. The names file is loaded whole and split in
 * memory, while the ids file goes through a reader that refills a buffer and hands out one line at
 * a time; the whole-file ids loader runs on that reader. Both directions share one escaping rule,
 * so tabs and line feeds inside a field cannot be taken for separators. Userids and message
 * numbers must strictly ascend, which finds duplicates by comparing neighbours; repeated addresses
 * and ids need a set.
 */
#include "db/imported_files.h"

#include <charconv>
#include <memory>
#include <unordered_set>

#include "console/fatal_error.h"
#include "core/text.h"

namespace palimber {
namespace {

constexpr std::string_view kNamesHeader = "PALIMBER NAMES 2 ";
// Must stay as long as kNamesHeader: loadNamesFile cuts the clock word out at kNamesHeader's
// length whichever of the two matched.
constexpr std::string_view kFirstNamesHeader = "PALIMBER NAMES 1 ";
// Holds its line feed, unlike the names headers, because nothing variable follows on the first
// line.
constexpr std::string_view kIdsHeader = "PALIMBER IDS 1\n";

void appendField(std::string& out, std::string_view s) {
  // Most fields hold nothing to escape: they go in whole.
  if (!holdsAnyOf(s, "\t\n\\")) {
    out.append(s);
    return;
  }
  for (char c : s) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
}

// Refuses a lone backslash at the end and any escape appendField does not write, so "a\x" fails
// instead of losing a character. On failure `out` keeps the part decoded so far.
bool unescape(std::string_view in, std::string* out) {
  out->clear();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\\') {
      *out += in[i];
      continue;
    }
    if (++i == in.size()) return false;
    switch (in[i]) {
      case 't': *out += '\t'; break;
      case 'n': *out += '\n'; break;
      case '\\': *out += '\\'; break;
      default: return false;
    }
  }
  return true;
}

template <typename T>
bool number(std::string_view s, T* v) {
  // from_chars skips no blanks and takes no plus sign, and reports a value too large for T as an
  // error. Asking that it stop at the end of the field also refuses "12x" and an empty field.
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *v);
  return ec == std::errc() && end == s.data() + s.size();
}

// The file whole, or kMissing / kDamaged. Another program's link or FIFO
// in its place is neither followed nor waited on.
LoadStatus readWhole(FileSystem& fs, const std::string& name, std::string* bytes, std::string* why) {
  switch (fs.entryTypeOf(name)) {
    case FileType::kNone: return LoadStatus::kMissing;
    case FileType::kRegular: break;
    case FileType::kLink: *why = "a symbolic link, not a file of the database"; return LoadStatus::kDamaged;
    default: *why = "not a plain file"; return LoadStatus::kDamaged;
  }
  std::unique_ptr<File> f;
  IoResult r = fs.open(name, OpenMode::kOwnRead, &f);
  if (r.status == IoStatus::kNotFound) return LoadStatus::kMissing;
  // The entry can change between the look above and the open, so an access failure is judged by a
  // second look. If a regular file is still there, the failure goes on to check().
  if (r.status == IoStatus::kAccess && fs.entryTypeOf(name) != FileType::kRegular) {
    *why = "not a plain file";
    return LoadStatus::kDamaged;
  }
  check(r);
  uint64_t len = 0;
  check(f->length(&len));
  bytes->resize(static_cast<size_t>(len));
  size_t got = 0;
  check(f->readAt(0, bytes->data(), bytes->size(), &got));
  // The file may have become shorter since its length was taken; without this cut the text would
  // end in zero bytes.
  bytes->resize(got);
  check(f->close());
  return LoadStatus::kLoaded;
}

// Splits the lines after the header into tab-separated fields.
template <typename Line>
bool eachLine(std::string_view text, size_t fields, Line line) {
  std::vector<std::string_view> parts(fields);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // A last line without its line feed counts as cut off, and the file is refused. Empty text
    // passes, so a names file may hold its header alone.
    if (end == std::string_view::npos) return false;
    std::string_view l = text.substr(pos, end - pos);
    for (size_t k = 0; k < fields; ++k) {
      // The last field takes the rest of the line, further tabs included. With four fields, "7",
      // "100", "a@b" and "Ann" need three tabs; a line with two is refused.
      const size_t tab = k + 1 < fields ? l.find('\t') : std::string_view::npos;
      if (k + 1 < fields && tab == std::string_view::npos) return false;
      parts[k] = l.substr(0, tab);
      l = tab == std::string_view::npos ? std::string_view() : l.substr(tab + 1);
    }
    if (!line(parts)) return false;
    pos = end + 1;
  }
  return true;
}

}  // namespace

LoadStatus loadNamesFile(FileSystem& fs, const std::string& name, NamesFile* out, std::string* why,
                         std::string* fileBytes) {
  std::string own;
  std::string& bytes = fileBytes ? *fileBytes : own;
  if (LoadStatus s = readWhole(fs, name, &bytes, why); s != LoadStatus::kLoaded) return s;
  *out = {};
  *why = "not a names file of this program";
  const size_t eol = bytes.find('\n');
  const bool first = bytes.compare(0, kFirstNamesHeader.size(), kFirstNamesHeader) == 0;
  if ((!first && bytes.compare(0, kNamesHeader.size(), kNamesHeader) != 0) || eol == std::string::npos)
    return LoadStatus::kDamaged;
  // Neither header holds a line feed, so once one has matched, eol lies at or past its end and the
  // subtraction cannot wrap.
  const std::string clock = bytes.substr(kNamesHeader.size(), eol - kNamesHeader.size());
  if (clock != "local" && clock != "utc") return LoadStatus::kDamaged;
  out->clock = clock == "utc" ? ImportClock::kUtc : ImportClock::kLocal;
  std::string problem;
  const bool ok = eachLine(std::string_view(bytes).substr(eol + 1), 4, [&](const auto& f) {
    Author a;
    if (!number(f[0], &a.userid) || !number(f[1], &a.latest) || !unescape(f[2], &a.address) ||
        !unescape(f[3], &a.name))
      return false;
    if (a.userid == 0) return false;
    // Comparing with the previous author is enough: in strictly ascending order a repeated userid
    // can only stand next to its twin.
    if (!out->authors.empty() && a.userid <= out->authors.back().userid) {
      problem = a.userid == out->authors.back().userid ? "userid " + useridText(a.userid) + " twice"
                                                       : "userids out of order";
      return false;
    }
    out->authors.push_back(std::move(a));
    return true;
  });
  if (!ok) {
    if (!problem.empty()) *why = problem;
    return LoadStatus::kDamaged;
  }
  // The views point into out->authors, which must not change while the set is in use.
  std::unordered_set<std::string_view> addresses;
  for (const Author& a : out->authors) {
    if (!addresses.insert(a.address).second) {
      *why = "the address of userid " + useridText(a.userid) + " twice";
      return LoadStatus::kDamaged;
    }
  }
  why->clear();
  return LoadStatus::kLoaded;
}

LoadStatus IdsFileReader::open(FileSystem& fs, const std::string& name, std::string* why) {
  switch (fs.entryTypeOf(name)) {
    case FileType::kNone: return LoadStatus::kMissing;
    case FileType::kRegular: break;
    case FileType::kLink: *why = "a symbolic link, not a file of the database"; return LoadStatus::kDamaged;
    default: *why = "not a plain file"; return LoadStatus::kDamaged;
  }
  IoResult r = fs.open(name, OpenMode::kOwnRead, &file_);
  if (r.status == IoStatus::kNotFound) return LoadStatus::kMissing;
  if (r.status == IoStatus::kAccess && fs.entryTypeOf(name) != FileType::kRegular) {
    *why = "not a plain file";
    return LoadStatus::kDamaged;
  }
  check(r);
  // One read may bring fewer bytes than the header has, so filling goes on until there are enough
  // or the file ends.
  while (buffer_.size() < kIdsHeader.size() && fill()) {
  }
  if (buffer_.compare(0, kIdsHeader.size(), kIdsHeader) != 0) {
    *why = "not an ids file of this program";
    damaged_ = true;
    return LoadStatus::kDamaged;
  }
  at_ = kIdsHeader.size();
  return LoadStatus::kLoaded;
}

bool IdsFileReader::fill() {
  if (ended_) return false;
  constexpr size_t kChunk = size_t{1} << 20;
  // Drops the lines already handed out and moves the unread rest to the front. Positions in the
  // buffer and views into it, such as a Line's raw, are void afterwards. A line longer than one
  // chunk makes the buffer grow until its end is found.
  buffer_.erase(0, at_);
  at_ = 0;
  const size_t had = buffer_.size();
  buffer_.resize(had + kChunk);
  size_t got = 0;
  check(file_->readAt(offset_, buffer_.data() + had, kChunk, &got));
  buffer_.resize(had + got);
  offset_ += got;
  if (got == 0) ended_ = true;
  return got > 0;
}

bool IdsFileReader::next(Line* line, std::string* why) {
  if (damaged_) return false;
  size_t end = buffer_.find('\n', at_);
  while (end == std::string::npos) {
    // Counted from at_, since fill() moves the unread bytes to the front. With 1000 bytes held and
    // at_ at 900, seen is 100, and the search resumes at the first new byte.
    const size_t seen = buffer_.size() - at_;  // where the search goes on once filled
    if (!fill()) break;
    end = buffer_.find('\n', seen);
  }
  // Nothing left after the last line feed is the regular end: false, with damaged() still false.
  // Leftover bytes without a line feed fall through and count as damage.
  if (end == std::string::npos && buffer_.size() == at_) return false;
  *why = "not an ids file of this program";
  // Set ahead of the checks so that each early return below leaves the reader damaged; cleared
  // once the line has passed them all.
  damaged_ = true;
  if (end == std::string::npos) return false;
  const std::string_view l(buffer_.data() + at_, end - at_);
  const size_t tab1 = l.find('\t');
  // A missing first tab carries over as npos, so one test covers both. In a line of "12", "3600"
  // and "abc", tab1 is 2, tab2 is 7 and the id starts at 8.
  const size_t tab2 = tab1 == std::string_view::npos ? tab1 : l.find('\t', tab1 + 1);
  if (tab2 == std::string_view::npos) return false;
  const std::string_view idField = l.substr(tab2 + 1);
  if (!number(l.substr(0, tab1), &line->msgNumber) || !number(l.substr(tab1 + 1, tab2 - tab1 - 1), &line->seconds))
    return false;
  // An id without escapes is a view into buffer_ and costs no copy; one with escapes is decoded
  // into id_. Either is overwritten by later calls.
  if (idField.find('\\') == std::string_view::npos) {
    line->id = idField;
  } else {
    if (!unescape(idField, &id_)) return false;
    line->id = id_;
  }
  // any_ lets the first line carry any number, zero or negative too, as last_ means nothing before
  // it.
  if (any_ && line->msgNumber <= last_) {
    *why = line->msgNumber == last_ ? "message number " + std::to_string(line->msgNumber) + " twice"
                                    : "message numbers out of order";
    return false;
  }
  damaged_ = false;
  why->clear();
  any_ = true;
  last_ = line->msgNumber;
  line->raw = l;
  // Encodes the parsed line again and compares it without its line feed. A number written "007"
  // parses as 7 and comes back as "7", so asWritten_ turns false, and stays so for the rest of the
  // file.
  if (asWritten_) {
    encoded_.clear();
    appendIdLine(encoded_, line->msgNumber, line->seconds, line->id);
    asWritten_ = std::string_view(encoded_).substr(0, encoded_.size() - 1) == l;
  }
  at_ = end + 1;
  return true;
}

void IdsFileReader::close() {
  if (file_) check(file_->close());
  file_.reset();
}

LoadStatus loadIdsFile(FileSystem& fs, const std::string& name, std::vector<KnownMessage>* out,
                       std::string* why) {
  IdsFileReader reader;
  out->clear();
  if (LoadStatus s = reader.open(fs, name, why); s != LoadStatus::kLoaded) return s;
  IdsFileReader::Line line;
  while (reader.next(&line, why)) out->push_back({line.msgNumber, line.seconds, std::string(line.id)});
  if (reader.damaged()) return LoadStatus::kDamaged;
  reader.close();
  // Filled after the reading is done: the views point into the strings of *out, and a growing
  // vector would move them.
  std::unordered_set<std::string_view> ids;
  ids.reserve(out->size());
  for (const KnownMessage& m : *out) {
    if (!ids.insert(m.id).second) {
      *why = "the id of message " + std::to_string(m.msgNumber) + " twice";
      return LoadStatus::kDamaged;
    }
  }
  why->clear();
  return LoadStatus::kLoaded;
}

std::string encodeNamesFile(const NamesFile& names) {
  // The second header is written whichever one the file was read with.
  std::string out(kNamesHeader);
  out += names.clock == ImportClock::kUtc ? "utc\n" : "local\n";
  for (const Author& a : names.authors) {
    out += std::to_string(a.userid);
    out += '\t';
    out += std::to_string(a.latest);
    out += '\t';
    appendField(out, a.address);
    out += '\t';
    appendField(out, a.name);
    out += '\n';
  }
  return out;
}

std::string idsFileHeader() { return std::string(kIdsHeader); }

void appendIdLine(std::string& out, int32_t msgNumber, int64_t seconds, std::string_view id) {
  char buf[48];
  // The number takes at most 11 characters and the seconds at most 20, so with two tabs 33 of the
  // 48 bytes are used at most. The id has no bound and goes straight to `out`.
  char* p = std::to_chars(buf, buf + 20, msgNumber).ptr;
  *p++ = '\t';
  p = std::to_chars(p, buf + sizeof buf - 1, seconds).ptr;
  *p++ = '\t';
  out.append(buf, p);
  appendField(out, id);
  out += '\n';
}

std::string encodeIdsFile(const std::vector<KnownMessage>& ids) {
  std::string out(kIdsHeader);
  out.reserve(out.size() + ids.size() * 48);
  for (const KnownMessage& m : ids) appendIdLine(out, m.msgNumber, m.seconds, m.id);
  return out;
}

std::string authorKey(std::string_view address) {
  std::string key(address);
  // Bytes outside A to Z stay as they are, whatever the locale. loadNamesFile does not use this
  // key: addresses differing only in case pass its duplicate check.
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

std::vector<UseridName> displayNames(const NamesFile& names) {
  std::vector<UseridName> out;
  for (const Author& a : names.authors) out.push_back({a.userid, a.name.empty() ? a.address : a.name});
  return out;
}

}  // namespace palimber
