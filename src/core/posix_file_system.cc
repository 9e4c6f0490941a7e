/*
 * Carries out the file interfaces with POSIX and Linux calls and turns a failed call into an
 * IoResult. Open files, mappings and locks are handed out as objects that own their descriptor or
 * mapping and let it go in the destructor. Most errors pass through failed(), which splits ENOENT
 * into a missing file and a missing folder before fromErrno translates the rest. open, map and
 * lock check the type with fstat on the descriptor they already hold, so the file judged is the
 * file used. File::sync covers a file's contents, while a rename or removal needs syncDirectory on
 * its folder as well.
 */
#include "core/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace palimber {

// Several errno values share one status, and a value not listed becomes kOther. ENOENT is plainly
// kNotFound here; callers that must tell a missing folder apart go through failed() instead.
IoResult IoResult::fromErrno(int err, std::string p) {
  IoStatus s;
  switch (err) {
    case ENOENT: s = IoStatus::kNotFound; break;
    case ENOTDIR: s = IoStatus::kPathNotFound; break;
    case EEXIST: case ENOTEMPTY: s = IoStatus::kExists; break;
    case ENOSPC: case EDQUOT: case EFBIG: s = IoStatus::kDiskFull; break;
    case EIO: s = IoStatus::kIoError; break;
    case EACCES: case EPERM: case EROFS: case ETXTBSY: s = IoStatus::kPermission; break;
    case EISDIR: s = IoStatus::kAccess; break;
    case EMFILE: case ENFILE: s = IoStatus::kTooManyFiles; break;
    case ENAMETOOLONG: case EINVAL: case EILSEQ: s = IoStatus::kBadName; break;
    case EXDEV: s = IoStatus::kCrossDevice; break;
    case ENOMEM: s = IoStatus::kOutOfMemory; break;
    default: s = IoStatus::kOther; break;
  }
  return failure(s, std::move(p));
}

namespace {

// The most one write call hands the kernel. A write of more than a huge
// page lets the kernel gather page cache for it in larger runs of memory,
// which measured two to three times slower (ext4 on Linux 7 in a virtual
// machine) than the same bytes in pieces of a MiB, which lose nothing.
constexpr size_t kWritePiece = size_t{1} << 20;

// The folder part of a name: "a/b.txt" gives "a", "/x" gives "/" and "x" gives ".".
std::string parentOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  // Without this case the parent would be an empty string, which stat cannot find, and a missing
  // file in the root would be reported as a missing path.
  if (slash == 0) return "/";
  return name.substr(0, slash);
}

// ENOENT means "file not found" only when the directory is there.
IoResult missingOrPath(const std::string& name) {
  struct stat st;
  const std::string dir = parentOf(name);
  // stat follows links, so a link to a folder counts as the folder.
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return IoResult::failure(IoStatus::kPathNotFound, name);
  return IoResult::failure(IoStatus::kNotFound, name);
}

// err is a copy of errno, since the stat in missingOrPath may overwrite errno itself.
IoResult failed(int err, const std::string& name) {
  if (err == ENOENT) return missingOrPath(name);
  return IoResult::fromErrno(err, name);
}

