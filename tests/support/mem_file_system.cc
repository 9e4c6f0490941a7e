/*
 * Keeps files as named byte strings in one map, with locks counted in a second map beside it. An
 * open MemFile holds only the name and looks its node up at each access, so handles on the same
 * name share their content. Most operations first raise a shared counter and ask the optional
 * fault hook, whose failure is returned before anything changes. Handles and locks refer back to
 * the file system, so it must outlive them.
 */
#include "tests/support/mem_file_system.h"

#include <algorithm>
#include <cstring>

namespace palimber::testing {
namespace {

class MemFile : public File {
 public:
  MemFile(MemFileSystem& fs, std::string name, bool writable)
      : fs_(fs), name_(std::move(name)), writable_(writable) {}

  IoResult readAt(uint64_t offset, void* buf, size_t n, size_t* got) override {
    *got = 0;
    if (auto r = check(FsOp::kRead); !r.ok()) return r;
    // Reading at or past the end succeeds with 0 bytes, and a read across the end is cut: 4 bytes
    // wanted at offset 8 of a 10-byte file give 2.
    const std::string& d = node().data;
    if (offset >= d.size()) return IoResult::success();
    *got = std::min<size_t>(n, d.size() - offset);
    std::memcpy(buf, d.data() + offset, *got);
    return IoResult::success();
  }
  IoResult writeAt(uint64_t offset, const void* buf, size_t n) override {
    // Refused before the hook, so a write through a read-only handle does not count as an
    // operation.
    if (!writable_) return IoResult::failure(IoStatus::kPermission, name_);
    if (auto r = check(FsOp::kWrite); !r.ok()) return r;
    std::string& d = node().data;
    // A write past the end fills the gap with zero bytes: 2 bytes at offset 6 of a 4-byte file
    // make it 8 long, with bytes 4 and 5 zero. A write inside the file leaves its length alone.
    if (d.size() < offset + n) d.resize(offset + n);
    std::memcpy(d.data() + offset, buf, n);
    return IoResult::success();
  }
  IoResult length(uint64_t* len) override {
    *len = node().data.size();
    return IoResult::success();
  }
  IoResult sync() override {
    if (auto r = check(FsOp::kSync); !r.ok()) return r;
    // Records how much of the content has been synced, as a length; a sync failed by the hook
    // leaves the earlier mark in place.
    node().synced = node().data.size();
    return IoResult::success();
  }
  IoResult close() override { return check(FsOp::kClose); }
  IoResult setAccess(const FileAccess&) override { return IoResult::success(); }

 private:
  IoResult check(FsOp op) {
    ++fs_.operations;
    return fs_.fault ? fs_.fault(op, name_) : IoResult::success();
  }
  MemFileSystem::Node& node() {
    // A removed or renamed file keeps its content for an open handle.
    auto it = fs_.files_.find(name_);
    if (it == fs_.files_.end()) return orphan_;
    return it->second;
  }

  MemFileSystem& fs_;
  std::string name_;
  bool writable_;
  MemFileSystem::Node orphan_;
};

}  // namespace

IoResult MemFileSystem::injected(FsOp op, const std::string& name) {
  ++operations;
  return fault ? fault(op, name) : IoResult::success();
}

IoResult MemFileSystem::open(const std::string& name, OpenMode mode,
                             std::unique_ptr<File>* file) {
  // The hook comes before the checks of the name, so an open that fails for a bad or missing name
  // is counted too.
  if (auto r = injected(FsOp::kOpen, name); !r.ok()) return r;
  if (name.empty() || name.find('\0') != std::string::npos)
    return IoResult::failure(IoStatus::kBadName, name);
  if (std::find(dirs_.begin(), dirs_.end(), name) != dirs_.end())
    return IoResult::failure(IoStatus::kAccess, name);
  auto it = files_.find(name);
  // The modes not listed here create a missing file. Of the listed ones, kOwnReadWrite still gives
  // a writable handle.
  const bool existingOnly =
      mode == OpenMode::kRead || mode == OpenMode::kOwnRead || mode == OpenMode::kOwnReadWrite;
  if (it == files_.end()) {
    if (existingOnly) return IoResult::failure(IoStatus::kNotFound, name);
    files_[name] = {};
  } else if (mode == OpenMode::kCreateNew || mode == OpenMode::kCreatePrivate) {
    return IoResult::failure(IoStatus::kExists, name);
  } else if (mode == OpenMode::kTruncate) {
    it->second.data.clear();
  }
  const bool writable = mode != OpenMode::kRead && mode != OpenMode::kOwnRead;
  *file = std::make_unique<MemFile>(*this, name, writable);
  return IoResult::success();
}

IoResult MemFileSystem::remove(const std::string& name) {
  if (auto r = injected(FsOp::kRemove, name); !r.ok()) return r;
  if (files_.erase(name) == 0) return IoResult::failure(IoStatus::kNotFound, name);
  return IoResult::success();
}

IoResult MemFileSystem::renameNoReplace(const std::string& from, const std::string& to) {
  // Checked ahead of the hook in replace, so a refusal because the target exists is not counted as
  // an operation.
  if (files_.count(to)) return IoResult::failure(IoStatus::kExists, to);
  return replace(from, to);
}

IoResult MemFileSystem::replace(const std::string& from, const std::string& to) {
  if (auto r = injected(FsOp::kRename, from); !r.ok()) return r;
  auto it = files_.find(from);
  if (it == files_.end()) return IoResult::failure(IoStatus::kNotFound, from);
  // The node is moved out before its entry is erased, and stored only afterwards; in this order,
  // replacing a name by itself keeps the content. An existing target is overwritten, and the
  // synced mark travels with the data.
  Node n = std::move(it->second);
  files_.erase(it);
  files_[to] = std::move(n);
  return IoResult::success();
}

FileType MemFileSystem::typeOf(const std::string& name) {
  if (files_.count(name)) return FileType::kRegular;
  if (name == "." || name == "./") return FileType::kDirectory;
  // Each call drops one trailing slash, so "a//" is looked up as "a/" and then as "a".
  if (!name.empty() && name.back() == '/') return typeOf(name.substr(0, name.size() - 1));
  if (std::find(dirs_.begin(), dirs_.end(), name) != dirs_.end()) return FileType::kDirectory;
  return FileType::kNone;
}

IoResult MemFileSystem::listFiles(const std::string& dir, std::vector<std::string>* names) {
  if (auto r = injected(FsOp::kList, dir); !r.ok()) return r;
  names->clear();
  // Only direct entries are listed, without the directory: for "a", the file "a/b" gives "b" while
  // "a/b/c" is passed over. A directory that holds no files gives an empty list and success.
  const std::string prefix = dir.empty() || dir == "." ? "" : dir + "/";
  for (const auto& [name, node] : files_) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = name.substr(prefix.size());
    if (rest.find('/') == std::string::npos) names->push_back(rest);
  }
  return IoResult::success();
}

