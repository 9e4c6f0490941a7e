// An in-memory file system for tests, with a switch that makes chosen
// operations fail.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/file_system.h"

namespace palimber::testing {

enum class FsOp { kOpen, kRead, kWrite, kSync, kClose, kRemove, kRename, kList, kSyncDir };

class MemFileSystem : public FileSystem {
 public:
  struct Node {
    std::string data;
    size_t synced = 0;  // bytes known durable
  };

  IoResult open(const std::string& name, OpenMode mode, std::unique_ptr<File>* file) override;
  IoResult remove(const std::string& name) override;
  IoResult renameNoReplace(const std::string& from, const std::string& to) override;
  IoResult replace(const std::string& from, const std::string& to) override;
  FileType typeOf(const std::string& name) override;
  // Permissions are not kept here: every file is everybody's.
  IoResult accessOf(const std::string& name, FileAccess* access) override {
    if (!files_.count(name)) return IoResult::failure(IoStatus::kNotFound, name);
    *access = {0, 0, 0666};
    return IoResult::success();
  }
  FileType entryTypeOf(const std::string& name) override { return typeOf(name); }
  std::string resolveLinks(const std::string& name) override { return name; }
  bool sameFile(const std::string& a, const std::string& b) override {
    return a == b && files_.count(a) != 0;
  }
  IoResult lock(const std::string& name, LockKind kind, std::unique_ptr<FileLock>* lock) override;
  IoResult map(const std::string& name, MapUse use, std::unique_ptr<MappedFile>* mapped) override;
  IoResult listFiles(const std::string& dir, std::vector<std::string>* names) override;
  IoResult syncDirectory(const std::string& dir) override;

  // Test verbs.
  void put(const std::string& name, std::string data) { files_[name] = {std::move(data), 0}; }
  bool has(const std::string& name) const { return files_.count(name) != 0; }
  const std::string& get(const std::string& name) const { return files_.at(name).data; }
  std::vector<std::string> names() const;
  void addDirectory(const std::string& dir) { dirs_.push_back(dir); }

  // Called before every operation; a failure it returns is the operation's.
  std::function<IoResult(FsOp, const std::string&)> fault;
  int operations = 0;

  std::map<std::string, Node> files_;
  // Holders of each lock file: shared ones count up, an exclusive one is -1.
  std::map<std::string, int> locks_;
  // Lock files that cannot be made, as in a read-only folder.
  std::vector<std::string> unlockable;

 private:
  IoResult injected(FsOp op, const std::string& name);
  std::vector<std::string> dirs_;
};

}  // namespace palimber::testing