// Owns the descriptor. Reads and writes name their own offset, so no file position is shared
// between calls. The destructor closes silently; a caller who needs to learn of a failing close
// must call close() first.
class PosixFile : public File {
 public:
  PosixFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  // pread may give less than asked, so the loop goes on until n bytes are in or a read returns 0.
  // Asking for 100 bytes at offset 0 of a 60-byte file reads 60, then 0, and sets *got to 60.
  // After an error *got still counts the bytes read before it.
  IoResult readAt(uint64_t offset, void* buf, size_t n, size_t* got) override {
    size_t done = 0;
    while (done < n) {
      ssize_t r = ::pread(fd_, static_cast<char*>(buf) + done, n - done,
                          static_cast<off_t>(offset + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        *got = done;
        return failed(errno, name_);
      }
      if (r == 0) break;
      done += static_cast<size_t>(r);
    }
    *got = done;
    return IoResult::success();
  }

  // Writes in pieces of at most kWritePiece: 2.5 MiB go out as 1, 1 and 0.5 MiB if each call takes
  // all it is given. A failure leaves the earlier pieces in the file, and n = 0 succeeds without a
  // call.
  IoResult writeAt(uint64_t offset, const void* buf, size_t n) override {
    size_t done = 0;
    while (done < n) {
      ssize_t r = ::pwrite(fd_, static_cast<const char*>(buf) + done, std::min(kWritePiece, n - done),
                           static_cast<off_t>(offset + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        return failed(errno, name_);
      }
      // No progress without an error would repeat this loop forever, so it is reported as a full
      // disk.
      if (r == 0) return IoResult::failure(IoStatus::kDiskFull, name_);
      done += static_cast<size_t>(r);
    }
    return IoResult::success();
  }

  // Only starts the writing and makes nothing durable, so the result is ignored and sync() is
  // still needed. To the system a length of 0 means everything from offset to the end of the file.
  void startWriteback(uint64_t offset, uint64_t length) override {
    ::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
  }

  IoResult length(uint64_t* len) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return failed(errno, name_);
    *len = static_cast<uint64_t>(st.st_size);
    return IoResult::success();
  }

  IoResult sync() override {
    if (::fsync(fd_) != 0) return failed(errno, name_);
    return IoResult::success();
  }

  IoResult setAccess(const FileAccess& access) override {
    // Only root may give a file to another owner, and anyone else only to
    // a group they are in; past that the file stays this user's. A change
    // of owner clears set-id bits, so the mode comes after it.
    if (::fchown(fd_, access.owner, access.group) != 0)
      (void)!::fchown(fd_, static_cast<uid_t>(-1), access.group);
    // The mask keeps set-id and sticky bits out whatever access carries. Only this step decides
    // the result; a refused change of owner or group is not reported.
    if (::fchmod(fd_, static_cast<mode_t>(access.mode & 0777)) != 0) return failed(errno, name_);
    return IoResult::success();
  }

  IoResult close() override {
    if (fd_ < 0) return IoResult::success();
    const int fd = fd_;
    // Cleared before the call, so that neither a second close() nor the destructor closes a number
    // the system may have given to another file since.
    fd_ = -1;
    // On Linux the descriptor is gone even after EINTR, so the call is not repeated and counts as
    // done.
    if (::close(fd) != 0 && errno != EINTR) return failed(errno, name_);
    return IoResult::success();
  }

 private:
  int fd_;
  std::string name_;
};

}  // namespace

IoResult PosixFileSystem::open(const std::string& name, OpenMode mode,
                               std::unique_ptr<File>* file) {
  // c_str() would end at an embedded NUL, and a different, shorter name would be opened.
  if (name.empty() || name.find('\0') != std::string::npos)
    return IoResult::failure(IoStatus::kBadName, name);
  // Only plain files are opened here: a FIFO must not keep the open
  // waiting for a writer before it is refused.
  int flags = O_CLOEXEC | O_NONBLOCK;
  switch (mode) {
    case OpenMode::kRead: flags |= O_RDONLY; break;
    case OpenMode::kReadWrite: flags |= O_RDWR | O_CREAT; break;
    case OpenMode::kTruncate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case OpenMode::kCreateNew:
    // O_EXCL together with O_CREAT fails with EEXIST when the name is taken, even by a dangling
    // link; that becomes kExists.
    case OpenMode::kCreatePrivate: flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW; break;
    case OpenMode::kOwnRead: flags |= O_RDONLY | O_NOFOLLOW; break;
    case OpenMode::kOwnReadWrite: flags |= O_RDWR | O_NOFOLLOW; break;
  }
  int fd;
  do {
    // The umask still takes bits away from 0666. With 0600 the group and others get nothing from
    // the first moment on.
    fd = ::open(name.c_str(), flags, mode == OpenMode::kCreatePrivate ? 0600 : 0666);
  } while (fd < 0 && errno == EINTR);
  // A link where the program's own file should be is never followed.
  if (fd < 0 && errno == ELOOP) return IoResult::failure(IoStatus::kAccess, name);
  if (fd < 0) return failed(errno, name);
  struct stat st;
  // A folder opens without error for reading, and so may a FIFO or a device, so the type has to be
  // checked after the open.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return IoResult::failure(IoStatus::kAccess, name);
  }
  *file = std::make_unique<PosixFile>(fd, name);
  return IoResult::success();
}

