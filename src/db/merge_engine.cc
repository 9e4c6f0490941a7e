#include "db/merge_engine.h"

#include <algorithm>
#include <memory>
#include <queue>

#include <sys/resource.h>

#include "db/run_state.h"
#include "console/fatal_error.h"
#include "console/print.h"
#include "core/temp_files.h"
#include "db/buffered_file.h"
#include "db/commit.h"
#include "db/database.h"
#include "db/database_lock.h"
#include "db/file_names.h"

namespace palimber {
namespace {

// How many inputs may stay open for the whole merge. Beyond that each is
// reopened for every chunk it reads, so that an import of thousands of
// work files stays within the open-file limit.
size_t openFileRoom() {
  struct rlimit rl;
  if (::getrlimit(RLIMIT_NOFILE, &rl) != 0) return 64;
  if (rl.rlim_cur < rl.rlim_max && rl.rlim_cur < 65536) {
    rl.rlim_cur = std::min<rlim_t>(rl.rlim_max, 65536);
    ::setrlimit(RLIMIT_NOFILE, &rl);
    ::getrlimit(RLIMIT_NOFILE, &rl);
  }
  // Room for the output, the userid list, the commit and the terminal.
  return rl.rlim_cur > 128 ? static_cast<size_t>(rl.rlim_cur) - 64 : 64;
}
// Read buffers of all inputs together.
constexpr size_t kInputBufferBudget = size_t{16} << 20;

}  // namespace

// One merge input: whole records, read a chunk at a time. A partial record
// at the end is never delivered.
class InputCursor {
 public:
  InputCursor(FileSystem& fs, std::string name, size_t chunkRecords, bool keepOpen, bool own)
      : fs_(fs), name_(std::move(name)), keepOpen_(keepOpen), own_(own) {
    buf_.resize(chunkRecords * kRecordSize);
    std::unique_ptr<File> f;
    if (!openFile(&f)) return;  // no such file: an empty input
    uint64_t len = 0;
    check(f->length(&len));
    records_ = static_cast<int64_t>(len / kRecordSize);
    file_ = std::move(f);
    // The first chunk comes with the opening; a small input is then done
    // with its file at once.
    refill();
    if (!keepOpen_) close();
  }

  int64_t recordCount() const { return records_; }

  // The next record, or false when the input is exhausted.
  bool next(MessageRecord* r) {
    if (pos_ == len_) {
      if (!refill()) return false;
    }
    *r = decodeRecord(buf_.data() + pos_);
    pos_ += kRecordSize;
    return true;
  }

  void close() {
    if (file_) {
      std::unique_ptr<File> f = std::move(file_);
      check(f->close());
    }
  }

 private:
  bool openFile(std::unique_ptr<File>* f) {
    if (name_.find('\0') != std::string::npos) return false;
    // The program's own work files are never read through a link.
    IoResult r = fs_.open(name_, own_ ? OpenMode::kOwnRead : OpenMode::kRead, f);
    if (r.status == IoStatus::kNotFound) return false;
    check(r);
    return true;
  }

  bool refill() {
    const int64_t left = records_ - taken_;
    if (left <= 0) {
      pos_ = len_ = 0;
      return false;
    }
    const size_t want =
        static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(buf_.size() / kRecordSize))) *
        kRecordSize;
    const uint64_t offset = static_cast<uint64_t>(taken_) * kRecordSize;
    size_t got = 0;
    if (file_) {
      check(file_->readAt(offset, buf_.data(), want, &got));
    } else {
      std::unique_ptr<File> f;
      if (!openFile(&f)) return false;
      check(f->readAt(offset, buf_.data(), want, &got));
      check(f->close());
    }
    got -= got % kRecordSize;
    if (got == 0) {
      records_ = taken_;  // the file shrank under us: it ends here
      return false;
    }
    taken_ += static_cast<int64_t>(got / kRecordSize);
    pos_ = 0;
    len_ = got;
    return true;
  }

  FileSystem& fs_;
  std::string name_;
  bool keepOpen_;
  bool own_;
  std::unique_ptr<File> file_;
  std::vector<uint8_t> buf_;
  size_t pos_ = 0, len_ = 0;
  int64_t records_ = 0;
  int64_t taken_ = 0;
};

