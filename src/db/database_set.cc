/*
 * Reads the files of one database as a set and refuses them when they don't belong together. The
 * names file decides the kind: without one, the database is captured or empty by its length alone;
 * with one, it is imported, and its ids must match its records one for one and its authors must
 * occur among the records. readDatabaseSet loads everything into memory, while readImportedBase
 * walks ids and records side by side and keeps only what a rebuild that adds messages needs. An
 * empty path stands for a file the set doesn't have. Refusals come back as text, which
 * readCurrentSet prints.
 */
#include "db/database_set.h"

#include <algorithm>
#include <memory>

#include "console/print.h"
#include "db/buffered_file.h"
#include "db/file_names.h"
#include "db/run_state.h"

namespace palimber {
namespace {

std::string fileName(const std::string& path) { return filePart(path); }

// Every userid the names file gives must be one of `userids` (ascending).
bool namesFit(const NamesFile& names, const std::vector<UseridNumber>& userids,
              const std::string& namesPath, std::string* error) {
  // The check goes one way: with userids 3 and 5 in the database, an author 7 is refused, but 5
  // without an author passes.
  for (const Author& a : names.authors) {
    if (!std::binary_search(userids.begin(), userids.end(), a.userid)) {
      *error = fileName(namesPath) + ": userid " + useridText(a.userid) + " is not in the database";
      return false;
    }
  }
  return true;
}

// A path that is empty or can't be opened gives no records rather than an error; the caller's
// comparison with the number of ids then decides.
std::vector<MessageRecord> readRecords(FileSystem& fs, const std::string& path) {
  std::vector<MessageRecord> records;
  if (path.empty()) return records;
  std::unique_ptr<BufferedFile> f = BufferedFile::open(fs, path, OpenMode::kRead, 1 << 20);
  if (!f) return records;
  // The division drops an incomplete record at the end of the file.
  const uint64_t count = f->length() / kRecordSize;
  records.reserve(static_cast<size_t>(count));
  std::vector<uint8_t> block(size_t{8192} * kRecordSize);
  for (uint64_t k = 0; k < count;) {
    const size_t take = static_cast<size_t>(std::min<uint64_t>(count - k, 8192));
    const size_t got = f->read(k * kRecordSize, block.data(), take * kRecordSize);
    for (size_t i = 0; i + kRecordSize <= got; i += kRecordSize) records.push_back(decodeRecord(&block[i]));
    // A short read means the file ended early: the whole records it gave are kept and the loop
    // stops. Otherwise 20000 records come in blocks of 8192, 8192 and 3616.
    if (got < take * kRecordSize) break;
    k += take;
  }
  f->close();
  return records;
}

// Reads the whole list instead of its last entry, so its order doesn't matter. A missing or empty
// list gives 0, which leaves the caller's maximum as it was.
UseridNumber highestListed(FileSystem& fs, const std::string& path) {
  UseridNumber highest = 0;
  if (path.empty()) return highest;
  std::unique_ptr<BufferedFile> f = BufferedFile::open(fs, path, OpenMode::kRead, 1 << 20);
  if (!f) return highest;
  uint8_t bytes[kUseridSize];
  for (uint64_t off = 0; off + kUseridSize <= f->length(); off += kUseridSize) {
    if (f->read(off, bytes, kUseridSize) < kUseridSize) break;
    highest = std::max(highest, getInt32(bytes));
  }
  f->close();
  return highest;
}

// A database without a names file: captured when it holds a record.
DatabaseKind kindWithoutNames(FileSystem& fs, const DatabaseFiles& files) {
  uint64_t length = 0;
  if (std::unique_ptr<BufferedFile> f =
          files.databasePath.empty() ? nullptr : BufferedFile::open(fs, files.databasePath, OpenMode::kRead)) {
    length = f->length();
    f->close();
  }
  // Less than one whole record counts as empty, as does a database that is missing.
  return length >= kRecordSize ? DatabaseKind::kCaptured : DatabaseKind::kEmpty;
}

}  // namespace

// An empty database gets the text for captured files too.
std::string kindText(DatabaseKind kind) {
  return kind == DatabaseKind::kImported ? "imported from mail archives"
                                         : "made from captured message files";
}

// On false, *error holds the reason without a final stop, and *out may be partly filled. Without a
// names file the result is true with *out empty: the records of a captured database aren't loaded,
// and its ids file isn't looked at.
bool readDatabaseSet(FileSystem& fs, const DatabaseFiles& files, DatabaseKind* kind,
                     ImportedDatabase* out, std::string* error) {
  *out = {};
  std::string why;
  const LoadStatus names = files.namesPath.empty()
                               ? LoadStatus::kMissing
                               : loadNamesFile(fs, files.namesPath, &out->names, &why);
  if (names == LoadStatus::kDamaged) {
    *error = fileName(files.namesPath) + ": " + why;
    return false;
  }
  if (names == LoadStatus::kMissing) {
    *kind = kindWithoutNames(fs, files);
    return true;
  }
  *kind = DatabaseKind::kImported;
  out->records = readRecords(fs, files.databasePath);
  const LoadStatus ids = files.idsPath.empty() ? LoadStatus::kMissing
                                               : loadIdsFile(fs, files.idsPath, &out->ids, &why);
  // The message needs a file name even when the set has no ids file, so the usual name is derived
  // from the userid list's.
  const std::string idsName = fileName(files.idsPath.empty() ? idsFileNameFor(files.useridListPath)
                                                             : files.idsPath);
  if (ids == LoadStatus::kDamaged) {
    *error = idsName + ": " + why;
    return false;
  }
  // This also catches a missing ids file, as "0 ids for 5 messages", and must come before the loop
  // below, which uses one index for both lists.
  if (out->ids.size() != out->records.size()) {
    *error = idsName + ": " + std::to_string(out->ids.size()) + " ids for " +
             std::to_string(out->records.size()) + " messages";
    return false;
  }
  std::vector<UseridNumber> userids;
  userids.reserve(out->names.authors.size());
  bool marked = false;
  for (size_t k = 0; k < out->records.size(); ++k) {
    const MessageRecord& r = out->records[k];
    // Ids belong to records by position, so equal counts aren't enough: the message numbers must
    // agree at each place.
    if (out->ids[k].msgNumber != r.msgNumber) {
      *error = idsName + ": ids of other messages than the database's";
      return false;
    }
    if (r.userid != 0) userids.push_back(r.userid);
    marked = marked || r.userid == 0;
    out->highestUserid = std::max(out->highestUserid, r.userid);
  }
  // namesFit searches by halves and needs the userids ascending.
  std::sort(userids.begin(), userids.end());
  userids.erase(std::unique(userids.begin(), userids.end()), userids.end());
  // Records marked by a Remove that did not reach its pack hide whose they
  // were: their authors are named still, until the next rebuild.
  if (!marked && !namesFit(out->names, userids, files.namesPath, error)) return false;
  if (!out->names.authors.empty())
    out->highestUserid = std::max(out->highestUserid, out->names.authors.back().userid);
  // The highest userid is taken over three sources: with 40 in the records, 42 in the names and 55
  // in the list, it is 55. back() stands for the highest author, so it relies on the authors being
  // in ascending order.
  out->highestUserid = std::max(out->highestUserid, highestListed(fs, files.useridListPath));
  return true;
}

// Makes the same checks as readDatabaseSet without holding the ids' text or the records in memory.
// `more` is the number of messages to be added, for which room is made in the id set beforehand.
bool readImportedBase(FileSystem& fs, const DatabaseFiles& files, size_t more, DatabaseKind* kind,
                      ImportedBase* out, std::string* error) {
  *out = ImportedBase();
  std::string why;
  const LoadStatus names = files.namesPath.empty()
                               ? LoadStatus::kMissing
                               : loadNamesFile(fs, files.namesPath, &out->names, &why, &out->namesBytes);
  if (names == LoadStatus::kDamaged) {
    *error = fileName(files.namesPath) + ": " + why;
    return false;
  }
  if (names == LoadStatus::kMissing) {
    // Bytes of a names file that isn't there must not reach the caller as if they had been read.
    out->namesBytes.clear();
    *kind = kindWithoutNames(fs, files);
    out->ids.reserve(more);
    return true;
  }
  *kind = DatabaseKind::kImported;
  const std::string idsName = fileName(files.idsPath.empty() ? idsFileNameFor(files.useridListPath)
                                                             : files.idsPath);
  std::unique_ptr<BufferedFile> recordsFile =
      files.databasePath.empty() ? nullptr : BufferedFile::open(fs, files.databasePath, OpenMode::kRead, 1 << 20);
  const uint64_t recordCount = recordsFile ? recordsFile->length() / kRecordSize : 0;
  out->records = recordCount;
  out->kept.reserve(static_cast<size_t>(recordCount));
  out->ids = IdHashSet(static_cast<size_t>(recordCount) + more);
  IdsFileReader ids;
  const LoadStatus idsStatus = files.idsPath.empty() ? LoadStatus::kMissing : ids.open(fs, files.idsPath, &why);
  if (idsStatus == LoadStatus::kDamaged) {
    *error = idsName + ": " + why;
    return false;
  }
  // Every line is read before any refusal but a damaged line: a duplicate
  // id is named before a count that does not fit, as loading them whole
  // finds them.
  std::vector<uint8_t> block(size_t{8192} * kRecordSize);
  size_t inBlock = 0, blockFill = 0;
  uint64_t lines = 0, readRecords = 0;
  int32_t firstTwice = 0;
  bool twice = false, mismatch = false, cut = false;
  // Marked records' hashes stay in the set until every check is done, so that a second line with
  // the same id is still found.
  std::vector<IdHash> markedIds;
  std::vector<UseridNumber> userids;
  auto nextRecord = [&](MessageRecord* r) {
    // With no database file recordCount is 0, so this return also keeps recordsFile from being
    // used while null.
    if (readRecords == recordCount) return false;
    if (inBlock == blockFill) {
      const size_t take = static_cast<size_t>(std::min<uint64_t>(recordCount - readRecords, 8192));
      const size_t got = cut ? 0 : recordsFile->read(readRecords * kRecordSize, block.data(), take * kRecordSize);
      // A file cut short while read ends where the reading ended.
      cut = got < take * kRecordSize;
      // If 10000 records were expected and the second block gives 1000 instead of 1808, those 1000
      // are still handed out. The next call finds the block used up, reads nothing more and lowers
      // out->records to 9192.
      blockFill = got / kRecordSize;
      inBlock = 0;
      if (blockFill == 0) {
        out->records = readRecords;
        return false;
      }
    }
    *r = decodeRecord(&block[inBlock * kRecordSize]);
    ++inBlock;
    ++readRecords;
    return true;
  };
  IdsFileReader::Line line;
  MessageRecord r;
  bool marked = false;
  auto takeRecord = [&](const MessageRecord& rec) {
    // A userid of 0 is a Remove's mark and no author, so it stays out of the list. Repeats are
    // dropped once all records are in.
    if (rec.userid != 0) userids.push_back(rec.userid);
    marked = marked || rec.userid == 0;
    out->highestUserid = std::max(out->highestUserid, rec.userid);
  };
  while (idsStatus == LoadStatus::kLoaded && ids.next(&line, &why)) {
    const IdHash h = idHash(line.id);
    // Only the first repeat is remembered, by its message number, and reading goes on to the end.
    if (!out->ids.insert(h) && !twice) {
      twice = true;
      firstTwice = line.msgNumber;
    }
    // When the records run out first, the remaining lines are still counted for the comparison
    // below.
    if (nextRecord(&r)) {
      takeRecord(r);
      if (r.msgNumber != line.msgNumber) mismatch = true;
      if (r.userid == 0) {
        // `lines` isn't raised yet, so this is the record's position counted from 0: a mark on the
        // third record gives 2.
        out->marked.push_back(lines);
        markedIds.push_back(h);
      } else {
        out->kept.push_back({r.msgNumber, line.seconds});
      }
    }
    ++lines;
  }
  if (ids.damaged()) {
    *error = idsName + ": " + why;
    return false;
  }
  out->idsAsWritten = ids.asWritten();
  // Records beyond the last line are read too: a file cut short shows itself only in reading, and
  // out->records must be final before the lines are compared with it.
  ids.close();
  while (nextRecord(&r)) takeRecord(r);
  if (recordsFile) recordsFile->close();
  if (twice) {
    *error = idsName + ": the id of message " + std::to_string(firstTwice) + " twice";
    return false;
  }
  // A wrong count is named before a mismatch, since one line too few or too many can shift all the
  // pairs after it.
  if (lines != out->records) {
    *error = idsName + ": " + std::to_string(lines) + " ids for " + std::to_string(out->records) + " messages";
    return false;
  }
  if (mismatch) {
    *error = idsName + ": ids of other messages than the database's";
    return false;
  }
  std::sort(userids.begin(), userids.end());
  userids.erase(std::unique(userids.begin(), userids.end()), userids.end());
  if (!marked && !namesFit(out->names, userids, files.namesPath, error)) return false;
  // Records a Remove marked go with this rebuild: their ids are free again.
  for (const IdHash& h : markedIds) out->ids.erase(h);
  // Moved only after namesFit has used them; the caller gets them ascending and without repeats.
  out->keptUserids = std::move(userids);
  if (!out->names.authors.empty())
    out->highestUserid = std::max(out->highestUserid, out->names.authors.back().userid);
  out->highestUserid = std::max(out->highestUserid, highestListed(fs, files.useridListPath));
  return true;
}

bool readCurrentSet(RunState& state, DatabaseKind* kind, ImportedDatabase* out) {
  std::string error;
  // Reads through readFiles, not files, so that a run which couldn't finish another's rebuild
  // still sees one whole committed set.
  if (readDatabaseSet(state.fs(), state.readFiles, kind, out, &error)) return true;
  print(state.console, {"**ERROR** " + error + "."});
  return false;
}

// useridList must be ascending. Names that don't fit it return kDamaged although the file itself
// loaded, and *out keeps what was read; *error is set only for kDamaged.
LoadStatus readNames(FileSystem& fs, const std::string& namesPath,
                     const std::vector<UseridNumber>& useridList, NamesFile* out, std::string* error) {
  std::string why;
  const LoadStatus s = namesPath.empty() ? LoadStatus::kMissing : loadNamesFile(fs, namesPath, out, &why);
  if (s == LoadStatus::kDamaged) *error = fileName(namesPath) + ": " + why;
  if (s == LoadStatus::kLoaded && !namesFit(*out, useridList, namesPath, error)) return LoadStatus::kDamaged;
  return s;
}

}  // namespace palimber