IoResult MemFileSystem::syncDirectory(const std::string& dir) {
  return injected(FsOp::kSyncDir, dir);
}

namespace {

// The shared map holds one number per name: -1 for an exclusive holder, 0 for free, otherwise the
// count of shared holders.
class MemLock : public FileLock {
 public:
  MemLock(std::map<std::string, int>& locks, std::string name, LockKind kind)
      : locks_(locks), name_(std::move(name)), kind_(kind) {}
  ~MemLock() override { release(); }
  IoResult change(LockKind kind) override {
    // Giving up its own hold first lets a sole shared holder become exclusive: 1 drops to 0, then
    // becomes -1. With two sharers the count falls from 2 to 1, the change fails, and this lock is
    // left holding nothing.
    release();
    int& holders = locks_[name_];
    if (holders < 0 || (kind == LockKind::kExclusive && holders > 0)) {
      // The old kind is not given back: flock behaves the same way.
      return IoResult::failure(IoStatus::kBusy, name_);
    }
    holders = kind == LockKind::kExclusive ? -1 : holders + 1;
    kind_ = kind;
    held_ = true;
    return IoResult::success();
  }
  bool take() { return change(kind_).ok(); }

 private:
  void release() {
    // Makes a lock that was not obtained harmless to destroy: without this test its destructor
    // would alter the count of the real holders.
    if (!held_) return;
    int& holders = locks_[name_];
    holders = kind_ == LockKind::kExclusive ? 0 : holders - 1;
    held_ = false;
  }
  std::map<std::string, int>& locks_;
  std::string name_;
  LockKind kind_;
  bool held_ = false;
};

}  // namespace

IoResult MemFileSystem::lock(const std::string& name, LockKind kind,
                             std::unique_ptr<FileLock>* lock) {
  // Locking and mapping both reach the hook as kOpen, so a hook that counts opens sees them as
  // well.
  if (auto r = injected(FsOp::kOpen, name); !r.ok()) return r;
  if (std::find(unlockable.begin(), unlockable.end(), name) != unlockable.end())
    return IoResult::failure(IoStatus::kPermission, name);
  // Lock files are kept apart from the files, so listings stay as the
  // tests expect them.
  auto held = std::make_unique<MemLock>(locks_, name, kind);
  if (!held->take()) return IoResult::failure(IoStatus::kBusy, name);
  *lock = std::move(held);
  return IoResult::success();
}

namespace {

// A copy stands in for a mapping: the tests change files under it only
// where the program itself would not.
class MemMapping : public MappedFile {
 public:
  explicit MemMapping(std::string data) : data_(std::move(data)) {}
  const uint8_t* data() const override { return reinterpret_cast<const uint8_t*>(data_.data()); }
  size_t size() const override { return data_.size(); }

 private:
  std::string data_;
};

}  // namespace

IoResult MemFileSystem::map(const std::string& name, MapUse, std::unique_ptr<MappedFile>* mapped) {
  // The name must be in the map of files, while lock above accepts a name that has no file.
  if (auto r = injected(FsOp::kOpen, name); !r.ok()) return r;
  auto it = files_.find(name);
  if (it == files_.end()) return IoResult::failure(IoStatus::kNotFound, name);
  *mapped = std::make_unique<MemMapping>(it->second.data);
  return IoResult::success();
}

// Bypasses the hook and the counter, so looking at the files does not shift the numbering of
// operations.
std::vector<std::string> MemFileSystem::names() const {
  std::vector<std::string> out;
  for (const auto& [name, node] : files_) out.push_back(name);
  return out;
}

}  // namespace palimber::testing
