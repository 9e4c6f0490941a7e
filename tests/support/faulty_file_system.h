// A file system that forwards to another one and makes the n-th operation
// of a kind fail, the way a full disk, a failing device or a refused
// permission would.
#pragma once

#include <memory>
#include <string>

#include "core/file_system.h"

namespace palimber::testing {

enum class FaultOp { kOpen, kRead, kWrite, kSync, kClose, kRemove, kRename, kAny };
enum class FaultKind { kDiskFull, kIoError, kShortWrite, kPermission };

struct FaultPlan {
  FaultOp op = FaultOp::kAny;
  long nth = 0;  // 0: never
  FaultKind kind = FaultKind::kIoError;
  // "write:17:disk-full" and the like; false when the text is malformed.
  static bool parse(const std::string& text, FaultPlan* plan);
};

class FaultyFileSystem : public FileSystem {
 public:
  FaultyFileSystem(FileSystem& inner, FaultPlan plan) : inner_(inner), plan_(plan) {}

  IoResult open(const std::string& name, OpenMode mode, std::unique_ptr<File>* file) override;
  IoResult remove(const std::string& name) override;
  IoResult renameNoReplace(const std::string& from, const std::string& to) override;
  IoResult replace(const std::string& from, const std::string& to) override;
  FileType typeOf(const std::string& name) override { return inner_.typeOf(name); }
  IoResult accessOf(const std::string& name, FileAccess* access) override {
    return inner_.accessOf(name, access);
  }
  FileType entryTypeOf(const std::string& name) override { return inner_.entryTypeOf(name); }
  std::string resolveLinks(const std::string& name) override { return inner_.resolveLinks(name); }
  bool sameFile(const std::string& a, const std::string& b) override {
    return inner_.sameFile(a, b);
  }
  IoResult lock(const std::string& name, LockKind kind, std::unique_ptr<FileLock>* lock) override {
    return inner_.lock(name, kind, lock);
  }
  // A mapping that fails is no failure of the run (the file is read
  // instead), so it is not one of the operations made to fail.
  IoResult map(const std::string& name, MapUse use, std::unique_ptr<MappedFile>* mapped) override {
    return inner_.map(name, use, mapped);
  }
  IoResult listFiles(const std::string& dir, std::vector<std::string>* names) override {
    return inner_.listFiles(dir, names);
  }
  IoResult syncDirectory(const std::string& dir) override;

  // Counts the operation; returns the planned failure when it is the one.
  IoResult step(FaultOp op, const std::string& name);
  bool fired() const { return fired_; }
  long counted() const { return counted_; }
  const FaultPlan& plan() const { return plan_; }

 private:
  FileSystem& inner_;
  FaultPlan plan_;
  long counted_ = 0;
  bool fired_ = false;
};

}  // namespace palimber::testing
