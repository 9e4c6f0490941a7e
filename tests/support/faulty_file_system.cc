/*
 * Puts a counting step in front of another file system, so that one planned operation reports
 * failure. FaultyFileSystem::open wraps the inner file in a FaultyFile, and both send their
 * operations through the same step, so one counter runs across all open files and the directory
 * calls. The wrapped file keeps a reference to its file system, which must therefore outlive it.
 * Queries such as length and the change of access go straight through and are not counted.
 */
#include "tests/support/faulty_file_system.h"

#include <cstdlib>

namespace palimber::testing {
namespace {

// A short write ends in the same status as a full disk; the two differ only in the bytes that
// FaultyFile::writeAt lets through.
IoStatus statusOf(FaultKind k) {
  switch (k) {
    case FaultKind::kDiskFull: return IoStatus::kDiskFull;
    case FaultKind::kIoError: return IoStatus::kIoError;
    case FaultKind::kShortWrite: return IoStatus::kDiskFull;
    case FaultKind::kPermission: return IoStatus::kPermission;
  }
  return IoStatus::kIoError;
}

class FaultyFile : public File {
 public:
  FaultyFile(FaultyFileSystem& fs, std::unique_ptr<File> inner, std::string name)
      : fs_(fs), inner_(std::move(inner)), name_(std::move(name)) {}

  IoResult readAt(uint64_t offset, void* buf, size_t n, size_t* got) override {
    if (IoResult r = fs_.step(FaultOp::kRead, name_); !r.ok()) {
      *got = 0;
      return r;
    }
    return inner_->readAt(offset, buf, n, got);
  }
  IoResult writeAt(uint64_t offset, const void* buf, size_t n) override {
    // The caller sees a failure although the file may have changed: a planned short write of 9
    // bytes stores the first 4, one of a single byte stores none. The other kinds store nothing.
    if (IoResult r = fs_.step(FaultOp::kWrite, name_); !r.ok()) {
      // A short write lands part of the bytes before the device gives up.
      if (fs_.plan().kind == FaultKind::kShortWrite && n > 1) inner_->writeAt(offset, buf, n / 2);
      return r;
    }
    return inner_->writeAt(offset, buf, n);
  }
  IoResult length(uint64_t* len) override { return inner_->length(len); }
  IoResult sync() override {
    if (IoResult r = fs_.step(FaultOp::kSync, name_); !r.ok()) return r;
    return inner_->sync();
  }
  IoResult setAccess(const FileAccess& access) override { return inner_->setAccess(access); }
  IoResult close() override {
    // The inner file is closed before the fault is considered, so a planned close failure leaves
    // no handle open underneath.
    IoResult inner = inner_->close();
    if (IoResult r = fs_.step(FaultOp::kClose, name_); !r.ok()) return r;
    return inner;
  }

 private:
  FaultyFileSystem& fs_;
  std::unique_ptr<File> inner_;
  std::string name_;
};

}  // namespace

// Splits at the first two colons: "write:17:disk-full" has them at 5 and 8, giving "write", "17"
// and "disk-full". On false the plan may already be partly filled in, so callers must not use it.
bool FaultPlan::parse(const std::string& text, FaultPlan* plan) {
  const size_t a = text.find(':');
  const size_t b = text.find(':', a == std::string::npos ? a : a + 1);
  if (a == std::string::npos || b == std::string::npos) return false;
  const std::string op = text.substr(0, a), nth = text.substr(a + 1, b - a - 1),
                    kind = text.substr(b + 1);
  if (op == "open") plan->op = FaultOp::kOpen;
  else if (op == "read") plan->op = FaultOp::kRead;
  else if (op == "write") plan->op = FaultOp::kWrite;
  else if (op == "sync") plan->op = FaultOp::kSync;
  else if (op == "close") plan->op = FaultOp::kClose;
  else if (op == "remove") plan->op = FaultOp::kRemove;
  else if (op == "rename") plan->op = FaultOp::kRename;
  else if (op == "any") plan->op = FaultOp::kAny;
  else return false;
  // Text that is no number becomes 0 here and is refused by the check at the end, as are negative
  // counts.
  plan->nth = std::strtol(nth.c_str(), nullptr, 10);
  if (kind == "disk-full") plan->kind = FaultKind::kDiskFull;
  else if (kind == "io-error") plan->kind = FaultKind::kIoError;
  else if (kind == "short-write") plan->kind = FaultKind::kShortWrite;
  else if (kind == "permission") plan->kind = FaultKind::kPermission;
  else return false;
  return plan->nth > 0;
}

IoResult FaultyFileSystem::step(FaultOp op, const std::string& name) {
  if (plan_.op != FaultOp::kAny && plan_.op != op) return IoResult::success();
  // Equality makes the fault fire once; later operations succeed again. The count starts at 1, so
  // a plan with nth 0 does not fire.
  if (++counted_ != plan_.nth) return IoResult::success();
  fired_ = true;
  return IoResult::failure(statusOf(plan_.kind), name);
}

IoResult FaultyFileSystem::open(const std::string& name, OpenMode mode,
                                std::unique_ptr<File>* file) {
  // Failing before the inner open means that no file is created or truncated by a refused open.
  if (IoResult r = step(FaultOp::kOpen, name); !r.ok()) return r;
  std::unique_ptr<File> inner;
  if (IoResult r = inner_.open(name, mode, &inner); !r.ok()) return r;
  *file = std::make_unique<FaultyFile>(*this, std::move(inner), name);
  return IoResult::success();
}

IoResult FaultyFileSystem::remove(const std::string& name) {
  if (IoResult r = step(FaultOp::kRemove, name); !r.ok()) return r;
  return inner_.remove(name);
}

IoResult FaultyFileSystem::renameNoReplace(const std::string& from, const std::string& to) {
  if (IoResult r = step(FaultOp::kRename, from); !r.ok()) return r;
  return inner_.renameNoReplace(from, to);
}

IoResult FaultyFileSystem::replace(const std::string& from, const std::string& to) {
  // Shares the rename count with renameNoReplace, and a plan names neither separately.
  if (IoResult r = step(FaultOp::kRename, from); !r.ok()) return r;
  return inner_.replace(from, to);
}

IoResult FaultyFileSystem::syncDirectory(const std::string& dir) {
  // Counted together with the syncs of files, so "sync:2" may hit either.
  if (IoResult r = step(FaultOp::kSync, dir); !r.ok()) return r;
  return inner_.syncDirectory(dir);
}

}  // namespace palimber::testing