namespace {

// The distinct userids of the written records, ascending. New userids wait
// in a buffer that is folded into the sorted list when it grows as large as
// the list, which keeps the whole collection O(n log n).
class DistinctUserids {
 public:
  void add(UseridNumber u) {
    // Most records repeat a userid seen before: skip those cheaply.
    if (u == last_ || std::binary_search(sorted_.begin(), sorted_.end(), u)) return;
    last_ = u;
    pending_.push_back(u);
    if (pending_.size() >= std::max<size_t>(65536, sorted_.size())) fold();
  }
  std::vector<UseridNumber> take() {
    fold();
    return std::move(sorted_);
  }

 private:
  void fold() {
    if (pending_.empty()) return;
    std::sort(pending_.begin(), pending_.end());
    pending_.erase(std::unique(pending_.begin(), pending_.end()), pending_.end());
    std::vector<UseridNumber> merged;
    merged.reserve(sorted_.size() + pending_.size());
    std::set_union(sorted_.begin(), sorted_.end(), pending_.begin(), pending_.end(),
                   std::back_inserter(merged));
    sorted_.swap(merged);
    pending_.clear();
  }

  std::vector<UseridNumber> sorted_;
  std::vector<UseridNumber> pending_;
  UseridNumber last_ = 0;  // 0 is never written
};

void writeUseridFile(std::unique_ptr<File> file, const std::string& name,
                     const std::vector<UseridNumber>& list) {
  BufferedFile f(std::move(file), name, 1 << 20);
  uint8_t bytes[kUseridSize];
  uint64_t offset = 0;
  for (UseridNumber u : list) {
    putInt32(bytes, u);
    f.write(offset, bytes, kUseridSize);
    offset += kUseridSize;
  }
  f.sync();
  f.close();
}

std::string folderOf(const std::string& path) {
  const std::string dir = directoryPart(path);
  return dir.empty() ? "." : dir;
}

}  // namespace

int64_t findUseridIndex(const std::vector<UseridNumber>& table, UseridNumber key) {
  auto it = std::lower_bound(table.begin(), table.end(), key);
  if (it == table.end() || *it != key) return 0;
  return static_cast<int64_t>(it - table.begin()) + 1;
}

void addDistinctUserid(std::vector<UseridNumber>& table, UseridNumber u) {
  auto it = std::lower_bound(table.begin(), table.end(), u);
  if (it == table.end() || *it != u) table.insert(it, u);
}

MergeSession::MergeSession(RunState& state, size_t expectedInputs)
    : state_(state),
      chunkRecords_(std::clamp<size_t>(
          kInputBufferBudget / std::max<size_t>(expectedInputs, 1) / kRecordSize, 256, 8192)),
      openRoom_(openFileRoom()) {
  FileSystem& fs = state.fs();
  output_ = resolveDatabaseFiles(fs, state.databaseName, state.useridListName);
  // The user named the database, not the program's files beside it.
  if (fs.typeOf(folderOf(output_.databasePath)) != FileType::kDirectory)
    fatalError(ErrorKind::kPathNotFound, state.databaseName);
  if (output_.databasePath == state.lockedPath) {
    requireWriteLock(state);
  } else {
    switch (lockDatabase(fs, output_.databasePath, LockKind::kExclusive, &outputLock_)) {
      case LockOutcome::kHeld:
        break;
      case LockOutcome::kBusy:
        fatalError(ErrorKind::kDatabaseInUse, state.databaseName);
      case LockOutcome::kUnavailable:
        fatalError(ErrorKind::kPermissionDenied, lockFileName(output_.databasePath));
    }
    recoverDatabase(state, output_);
  }
  commit_ = std::make_unique<RebuildCommit>(fs, output_.databasePath);
  std::unique_ptr<File> f;
  tempDatabase_ = commit_->createFile("DB", output_.databasePath, &f);
  out_ = std::make_unique<BufferedFile>(std::move(f), tempDatabase_, 1 << 20);
  tempUseridList_ = commit_->createFile("UID", output_.useridListPath, &useridFile_);
}

MergeSession::~MergeSession() = default;

