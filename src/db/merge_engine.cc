#include "db/merge_engine.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <sys/resource.h>

#include "db/run_state.h"
#include "console/fatal_error.h"
#include "console/print.h"
#include "core/temp_files.h"
#include "db/buffered_file.h"
#include "db/commit.h"
#include "db/database.h"
#include "db/database_lock.h"
#include "db/distinct_userids.h"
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
// Read buffers of all inputs together, and the most and least one input
// gets: a few large reads for the pack and a Merge, a small buffer for each
// of the thousands of work files of a large import.
constexpr size_t kInputBufferBudget = size_t{16} << 20;
constexpr size_t kMaxInputBuffer = size_t{256} << 10;
constexpr size_t kMinInputBuffer = size_t{256} * kRecordSize;
// Bytes of the new database written at a time: whole records.
constexpr size_t kOutputBlock = (size_t{1} << 20) / kRecordSize * kRecordSize;

}  // namespace

// One merge input: whole records, read a chunk at a time. A partial record
// at the end is never delivered.
class InputCursor {
 public:
  InputCursor(FileSystem& fs, std::string name, size_t bufferBytes, bool keepOpen, bool own)
      : fs_(fs), name_(std::move(name)), keepOpen_(keepOpen), own_(own) {
    std::unique_ptr<File> f;
    if (!openFile(&f)) return;  // no such file: an empty input
    uint64_t len = 0;
    check(f->length(&len));
    records_ = static_cast<int64_t>(len / kRecordSize);
    file_ = std::move(f);
    // No larger than the input: a work file of a few records gets a few
    // records' room.
    const uint64_t room = std::min<uint64_t>(std::max<size_t>(bufferBytes / kRecordSize, 1),
                                             static_cast<uint64_t>(records_));
    capacity_ = static_cast<size_t>(room) * kRecordSize;
    if (capacity_ > 0) buf_.reset(new uint8_t[capacity_]);
    // The first chunk comes with the opening; a small input is then done
    // with its file at once.
    refill();
    if (!keepOpen_) close();
  }

  int64_t recordCount() const { return records_; }

  // The records read and not taken yet: whole records from begin() to end().
  const uint8_t* begin() const { return pos_; }
  const uint8_t* end() const { return end_; }
  void takeUpTo(const uint8_t* p) { pos_ = p; }

  // With every record read taken: reads the next chunk. False at the end
  // of the input.
  bool refill() {
    pos_ = end_ = buf_.get();
    const int64_t left = records_ - taken_;
    if (left <= 0) return false;
    const size_t want =
        static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(capacity_ / kRecordSize))) *
        kRecordSize;
    const uint64_t offset = static_cast<uint64_t>(taken_) * kRecordSize;
    size_t got = 0;
    if (file_) {
      check(file_->readAt(offset, buf_.get(), want, &got));
    } else {
      std::unique_ptr<File> f;
      if (!openFile(&f)) return false;
      check(f->readAt(offset, buf_.get(), want, &got));
      check(f->close());
    }
    got -= got % kRecordSize;
    if (got == 0) {
      records_ = taken_;  // the file shrank under us: it ends here
      return false;
    }
    taken_ += static_cast<int64_t>(got / kRecordSize);
    end_ = buf_.get() + got;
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

  FileSystem& fs_;
  std::string name_;
  bool keepOpen_;
  bool own_;
  std::unique_ptr<File> file_;
  std::unique_ptr<uint8_t[]> buf_;
  size_t capacity_ = 0;
  const uint8_t* pos_ = nullptr;
  const uint8_t* end_ = nullptr;
  int64_t records_ = 0;
  int64_t taken_ = 0;
};

namespace {

// Where each input stands in the merge: its next record's number and its
// index in one key, number * 2^32 + index, so that a single comparison
// orders two inputs, smallest number first and the lowest index among
// equal numbers. An exhausted input is kDone.
constexpr int64_t kDone = INT64_MAX;

int64_t mergeKey(int32_t number, size_t index) {
  return int64_t{number} * 4294967296 + static_cast<int64_t>(index);
}

size_t inputOf(int64_t key) { return static_cast<size_t>(key & 0xFFFFFFFF); }

// A tournament over the inputs' keys in which every inner node keeps the
// loser of its match: a new key of the winner's input plays only the
// matches on its own path, log2(inputs) comparisons without branches.
class LoserTree {
 public:
  explicit LoserTree(const std::vector<int64_t>& keys) : n_(keys.size()), nodes_(n_ + 1, kDone) {
    if (n_ == 0) return;
    std::vector<int64_t> winners(2 * n_);
    for (size_t i = 0; i < n_; ++i) winners[n_ + i] = keys[i];
    for (size_t j = n_ - 1; j >= 1; --j) {
      const int64_t a = winners[2 * j], b = winners[2 * j + 1];
      winners[j] = std::min(a, b);
      nodes_[j] = std::max(a, b);
    }
    winner_ = winners[1];
  }

  // The smallest key of all; kDone once every input is exhausted.
  int64_t winner() const { return winner_; }

  // The winner's input has moved on to `key`.
  void replaceWinner(int64_t key) {
    for (size_t j = (n_ + inputOf(winner_)) >> 1; j > 0; j >>= 1) {
      const int64_t loser = nodes_[j];
      nodes_[j] = std::max(loser, key);
      key = std::min(loser, key);
    }
    winner_ = key;
  }

