#include "db/work_journal.h"

#include "console/fatal_error.h"
#include "core/temp_files.h"
#include "core/unique_token.h"
#include "db/file_names.h"

namespace palimber {
namespace {

// The decoder compares these bytes exactly. After a change here, journals left by earlier runs
// would be reported and kept, along with their work files.
constexpr std::string_view kHeader = "PALIMBER JOURNAL 1\n";

// The length lets the decoder check where the name ends: "abc" becomes "WORK 3:abc" and a newline.
std::string workLine(const std::string& name) {
  return "WORK " + std::to_string(name.size()) + ":" + name + "\n";
}

// The names a journal holds; false when it is not one of ours.
bool decodeJournal(const std::string& in, std::vector<std::string>* names) {
  names->clear();
  // A header cut short: the run died before it made any work file.
  if (in.size() < kHeader.size()) return kHeader.compare(0, in.size(), in) == 0;
  if (in.compare(0, kHeader.size(), kHeader) != 0) return false;
  size_t pos = kHeader.size();
  while (pos < in.size()) {
    const size_t end = in.find('\n', pos);
    if (end == std::string::npos) return true;  // torn last line: not made yet
    if (in.compare(pos, 5, "WORK ") != 0) return false;
    const size_t colon = in.find(':', pos + 5);
    // The colon must lie within this line and have at least one digit before it.
    if (colon == std::string::npos || colon > end || colon == pos + 5) return false;
    size_t len = 0;
    for (size_t i = pos + 5; i < colon; ++i) {
      // Digits may stand at pos + 5 to pos + 10, so a length has at most six of them and cannot
      // overflow.
      if (in[i] < '0' || in[i] > '9' || i - pos > 10) return false;
      len = len * 10 + static_cast<size_t>(in[i] - '0');
    }
    // The name must fill the line exactly. For "WORK 3:abc" at pos 19 the colon is at 25 and the
    // newline at 29, which is 25 + 1 + 3.
    if (colon + 1 + len != end) return false;
    names->push_back(in.substr(colon + 1, len));
    pos = end + 1;
  }
  return true;
}

// A failure when a plain file that is there cannot be removed.
IoResult removeIfPlain(FileSystem& fs, const std::string& name) {
  if (fs.entryTypeOf(name) != FileType::kRegular) return IoResult::success();
  IoResult r = fs.remove(name);
  return r.status == IoStatus::kNotFound ? IoResult::success() : r;
}

}  // namespace

WorkJournal::WorkJournal(FileSystem& fs) : fs_(fs) {
  if (IoResult r = start(); !r.ok()) fatalError(r);
}

IoResult WorkJournal::open(FileSystem& fs, const std::string& folder,
                           std::unique_ptr<WorkJournal>* journal) {
  std::unique_ptr<WorkJournal> made(new WorkJournal(fs, folder));
  IoResult r = made->start();
  if (r.ok()) *journal = std::move(made);
  return r;
}

IoResult WorkJournal::start() {
  for (int attempt = 0;; ++attempt) {
    token_ = uniqueToken();
    name_ = folder_ + journalName(token_);
    // Named for removal before it exists: a signal right after the open
    // must not leave it behind.
    temp_files::add(name_);
    IoResult r = fs_.open(name_, OpenMode::kCreateNew, &file_);
    if (r.ok()) break;
    temp_files::forget(name_);
    if (r.status != IoStatus::kExists || attempt == 8) {
      finished_ = true;
      return r;
    }
  }
  // Locked before anything is in it, so that no start takes it for a dead
  // run's.
  IoResult r = fs_.lock(name_, LockKind::kExclusive, &lock_);
  if (r.ok()) r = file_->writeAt(0, kHeader.data(), kHeader.size());
  if (r.ok()) r = file_->sync();
  if (!r.ok()) {
    // Not made whole: nothing is left to remove at the end.
    file_.reset();
    fs_.remove(name_);
    temp_files::forget(name_);
    finished_ = true;
    return r;
  }
  length_ = kHeader.size();
  return IoResult::success();
}

WorkJournal::~WorkJournal() {
  // After finish the journal is gone and file_ is null, so nothing is left to do.
  if (finished_) return;
  for (const std::string& w : made_)
    if (fs_.entryTypeOf(w) == FileType::kRegular) fs_.remove(w);
  temp_files::clearWorkFiles();
  file_.reset();
  fs_.remove(name_);
  temp_files::forget(name_);
}

void WorkJournal::finish() {
  for (const std::string& w : made_) check(removeIfPlain(fs_, w));
  temp_files::clearWorkFiles();
  IoResult closed = file_->close();
  file_.reset();
  check(closed);
  check(fs_.remove(name_));
  temp_files::forget(name_);
  finished_ = true;
}

void WorkJournal::finishLeavingLeftovers() {
  bool gone = true;
  for (const std::string& w : made_) gone = removeIfPlain(fs_, w).ok() && gone;
  temp_files::clearWorkFiles();
  file_->close();
  file_.reset();
  // A file left behind stays named: once this run is over, the next start
  // finds it through the journal.
  if (gone) fs_.remove(name_);
  temp_files::forget(name_);
  finished_ = true;
}

IoResult WorkJournal::append(const std::string& line) {
  IoResult r = file_->writeAt(length_, line.data(), line.size());
  if (r.ok()) length_ += line.size();
  return r;
}

std::unique_ptr<RecordFile> WorkJournal::createWorkFile(int64_t k, std::string* name) {
  for (const std::string& candidate : {workFileName(k), workFileName(k, token_)}) {
    // A name somebody else has is passed over before it is written down.
    if (fs_.entryTypeOf(candidate) != FileType::kNone) continue;
    check(append(workLine(candidate)));
    made_.push_back(candidate);
    temp_files::addWorkFile(candidate);
    std::unique_ptr<File> f;
    IoResult r = fs_.open(candidate, OpenMode::kCreateNew, &f);
    if (r.status == IoStatus::kExists) {
      // Taken in the meantime: not ours to remove, not even by a signal.
      made_.pop_back();
      temp_files::forgetWorkFile(candidate);
      continue;
    }
    check(r);
    *name = candidate;
    return std::make_unique<RecordFile>(std::make_unique<BufferedFile>(std::move(f), candidate));
  }
  fatalError(ErrorKind::kFileAlreadyExists, workFileName(k, token_));
}

IoResult WorkJournal::createFile(const std::string& suffix, OpenMode mode,
                                 std::unique_ptr<File>* file, std::string* path) {
  const std::string bare = std::string(kWorkFilePrefix) + token_ + suffix;
  const std::string name = folder_ + bare;
  if (IoResult r = append(workLine(bare)); !r.ok()) return r;
  made_.push_back(name);
  temp_files::addWorkFile(name);
  IoResult r = fs_.open(name, mode, file);
  if (r.status == IoStatus::kExists) {
    // Somebody else's: neither this run's to remove nor a signal's.
    made_.pop_back();
    temp_files::forgetWorkFile(name);
  }
  if (r.ok()) *path = name;
  return r;
}

void removeAbandonedWorkFiles(FileSystem& fs, const CommitWarning& warn) {
  removeAbandonedWorkFiles(fs, "", warn, CleanupFailure::kEndsRun);
}

void removeAbandonedWorkFiles(FileSystem& fs, const std::string& folder, const CommitWarning& warn,
                              CleanupFailure onFailure) {
  std::vector<std::string> names;
  // "data/" lists as "data", "/" as itself.
  const std::string dir =
      folder.empty() ? "." : folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder;
  if (!fs.listFiles(dir, &names).ok()) return;
  for (const std::string& journal : names) {
    if (!isJournalName(journal)) continue;
    const std::string path = folder + journal;
    std::unique_ptr<FileLock> lock;
    // A journal still locked belongs to a run that is alive.
    if (!fs.lock(path, LockKind::kExclusive, &lock).ok()) continue;
    std::unique_ptr<File> f;
    if (!fs.open(path, OpenMode::kOwnRead, &f).ok()) continue;
    uint64_t len = 0;
    std::string bytes;
    if (f->length(&len).ok() && len <= (uint64_t{1} << 24)) {
      bytes.resize(len);
      size_t got = 0;
      if (!f->readAt(0, bytes.data(), bytes.size(), &got).ok()) continue;
      bytes.resize(got);
    }
    f->close();
    std::vector<std::string> work;
    if (!decodeJournal(bytes, &work)) {
      warn(path + ": left alone: not a journal of this program");
      continue;
    }
    bool ours = true;
    for (const std::string& w : work) {
      if (!isProgramFileName(w) || isJournalName(w)) {
        warn(path + ": left alone: " + w + " is not a work file name");
        ours = false;
        break;
      }
    }
    if (!ours) continue;
    auto removed = [&](const std::string& name) {
      IoResult r = removeIfPlain(fs, name);
      if (!r.ok() && onFailure == CleanupFailure::kEndsRun) fatalError(r);
      return r.ok();
    };
    bool gone = true;
    for (const std::string& w : work) gone = removed(folder + w) && gone;
    // The journal is how a later start finds what could not go now.
    if (gone) removed(path);
  }
}

}  // namespace palimber
