/*
 * Turns a file name, standard input or a string into a source that hands out its bytes piece by
 * piece. Opening a name checks what kind of file is behind the descriptor, reads up to two bytes
 * to recognise gzip data, pushes them back, and then returns the raw source or wraps it in a
 * decompressing one. The push-back matters because a pipe cannot be rewound. Failures travel as
 * values that carry the file's name.
 */
#include "archive/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "archive/gzip_source.h"

namespace palimber::archive {

namespace {

class FdSource : public ByteSource {
 public:
  FdSource(int fd, bool owned, std::string name) : fd_(fd), owned_(owned), name_(std::move(name)) {}
  ~FdSource() override {
    if (owned_) ::close(fd_);
  }

  ReadResult read(char* buf, size_t capacity, size_t* got) override {
    *got = 0;
    if (!failure_.ok()) return failure_;
    size_t done = 0;
    // Pushed-back bytes go out by themselves as a short read: with two of them and a capacity of
    // 1, the first call hands out one and the second the other. Callers must not take a short read
    // for the end.
    if (!pushedBack_.empty()) {
      done = std::min(capacity, pushedBack_.size());
      std::memcpy(buf, pushedBack_.data(), done);
      pushedBack_.erase(0, done);
    }
    // Goes round again only when a signal interrupted the read. A capacity of 0 reads nothing and
    // leaves *got at 0, which looks like the end of the data.
    while (done == 0 && capacity > 0) {
      const ssize_t r = ::read(fd_, buf, capacity);
      if (r < 0) {
        if (errno == EINTR) continue;
        failure_ = ReadResult::failure(ReadError::kReadFailed, name_, std::strerror(errno));
        return failure_;
      }
      done = static_cast<size_t>(r);
      break;
    }
    *got = done;
    return ReadResult::success();
  }

  const std::string& name() const override { return name_; }

  // Bytes read to look at the data, to be read again first.
  void pushBack(std::string bytes) { pushedBack_ = std::move(bytes) + pushedBack_; }

 private:
  int fd_;
  // False for standard input, which the destructor then leaves open.
  bool owned_;
  std::string name_;
  std::string pushedBack_;
  ReadResult failure_;
};

class StringSource : public ByteSource {
 public:
  // A maxRead of 0 is raised to 1, since a read of 0 bytes would mean the end of the data.
  StringSource(std::string bytes, std::string name, size_t maxRead)
      : bytes_(std::move(bytes)), name_(std::move(name)), maxRead_(std::max<size_t>(maxRead, 1)) {}

  ReadResult read(char* buf, size_t capacity, size_t* got) override {
    // at_ never passes bytes_.size(), so the subtraction cannot wrap; at the end n is 0.
    const size_t n = std::min({capacity, maxRead_, bytes_.size() - at_});
    std::memcpy(buf, bytes_.data() + at_, n);
    at_ += n;
    *got = n;
    return ReadResult::success();
  }

  const std::string& name() const override { return name_; }

 private:
  std::string bytes_;
  std::string name_;
  size_t maxRead_;
  size_t at_ = 0;
};

bool endsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

std::string readResultText(const ReadResult& r) {
  const char* what = "";
  switch (r.error) {
    case ReadError::kNone: what = "ok"; break;
    case ReadError::kCannotOpen: what = "cannot open"; break;
    case ReadError::kReadFailed: what = "read error"; break;
    case ReadError::kBadGzip: what = "bad gzip data"; break;
    case ReadError::kBadCsv: what = "bad CSV"; break;
    case ReadError::kNotArchive: what = "no mail archive"; break;
    case ReadError::kBadGit: what = "bad git archive"; break;
  }
  std::string out = r.name + ": " + what;
  if (!r.detail.empty()) out += " (" + r.detail + ")";
  return out;
}

OpenedSource openByteSource(const std::string& name, bool plainFileOnly) {
  OpenedSource out;
  std::unique_ptr<FdSource> raw;
  if (name == "-") {
    raw = std::make_unique<FdSource>(STDIN_FILENO, false, name);
  } else {
    int fd;
    do {
      // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK lets the open of a FIFO return
      // without waiting for a writer, so that the check of the file's kind below is reached.
      fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (plainFileOnly ? O_NOFOLLOW | O_NONBLOCK : 0));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      out.result = ReadResult::failure(ReadError::kCannotOpen, name, std::strerror(errno));
      return out;
    }
    struct stat st;
    int err = 0;
    // Asking the open descriptor, not the name, means the answer holds for the very file that will
    // be read.
    if (::fstat(fd, &st) != 0) {
      err = errno;
    } else if (S_ISDIR(st.st_mode)) {
      err = EISDIR;
    } else if (plainFileOnly && !S_ISREG(st.st_mode)) {
      // EINVAL is put into plain words below.
      err = EINVAL;
    }
    if (err != 0) {
      ::close(fd);
      out.result = ReadResult::failure(ReadError::kCannotOpen, name,
                                       err == EINVAL ? "not a plain file" : std::strerror(err));
      return out;
    }
    // Only a hint; it fails on a pipe, which does no harm, so its result is not looked at.
    if (!plainFileOnly) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    raw = std::make_unique<FdSource>(fd, true, name);
  }
  // Two bytes tell gzip data; a pipe may hand out one byte at a time.
  std::string head;
  char buf[2];
  while (head.size() < 2) {
    size_t got = 0;
    ReadResult r = raw->read(buf, 2 - head.size(), &got);
    if (!r.ok()) {
      out.result = std::move(r);
      return out;
    }
    // Data shorter than two bytes leaves `head` short, and then only the name can make it gzip.
    if (got == 0) break;
    head.append(buf, got);
  }
  const bool gzip = endsWith(name, ".gz") || head == "\x1f\x8b";
  // Has to come before `raw` is moved away, or the source would start two bytes late.
  raw->pushBack(std::move(head));
  if (gzip) {
    out.source = gzipByteSource(std::move(raw));
  } else {
    out.source = std::move(raw);
  }
  return out;
}

std::unique_ptr<ByteSource> stringByteSource(std::string bytes, std::string name, size_t maxRead) {
  return std::make_unique<StringSource>(std::move(bytes), std::move(name), maxRead);
}

}  // namespace palimber::archive
