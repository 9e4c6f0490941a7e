#include "db/merge_engine.h"

#include <algorithm>
#include <memory>

#include <sys/resource.h>

#include "db/run_state.h"
#include "console/fatal_error.h"
#include "console/print.h"
#include "core/ordered_jobs.h"
#include "core/temp_files.h"
#include "db/buffered_file.h"
#include "db/commit.h"
#include "db/database.h"
#include "db/database_lock.h"
#include "db/distinct_userids.h"
#include "db/file_names.h"
#include "db/merge_input.h"
#include "db/merge_output.h"
#include "db/merge_rounds.h"
#include "db/record_merge.h"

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
// gets: a few large reads for the pack, a small buffer for each of the
// thousands of work files of a large import.
constexpr size_t kInputBufferBudget = size_t{12} << 20;
// A few inputs are merged in parts side by side, each part holding a chunk
// of every input until it is written: several chunks of each are in use,
// and fresh memory costs more than the reads that smaller ones take.
constexpr size_t kPartsInputBufferBudget = size_t{2} << 20;
constexpr size_t kMaxInputBuffer = size_t{1} << 20;
constexpr size_t kMinInputBuffer = size_t{256} * kRecordSize;
constexpr size_t kMergeWorkers = 8;

// The inputs as runs of mergeRecordRuns.
class CursorRuns {
 public:
  explicit CursorRuns(std::vector<std::unique_ptr<InputCursor>>& cursors) : cursors_(cursors) {}
  size_t size() const { return cursors_.size(); }
  const uint8_t* begin(size_t i) const { return cursors_[i]->begin(); }
  const uint8_t* end(size_t i) const { return cursors_[i]->end(); }
  void takeUpTo(size_t i, const uint8_t* p) { cursors_[i]->takeUpTo(p); }
  bool refill(size_t i) { return cursors_[i]->refill(); }

 private:
  std::vector<std::unique_ptr<InputCursor>>& cursors_;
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
      inputBufferBytes_(std::clamp((expectedInputs <= kMaxRoundInputs ? kPartsInputBufferBudget
                                                                        : kInputBufferBudget) /
                                       std::max<size_t>(expectedInputs, 1),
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
    switch (lockDatabase(fs, output_.databasePath, state.databaseName, LockKind::kExclusive,
                         &outputLock_)) {
      case LockOutcome::kHeld:
        break;
      case LockOutcome::kBusy:
        fatalError(ErrorKind::kDatabaseInUse, state.databaseName);
      case LockOutcome::kUnavailable:
        fatalError(ErrorKind::kPermissionDenied, state.databaseName);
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
  (role == "NAMES" ? namesMade_ : idsMade_) = true;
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
  MergeOutput sink(*out_, userids);
  // Sorted inputs, as every database is, merge in parts side by side; the
  // rest, or all of a small merge, record by record.
  const size_t threads = OrderedJobs::threadsFor(kMergeWorkers);
  if (worthMergingInRounds(cursors_.size(), state.mergeInputTotal, threads))
    mergeInRounds(cursors_, sink, userids, threads);
  CursorRuns runs(cursors_);
  mergeRecordRuns(runs, sink);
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
  if (!namesMade_ && fs.entryTypeOf(output_.namesPath) != FileType::kNone)
    commit_->removeFile("NAMES", output_.namesPath);
  if (!idsMade_ && fs.entryTypeOf(output_.idsPath) != FileType::kNone)
    commit_->removeFile("IDS", output_.idsPath);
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