// Removes the name itself: a symbolic link goes and its target stays.
IoResult PosixFileSystem::remove(const std::string& name) {
  if (::unlink(name.c_str()) != 0) return failed(errno, name);
  return IoResult::success();
}

IoResult PosixFileSystem::renameNoReplace(const std::string& from,
                                          const std::string& to) {
  // link + unlink refuses an existing target without a race window.
  if (::link(from.c_str(), to.c_str()) != 0) {
    if (errno == EEXIST) return IoResult::failure(IoStatus::kExists, to);
    // These three errors can mean that hard links are not to be had here, and lead to the fallback
    // below; others end the call.
    if (errno != EPERM && errno != ENOSYS && errno != EOPNOTSUPP)
      return failed(errno, errno == ENOENT ? from : to);
    // File systems without hard links: check, then rename.
    struct stat st;
    // lstat also sees a dangling link, which the rename would otherwise replace.
    if (::lstat(to.c_str(), &st) == 0) return IoResult::failure(IoStatus::kExists, to);
    if (::rename(from.c_str(), to.c_str()) != 0) return failed(errno, from);
    return IoResult::success();
  }
  // Until this succeeds, both names stand for the same file.
  if (::unlink(from.c_str()) != 0) return failed(errno, from);
  return IoResult::success();
}

IoResult PosixFileSystem::replace(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return failed(errno, from);
  return IoResult::success();
}

namespace {

FileType typeOfMode(mode_t mode) {
  if (S_ISLNK(mode)) return FileType::kLink;
  if (S_ISREG(mode)) return FileType::kRegular;
  if (S_ISDIR(mode)) return FileType::kDirectory;
  return FileType::kOther;
}

}  // namespace

// kNone stands for any failing stat, so a dangling link or a folder that may not be searched looks
// like a missing file.
FileType PosixFileSystem::typeOf(const std::string& name) {
  struct stat st;
  if (name.find('\0') != std::string::npos || ::stat(name.c_str(), &st) != 0)
    return FileType::kNone;
  return typeOfMode(st.st_mode);
}

IoResult PosixFileSystem::accessOf(const std::string& name, FileAccess* access) {
  struct stat st;
  if (name.find('\0') != std::string::npos) return IoResult::failure(IoStatus::kBadName, name);
  if (::stat(name.c_str(), &st) != 0) return failed(errno, name);
  *access = {static_cast<uint32_t>(st.st_uid), static_cast<uint32_t>(st.st_gid),
             static_cast<uint32_t>(st.st_mode & 0777)};
  return IoResult::success();
}

// Looks at the name without following it: a dangling link is kLink here but kNone in typeOf.
FileType PosixFileSystem::entryTypeOf(const std::string& name) {
  struct stat st;
  if (name.find('\0') != std::string::npos || ::lstat(name.c_str(), &st) != 0)
    return FileType::kNone;
  return typeOfMode(st.st_mode);
}

// Follows links in the last part of the path only; linked folders on the way stay as written. If
// "a/b" links to "../c", the path becomes "a/../c", without tidying. A dangling link gives the
// missing name it points to.
std::string PosixFileSystem::resolveLinks(const std::string& name) {
  std::string path = name;
  // As many hops as the kernel allows itself; a loop ends at the last one.
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    // One byte more than the expected length: a target that fills the whole buffer may have been
    // cut short, and the path is then returned as it stands. Where the size is given as 0, 4096 is
    // assumed.
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) return path;
    target.resize(static_cast<size_t>(n));
    if (target[0] == '/') {
      path = target;
    } else {
      const size_t slash = path.rfind('/');
      path = slash == std::string::npos ? target : path.substr(0, slash + 1) + target;
    }
  }
  return path;
}

namespace {

// Owns the mapped range, which stays valid after the descriptor is closed. An empty file has a
// null pointer and size 0, and nothing to unmap.
class PosixMapping : public MappedFile {
 public:
  PosixMapping(void* data, size_t size) : data_(data), size_(size) {}
  ~PosixMapping() override {
    if (size_ > 0) ::munmap(data_, size_);
  }
  const uint8_t* data() const override { return static_cast<const uint8_t*>(data_); }
  size_t size() const override { return size_; }
  void release(size_t offset, size_t length) override {
    // Whole pages inside the range only: the pages at its ends may be
    // another reader's too.
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    // The start is rounded up and the end down. With 4096-byte pages, offset 5000 and length 10000
    // in a larger file give 8192 to 12288, a single page; a range holding no whole page releases
    // nothing.
    const size_t from = (offset + page - 1) / page * page;
    const size_t to = std::min(size_, offset + length) / page * page;
    if (from < to) ::madvise(static_cast<uint8_t*>(data_) + from, to - from, MADV_DONTNEED);
  }

