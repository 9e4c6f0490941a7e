// The file system as the program needs it. Everything that touches a disk
// goes through these two interfaces, so that tests can run on memory and
// make any single operation fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/io_result.h"

namespace palimber {

// Who owns a file and who may do what with it: the owner, the group and
// the permission bits (0777).
struct FileAccess {
  uint32_t owner = 0;
  uint32_t group = 0;
  uint32_t mode = 0;
};

class File {
 public:
  virtual ~File() = default;
  // Reads up to n bytes at offset; *got < n only at the end of the file.
  virtual IoResult readAt(uint64_t offset, void* buf, size_t n, size_t* got) = 0;
  // Writes all n bytes at offset, growing the file as needed.
  virtual IoResult writeAt(uint64_t offset, const void* buf, size_t n) = 0;
  virtual IoResult length(uint64_t* len) = 0;
  // Makes everything written so far durable.
  virtual IoResult sync() = 0;
  // The bytes [offset, offset + length) are written and are to be synced:
  // the system may start putting them on the disk now, while more are
  // written, so that sync() waits for less. Only a hint; sync() reports.
  virtual void startWriteback(uint64_t offset, uint64_t length) {
    (void)offset;
    (void)length;
  }
  virtual IoResult close() = 0;
  // Gives the file the permission bits of `access`, and its owner and
  // group as far as the system lets this user (that part may not fail).
  virtual IoResult setAccess(const FileAccess& access) = 0;
};

// A file's bytes mapped read-only into memory.
class MappedFile {
 public:
  virtual ~MappedFile() = default;
  virtual const uint8_t* data() const = 0;
  virtual size_t size() const = 0;
  // The bytes [offset, offset + length) will not be read again soon: what
  // holds them in memory for this mapping may go (a later read brings it
  // back). Unmapping pages costs time in proportion to them, and a thread
  // that lets its own part go does it side by side with the others.
  virtual void release(size_t offset, size_t length) {
    (void)offset;
    (void)length;
  }
};

enum class OpenMode {
  kRead,       // existing file, read only; kNotFound when missing
  kReadWrite,  // created empty when missing, content kept
  kTruncate,   // created when missing, emptied when present
  // The program's own files. kCreateNew makes a new file and fails with
  // kExists when anything, a dangling link included, has the name; the
  // two kOwn modes open an existing one. None of them follows a symbolic
  // link.
  kCreateNew,
  // As kCreateNew, but for the owner's eyes only until setAccess opens it
  // up: the new copy of a file that others may not be allowed to read.
  kCreatePrivate,
  kOwnRead,
  kOwnReadWrite,
};

// kLink only from entryTypeOf, which does not follow links.
enum class FileType { kNone, kRegular, kDirectory, kOther, kLink };

enum class LockKind { kShared, kExclusive };

// How a mapping is read: by one reader from start to end, its pages read in
// at once; or in pieces side by side, each reader bringing in its own (a
// read-in on one thread would keep the others waiting).
enum class MapUse { kOneReader, kPieces };

// An advisory lock, held until the object goes.
class FileLock {
 public:
  virtual ~FileLock() = default;
  // Turns the lock into the other kind; kBusy when another holder is in
  // the way.
  virtual IoResult change(LockKind kind) = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual IoResult open(const std::string& name, OpenMode mode,
                        std::unique_ptr<File>* file) = 0;
  virtual IoResult remove(const std::string& name) = 0;
  // Fails with kExists when `to` is there already.
  virtual IoResult renameNoReplace(const std::string& from, const std::string& to) = 0;
  // Atomically puts `from` in the place of `to`, replacing it.
  virtual IoResult replace(const std::string& from, const std::string& to) = 0;
  virtual FileType typeOf(const std::string& name) = 0;
  // The owner, group and permission bits of an existing file (links
  // followed).
  virtual IoResult accessOf(const std::string& name, FileAccess* access) = 0;
  // The type of the name itself: a symbolic link is kLink.
  virtual FileType entryTypeOf(const std::string& name) = 0;
  // The path a chain of symbolic links at `name` ends in (the name itself
  // when it is no link); relative links count from their own folder.
  virtual std::string resolveLinks(const std::string& name) = 0;
  // Maps an existing file read-only; a failure when that cannot be done
  // (the caller then reads the file instead).
  virtual IoResult map(const std::string& name, MapUse use, std::unique_ptr<MappedFile>* mapped) = 0;
  // True when both names exist and are the same file.
  virtual bool sameFile(const std::string& a, const std::string& b) = 0;
  // Takes a lock on the lock file `name` (made when missing, never through
  // a link) without waiting: kBusy when another run holds it, a failure
  // when the file cannot be made or opened (a read-only folder).
  virtual IoResult lock(const std::string& name, LockKind kind, std::unique_ptr<FileLock>* lock) = 0;
  // Names (without directory) of the plain files in `dir`, in any order.
  virtual IoResult listFiles(const std::string& dir, std::vector<std::string>* names) = 0;
  // Makes renames and removals in `dir` durable.
  virtual IoResult syncDirectory(const std::string& dir) = 0;
};

}  // namespace palimber
