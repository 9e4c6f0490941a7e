/*
 * A stateless implementation of the FileSystem interface: calls that can fail return an IoResult
 * and hand their result back through a pointer.
 */
#pragma once

#include "core/file_system.h"

namespace palimber {

// The real disk, through POSIX calls.
class PosixFileSystem : public FileSystem {
 public:
  IoResult open(const std::string& name, OpenMode mode,
                std::unique_ptr<File>* file) override;
  // Commit and recovery take kNotFound as already removed, so a removal repeated after a crash
  // depends on that status.
  IoResult remove(const std::string& name) override;
  IoResult renameNoReplace(const std::string& from, const std::string& to) override;
  // Recovery reads a missing `from` as a rename already done.
  IoResult replace(const std::string& from, const std::string& to) override;
  FileType typeOf(const std::string& name) override;
  IoResult accessOf(const std::string& name, FileAccess* access) override;
  FileType entryTypeOf(const std::string& name) override;
  std::string resolveLinks(const std::string& name) override;
  bool sameFile(const std::string& a, const std::string& b) override;
  IoResult map(const std::string& name, MapUse use, std::unique_ptr<MappedFile>* mapped) override;
  IoResult lock(const std::string& name, LockKind kind, std::unique_ptr<FileLock>* lock) override;
  IoResult listFiles(const std::string& dir, std::vector<std::string>* names) override;
  // Commit calls this after its renames, before it removes the record.
  IoResult syncDirectory(const std::string& dir) override;
};

}  // namespace palimber