 private:
  void* data_;
  size_t size_;
};

}  // namespace

IoResult PosixFileSystem::map(const std::string& name, MapUse use, std::unique_ptr<MappedFile>* mapped) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return failed(errno, name);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return IoResult::failure(IoStatus::kAccess, name);
  }
  const size_t size = static_cast<size_t>(st.st_size);
  void* data = nullptr;
  // mmap refuses a length of 0, so an empty file succeeds without a mapping.
  if (size > 0) {
    // One reader has the pages read in at once: every statistics pass
    // reads the whole file.
    const int populate = use == MapUse::kOneReader ? MAP_POPULATE : 0;
    data = ::mmap(nullptr, size, PROT_READ, MAP_SHARED | populate, fd, 0);
    if (data == MAP_FAILED) {
      // Kept before close, which may change errno.
      const int err = errno;
      ::close(fd);
      return IoResult::fromErrno(err, name);
    }
    ::madvise(data, size, MADV_SEQUENTIAL);
  }
  ::close(fd);
  *mapped = std::make_unique<PosixMapping>(data, size);
  return IoResult::success();
}

bool PosixFileSystem::sameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  // Inode numbers are unique only within one device, so both must match.
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace {

// A flock lock belongs to the open file description, so closing the descriptor in the destructor
// gives the lock up.
class PosixLock : public FileLock {
 public:
  explicit PosixLock(int fd) : fd_(fd) {}
  ~PosixLock() override { ::close(fd_); }
  IoResult change(LockKind kind) override {
    const int op = (kind == LockKind::kShared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    while (::flock(fd_, op) != 0) {
      if (errno == EINTR) continue;
      // The name is not known here and the path stays empty; PosixFileSystem::lock fills it in for
      // its own callers.
      if (errno == EWOULDBLOCK) return IoResult::failure(IoStatus::kBusy, "");
      return IoResult::fromErrno(errno, "");
    }
    return IoResult::success();
  }

 private:
  int fd_;
};

}  // namespace

IoResult PosixFileSystem::lock(const std::string& name, LockKind kind,
                               std::unique_ptr<FileLock>* lock) {
  if (name.empty() || name.find('\0') != std::string::npos)
    return IoResult::failure(IoStatus::kBadName, name);
  int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  // Another user's lock file may be read-only for us; a lock needs no
  // writing.
  if (fd < 0 && errno == EACCES) fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ELOOP) return IoResult::failure(IoStatus::kAccess, name);
  if (fd < 0) return failed(errno, name);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return IoResult::failure(IoStatus::kAccess, name);
  }
  // From here on the descriptor belongs to held, so the early return below closes it too.
  auto held = std::make_unique<PosixLock>(fd);
  IoResult r = held->change(kind);
  if (!r.ok()) {
    r.path = name;
    return r;
  }
  *lock = std::move(held);
  return IoResult::success();
}

IoResult PosixFileSystem::listFiles(const std::string& dir,
                                    std::vector<std::string>* names) {
  names->clear();
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return failed(errno, dir);
  // Entries come without their folder, so stat needs it put in front: "logs" gives "logs/".
  const std::string prefix = dir.empty() || dir == "." ? "" : dir + "/";
  while (struct dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    struct stat st;
    // stat follows links, so a link to a plain file is listed; an entry that vanished since it was
    // read is skipped.
    if (::stat((prefix + n).c_str(), &st) == 0 && S_ISREG(st.st_mode))
      names->push_back(n);
  }
  ::closedir(d);
  return IoResult::success();
}

IoResult PosixFileSystem::syncDirectory(const std::string& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return failed(errno, dir);
  int rc = ::fsync(fd);
  // Saved before close can overwrite it, since the check below depends on the error of fsync.
  int err = errno;
  ::close(fd);
  // Some file systems cannot sync a directory; that is not a failure of ours.
  if (rc != 0 && err != EINVAL && err != EBADF) return failed(err, dir);
  return IoResult::success();
}

}  // namespace palimber