  // The smallest key of the other inputs: it lost only to the winner, so
  // it waits on the winner's path.
  int64_t runnerUp() const {
    int64_t best = kDone;
    for (size_t j = (n_ + inputOf(winner_)) >> 1; j > 0; j >>= 1) best = std::min(best, nodes_[j]);
    return best;
  }

 private:
  size_t n_;
  std::vector<int64_t> nodes_;  // 1 to n - 1: the losers
  int64_t winner_ = kDone;
};

// The written side of a merge: the write rule, the new database in large
// blocks, its first and last dates and its distinct userids. Records are
// copied as they stand, byte for byte.
class RecordSink {
 public:
  RecordSink(File& file, DistinctUserids& userids)
      : file_(file), userids_(userids), block_(new uint8_t[kOutputBlock]), out_(block_.get()) {}

  // One record: written unless it repeats the last written number or is
  // marked removed. The last written number starts at 0.
  void takeOne(const uint8_t* p) {
    const int32_t number = getInt32(p);
    const UseridNumber userid = getInt32(p + 7);
    if (number == lastWritten_ || userid == 0) return;
    if (out_ == block_.get() + kOutputBlock) flush();
    std::memcpy(out_, p, kRecordSize);
    out_ += kRecordSize;
    lastWritten_ = number;
    userids_.add(userid);
  }

  // The records of input `index` from p on, up to end or to the first one
  // whose key is not below `bound`; returns where it stopped.
  const uint8_t* takeRun(const uint8_t* p, const uint8_t* end, size_t index, int64_t bound) {
    while (p != end) {
      if (out_ == block_.get() + kOutputBlock) flush();
      const size_t room = static_cast<size_t>(block_.get() + kOutputBlock - out_) / kRecordSize;
      const size_t left = static_cast<size_t>(end - p) / kRecordSize;
      const uint8_t* stop = p + std::min(room, left) * kRecordSize;
      uint8_t* out = out_;
      int32_t last = lastWritten_;
      bool stopped = false;
      for (; p != stop; p += kRecordSize) {
        const int32_t number = getInt32(p);
        if (mergeKey(number, index) >= bound) {
          stopped = true;
          break;
        }
        const UseridNumber userid = getInt32(p + 7);
        if (number != last && userid != 0) {
          std::memcpy(out, p, kRecordSize);
          out += kRecordSize;
          last = number;
          userids_.add(userid);
        }
      }
      out_ = out;
      lastWritten_ = last;
      if (stopped) break;
    }
    return p;
  }

  // Writes what is left; returns the bytes written in all.
  uint64_t finish() {
    flush();
    return offset_;
  }
  PackedDate firstDate() const { return firstDate_; }
  PackedDate lastDate() const { return lastDate_; }

 private:
  void flush() {
    const size_t n = static_cast<size_t>(out_ - block_.get());
    if (n == 0) return;
    if (offset_ == 0) firstDate_ = getInt16(block_.get() + 4);
    lastDate_ = getInt16(out_ - kRecordSize + 4);
    check(file_.writeAt(offset_, block_.get(), n));
    offset_ += n;
    out_ = block_.get();
  }

  File& file_;
  DistinctUserids& userids_;
  std::unique_ptr<uint8_t[]> block_;
  uint8_t* out_;
  uint64_t offset_ = 0;
  int32_t lastWritten_ = 0;
  PackedDate firstDate_ = 0, lastDate_ = 0;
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
      inputBufferBytes_(std::clamp(kInputBufferBudget / std::max<size_t>(expectedInputs, 1),
                                   kMinInputBuffer, kMaxInputBuffer)),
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
  tempDatabase_ = commit_->createFile("DB", output_.databasePath, &out_);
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
  cursors_.push_back(std::make_unique<InputCursor>(state_.fs(), input.name, inputBufferBytes_,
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

  DistinctUserids userids;
  RecordSink sink(*out_, userids);
  {
    auto headKey = [this](size_t i) {
      InputCursor& c = *cursors_[i];
      if (c.begin() == c.end() && !c.refill()) return kDone;
      return mergeKey(getInt32(c.begin()), i);
    };
    std::vector<int64_t> keys(cursors_.size());
    for (size_t i = 0; i < cursors_.size(); ++i) keys[i] = headKey(i);
    LoserTree tree(keys);
    // An input that wins twice in a row likely holds a run of numbers that
    // no other input has: from then on it gives records until another
    // input's next one comes first, with no match played for each. A single
    // input (the pack) is one such run.
    size_t previous = SIZE_MAX;
    while (tree.winner() != kDone) {
      const size_t w = inputOf(tree.winner());
      InputCursor& c = *cursors_[w];
      if (w != previous) {
        sink.takeOne(c.begin());
        c.takeUpTo(c.begin() + kRecordSize);
      } else {
        const int64_t bound = tree.runnerUp();
        for (;;) {
          const uint8_t* stop = sink.takeRun(c.begin(), c.end(), w, bound);
          c.takeUpTo(stop);
          if (stop != c.end() || !c.refill()) break;
        }
      }
      previous = w;
      tree.replaceWinner(headKey(w));
    }
  }
  const uint64_t written = sink.finish();
  const PackedDate firstDate = written > 0 ? sink.firstDate() : PackedDate{0};
  const PackedDate lastDate = written > 0 ? sink.lastDate() : PackedDate{0};
  for (auto& c : cursors_) c->close();
  cursors_.clear();
  print(state.console, {"done"});

  state.useridList = userids.take();
  check(out_->sync());
  {
    std::unique_ptr<File> f = std::move(out_);
    check(f->close());
  }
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