std::unique_ptr<File> MergeSession::createCommitFile(const std::string& role) {
  const std::string target = role == "NAMES" ? output_.namesPath : output_.idsPath;
  std::unique_ptr<File> f;
  commit_->createFile(role, target, &f);
  return f;
}

void MergeSession::addInput(const MergeInput& input) {
  const bool keepOpen = cursors_.size() < openRoom_;
  cursors_.push_back(std::make_unique<InputCursor>(state_.fs(), input.name, chunkRecords_,
                                                   keepOpen, input.deleteAfter));
  inputs_.push_back(input);
}

void MergeSession::run() {
  RunState& state = state_;
  FileSystem& fs = state.fs();
  closeDatabase(state);
  state.releaseMemoryCopy();
  state.mergeInputTotal = 0;
  for (const auto& c : cursors_) state.mergeInputTotal += c->recordCount();

  // Smallest message number first; among equal numbers the lowest index.
  struct Head {
    MessageRecord r;
    size_t index;
  };
  auto later = [](const Head& a, const Head& b) {
    if (a.r.msgNumber != b.r.msgNumber) return a.r.msgNumber > b.r.msgNumber;
    return a.index > b.index;
  };
  std::priority_queue<Head, std::vector<Head>, decltype(later)> heap(later);
  for (size_t i = 0; i < cursors_.size(); ++i) {
    Head h{{}, i};
    if (cursors_[i]->next(&h.r)) heap.push(h);
  }

  int32_t lastWritten = 0;
  bool anyWritten = false;
  PackedDate firstDate = 0, lastDate = 0;
  uint64_t offset = 0;
  DistinctUserids userids;
  uint8_t bytes[kRecordSize];
  while (!heap.empty()) {
    Head h = heap.top();
    heap.pop();
    const MessageRecord& r = h.r;
    if (r.msgNumber != lastWritten && r.userid != 0) {
      encodeRecord(r, bytes);
      out_->write(offset, bytes, kRecordSize);
      offset += kRecordSize;
      lastWritten = r.msgNumber;
      lastDate = r.date;
      if (!anyWritten) firstDate = r.date;
      anyWritten = true;
      userids.add(r.userid);
    }
    if (cursors_[h.index]->next(&h.r)) heap.push(h);
  }
  for (auto& c : cursors_) c->close();
  cursors_.clear();
  print(state.console, {"done"});

  state.useridList = userids.take();
  out_->sync();
  out_->close();
  out_.reset();
  writeUseridFile(std::move(useridFile_), tempUseridList_, state.useridList);
  commit_->commit();
  if (outputLock_) {
    // The new database is the current one from now on, and so is its lock.
    state.databaseLock = std::move(outputLock_);
    state.lockedPath = output_.databasePath;
    state.writeLocked = true;
  }

  openDatabase(state);
  for (const MergeInput& in : inputs_) {
    if (!in.deleteAfter) continue;
    IoResult r = fs.remove(in.name);
    if (r.status != IoStatus::kNotFound) check(r);
    temp_files::forget(in.name);
  }

  state.periodDays = dayNumber(lastDate) - dayNumber(firstDate) + 1;
  print(state.console, {"Total:", state.recordCount, "messages, from ", dateText(firstDate), " to ",
                        dateText(lastDate), ", a period of", state.periodDays, "days"});
}

void mergeRuns(RunState& state, const std::vector<MergeInput>& inputs) {
  MergeSession session(state, inputs.size());
  for (const MergeInput& in : inputs) session.addInput(in);
  session.run();
}

void writeUseridList(RunState& state) { state.useridListCurrent = true; }

void mergeWorkFiles(RunState& state, int64_t n, bool previousDatabaseLast) {
  std::vector<MergeInput> inputs;
  for (int64_t i = 1; i <= n; ++i)
    inputs.push_back({state.workFileNames[static_cast<size_t>(i - 1)], true});
  if (previousDatabaseLast) inputs.push_back({state.databaseName, false});
  print(state.console, {"Merging records to database ..."}, LineEnd::kKeep);
  mergeRuns(state, inputs);
  writeUseridList(state);
  state.pendingAction.clear();
}

}  // namespace palimber
