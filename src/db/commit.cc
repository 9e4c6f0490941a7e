#include "db/commit.h"

#include <set>

#include "console/fatal_error.h"
#include "core/temp_files.h"
#include "core/unique_token.h"
#include "db/file_names.h"

namespace palimber {
namespace {

constexpr std::string_view kHeader = "PALIMBER COMMIT 2\n";
constexpr std::string_view kCommitLine = "COMMIT\n";

void appendCounted(std::string& out, const std::string& s) {
  out += std::to_string(s.size());
  out += ':';
  out += s;
}

bool readCounted(const std::string& in, size_t* pos, std::string* s) {
  const size_t colon = in.find(':', *pos);
  if (colon == std::string::npos || colon == *pos || colon - *pos > 6) return false;
  size_t len = 0;
  for (size_t i = *pos; i < colon; ++i) {
    if (in[i] < '0' || in[i] > '9') return false;
    len = len * 10 + static_cast<size_t>(in[i] - '0');
  }
  if (colon + 1 + len > in.size()) return false;
  *s = in.substr(colon + 1, len);
  *pos = colon + 1 + len;
  return true;
}

std::string fileLine(const CommitLine& f) {
  std::string line = f.remove ? "DEL " : "NEW ";
  appendCounted(line, f.role);
  line += ' ';
  appendCounted(line, f.target);
  if (!f.remove) {
    line += ' ';
    appendCounted(line, f.temp);
  }
  line += '\n';
  return line;
}

std::string folderOf(const std::string& path) {
  const std::string dir = directoryPart(path);
  return dir.empty() ? "." : dir;
}

std::string readWhole(FileSystem& fs, const std::string& name) {
  std::unique_ptr<File> f;
  check(fs.open(name, OpenMode::kOwnRead, &f));
  uint64_t len = 0;
  check(f->length(&len));
  std::string bytes;
  // A record is a few hundred bytes; anything far larger is none of ours.
  if (len <= 1 << 16) {
    bytes.resize(len);
    size_t got = 0;
    check(f->readAt(0, bytes.data(), bytes.size(), &got));
    bytes.resize(got);
  } else {
    bytes = "oversized";
  }
  check(f->close());
  return bytes;
}

// Why a line of a record cannot be applied to these targets, or empty.
std::string checkLine(const CommitLine& f, const CommitTargets& targets) {
  auto it = targets.find(f.role);
  if (it == targets.end()) return "unknown file role " + f.role;
  if (f.target != filePart(it->second)) return f.target + " is not this database's " + f.role;
  if (!f.remove && !isProgramFileName(f.temp)) return f.temp + " is not a temporary file of this program";
  return {};
}

// The record at `record`, decoded and checked against the targets; the
// reason it is not applied otherwise.
std::string readRecord(FileSystem& fs, const std::string& record, const CommitTargets& targets,
                       std::vector<CommitLine>* files, bool* committed) {
  if (fs.entryTypeOf(record) != FileType::kRegular) return "not a plain file";
  if (!decodeCommitRecord(readWhole(fs, record), files, committed))
    return "not a commit record of this program";
  for (const CommitLine& f : *files)
    if (std::string why = checkLine(f, targets); !why.empty()) return why;
  return {};
}

}  // namespace

std::string encodeCommitRecord(const std::vector<CommitLine>& files, bool committed) {
  std::string out(kHeader);
  for (const CommitLine& f : files) out += fileLine(f);
  if (committed) out += kCommitLine;
  return out;
}

bool decodeCommitRecord(const std::string& in, std::vector<CommitLine>* files, bool* committed) {
  files->clear();
  *committed = false;
  // A header cut short: the rebuild died before it named any file.
  if (in.size() < kHeader.size()) return kHeader.compare(0, in.size(), in) == 0;
  if (in.compare(0, kHeader.size(), kHeader) != 0) return false;
  size_t pos = kHeader.size();
  while (pos < in.size()) {
    const size_t end = in.find('\n', pos);
    // A line cut short by a kill: the file it was to name was never made.
    if (end == std::string::npos) return true;
    if (in.compare(pos, end + 1 - pos, kCommitLine) == 0) {
      *committed = end + 1 == in.size() && !files->empty();
      return *committed;
    }
    CommitLine f;
    f.remove = in.compare(pos, 4, "DEL ") == 0;
    if (!f.remove && in.compare(pos, 4, "NEW ") != 0) return false;
    size_t p = pos + 4;
    if (!readCounted(in, &p, &f.role) || p >= in.size() || in[p++] != ' ') return false;
    if (f.remove) {
      if (!readCounted(in, &p, &f.target) || p != end) return false;
    } else {
      if (!readCounted(in, &p, &f.target) || p >= in.size() || in[p++] != ' ') return false;
      if (!readCounted(in, &p, &f.temp) || p != end) return false;
    }
    files->push_back(std::move(f));
    pos = end + 1;
  }
  return true;
}

RebuildCommit::RebuildCommit(FileSystem& fs, const std::string& databasePath)
    : fs_(fs), record_(commitRecordName(databasePath)) {
  temp_files::add(record_);
  IoResult r = fs_.open(record_, OpenMode::kCreateNew, &recordFile_);
  if (r.ok()) {
    r = recordFile_->writeAt(0, kHeader.data(), kHeader.size());
    recordLength_ = kHeader.size();
    if (!r.ok()) {
      // Not made whole: no destructor will run for it.
      recordFile_.reset();
      fs_.remove(record_);
    }
  }
  if (!r.ok()) {
    temp_files::forget(record_);
    fatalError(r);
  }
}

RebuildCommit::~RebuildCommit() {
  if (durable_) return;
  // Unfinished: the new files go, then the record that names them.
  recordFile_.reset();
  for (const NewFile& f : files_) {
    if (f.temp.empty()) continue;
    fs_.remove(f.temp);
    temp_files::forget(f.temp);
  }
  fs_.remove(record_);
  temp_files::forget(record_);
}

void RebuildCommit::append(const std::string& line) {
  // Not synced: a kill keeps what was written, and a lost line after a
  // power failure only leaves an unfinished file behind, never a claim on
  // a file the program did not make.
  check(recordFile_->writeAt(recordLength_, line.data(), line.size()));
  recordLength_ += line.size();
}

std::string RebuildCommit::createFile(const std::string& role, const std::string& target,
                                      std::unique_ptr<File>* file) {
  NewFile f{role, target, newFileName(target, uniqueToken(), role)};
  temp_files::add(f.temp);
  files_.push_back(f);
  append(fileLine({role, filePart(target), filePart(f.temp)}));
  IoResult r = fs_.open(f.temp, OpenMode::kCreateNew, file);
  if (!r.ok()) {
    // Nothing was made: the record must not claim a file under that name.
    files_.pop_back();
    temp_files::forget(f.temp);
    fatalError(r);
  }
  return f.temp;
}

void RebuildCommit::removeFile(const std::string& role, const std::string& target) {
  files_.push_back({role, target, std::string()});
  append(fileLine({role, filePart(target), std::string(), true}));
}

void RebuildCommit::commit() {
  // A target that is a directory or a device could never be replaced or
  // removed; find that out before anything is committed.
  std::set<std::string> folders;
  for (const NewFile& f : files_) {
    const FileType t = f.temp.empty() ? fs_.entryTypeOf(f.target) : fs_.typeOf(f.target);
    if (t == FileType::kDirectory || t == FileType::kOther)
      fatalError(ErrorKind::kPathFileAccessError, f.target);
    folders.insert(folderOf(f.target));
  }
  for (const std::string& dir : folders) check(fs_.syncDirectory(dir));
  append(std::string(kCommitLine));
  check(recordFile_->sync());
  {
    // From here the new files belong to the commit and must stay, all of
    // them together, whatever ends the run.
    temp_files::SignalHold hold;
    durable_ = true;
    temp_files::forget(record_);
    for (const NewFile& f : files_)
      if (!f.temp.empty()) temp_files::forget(f.temp);
  }
  IoResult closed = recordFile_->close();
  recordFile_.reset();
  check(closed);
  check(fs_.syncDirectory(folderOf(record_)));
  for (const NewFile& f : files_)
    if (!f.temp.empty()) check(fs_.replace(f.temp, f.target));
  // The files the new set drops go after every new one is in place.
  for (const NewFile& f : files_) {
    if (!f.temp.empty()) continue;
    IoResult r = fs_.remove(f.target);
    if (r.status != IoStatus::kNotFound) check(r);
  }
  for (const std::string& dir : folders) check(fs_.syncDirectory(dir));
  check(fs_.remove(record_));
  check(fs_.syncDirectory(folderOf(record_)));
}

void recoverCommit(FileSystem& fs, const std::string& databasePath, const CommitTargets& targets,
                   const CommitWarning& warn) {
  const std::string record = commitRecordName(databasePath);
  if (fs.entryTypeOf(record) == FileType::kNone) return;
  auto refuse = [&](const std::string& why) { warn(record + ": not applied: " + why); };
  std::vector<CommitLine> files;
  bool committed = false;
  if (std::string why = readRecord(fs, record, targets, &files, &committed); !why.empty())
    return refuse(why);
  std::vector<std::string> temps;
  for (const CommitLine& f : files)
    temps.push_back(f.remove ? std::string() : directoryPart(targets.at(f.role)) + f.temp);

  std::set<std::string> folders{folderOf(record)};
  if (!committed) {
    // The rebuild died before its commit: the old files are whole, and the
    // new ones it made are of no use.
    for (const std::string& t : temps) {
      if (t.empty() || fs.entryTypeOf(t) != FileType::kRegular) continue;
      IoResult r = fs.remove(t);
      if (r.status != IoStatus::kNotFound) check(r);
    }
  } else {
    // The renames ran in order, so the files still there must be the last
    // ones; anything else is not this program's doing.
    bool seenPresent = false;
    std::vector<bool> present(temps.size(), false);
    for (size_t i = 0; i < temps.size(); ++i) {
      if (files[i].remove) {
        const FileType t = fs.entryTypeOf(targets.at(files[i].role));
        if (t == FileType::kDirectory || t == FileType::kOther)
          return refuse(files[i].target + " cannot be removed");
        continue;
      }
      const FileType t = fs.entryTypeOf(temps[i]);
      if (t != FileType::kNone && t != FileType::kRegular)
        return refuse(files[i].temp + " is not a plain file");
      present[i] = t == FileType::kRegular;
      if (present[i]) {
        seenPresent = true;
      } else if (seenPresent) {
        return refuse(files[i].temp + " is missing: the set is not whole");
      }
      const FileType target = fs.typeOf(targets.at(files[i].role));
      if (present[i] && (target == FileType::kDirectory || target == FileType::kOther))
        return refuse(files[i].target + " cannot be replaced");
    }
    for (size_t i = 0; i < temps.size(); ++i) {
      if (!present[i]) continue;
      check(fs.replace(temps[i], targets.at(files[i].role)));
      folders.insert(folderOf(temps[i]));
    }
    for (const CommitLine& f : files) {
      if (!f.remove) continue;
      IoResult r = fs.remove(targets.at(f.role));
      if (r.status != IoStatus::kNotFound) check(r);
      folders.insert(folderOf(targets.at(f.role)));
    }
  }
  for (const std::string& dir : folders) check(fs.syncDirectory(dir));
  check(fs.remove(record));
  check(fs.syncDirectory(folderOf(record)));
}

bool committedSet(FileSystem& fs, const std::string& databasePath, const CommitTargets& targets,
                  CommitTargets* read, std::string* why) {
  *read = targets;
  const std::string record = commitRecordName(databasePath);
  if (fs.entryTypeOf(record) == FileType::kNone) return true;
  std::vector<CommitLine> files;
  bool committed = false;
  *why = readRecord(fs, record, targets, &files, &committed);
  if (!why->empty()) return false;
  // Unfinished: the old set is whole where it always was.
  if (!committed) return true;
  for (const CommitLine& f : files) {
    std::string& path = (*read)[f.role];
    if (f.remove) {
      path.clear();
      continue;
    }
    const std::string temp = directoryPart(targets.at(f.role)) + f.temp;
    if (fs.entryTypeOf(temp) == FileType::kRegular) path = temp;
  }
  return true;
}

}  // namespace palimber
