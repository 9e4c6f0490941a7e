/*
 * Serves reads and writes at byte offsets from one window, buf_, that begins at file position
 * bufStart_. Writes only mark a dirty range in the window, and flush puts that range into the file
 * before the window moves. length_ counts bytes still waiting in the window, so reads can reach
 * them before they are on disk.
 */
#include "db/buffered_file.h"

#include <algorithm>
#include <cstring>

#include "console/fatal_error.h"

namespace palimber {

BufferedFile::BufferedFile(std::unique_ptr<File> file, std::string name, size_t window)
    : file_(std::move(file)), name_(std::move(name)), buf_(window) {
  check(file_->length(&length_));
}

BufferedFile::~BufferedFile() {
  // An orderly close has flushed already; after a failure nothing is saved.
  if (file_) file_->close();
}

std::unique_ptr<BufferedFile> BufferedFile::open(FileSystem& fs, const std::string& name,
                                                 OpenMode mode, size_t window) {
  std::unique_ptr<File> f;
  IoResult r = fs.open(name, mode, &f);
  if (!r.ok()) {
    if (mode == OpenMode::kRead && r.status == IoStatus::kNotFound) return nullptr;
    fatalError(r);
  }
  return std::make_unique<BufferedFile>(std::move(f), name, window);
}

void BufferedFile::fill(uint64_t offset) {
  // The dirty range is relative to bufStart_, so it must be written before bufStart_ changes.
  flush();
  bufStart_ = offset;
  bufLen_ = 0;
  size_t got = 0;
  if (offset < length_) {
    check(file_->readAt(offset, buf_.data(), buf_.size(), &got));
  }
  bufLen_ = got;
}

size_t BufferedFile::read(uint64_t offset, void* out, size_t n) {
  if (offset >= length_) return 0;
  n = static_cast<size_t>(std::min<uint64_t>(n, length_ - offset));
  uint8_t* dst = static_cast<uint8_t*>(out);
  size_t done = 0;
  while (done < n) {
    const uint64_t at = offset + done;
    // With a 65536-byte window holding the first 65536 bytes, a read of 70000 at 60000 copies 5536
    // from it; the 64464 left are fewer than a window, so they go through fill.
    if ((at < bufStart_ || at >= bufStart_ + bufLen_) && n - done >= buf_.size()) {
      // A read as large as the window goes straight to the caller's buffer;
      // what the window holds unwritten goes to the file first.
      flush();
      size_t got = 0;
      check(file_->readAt(at, dst + done, n - done, &got));
      done += got;
      break;
    }
    if (at < bufStart_ || at >= bufStart_ + bufLen_) {
      fill(at);
      // The file gave nothing although length_ promised more; stopping here returns a short count
      // instead of looping forever.
      if (bufLen_ == 0) break;
    }
    const size_t inWindow = static_cast<size_t>(at - bufStart_);
    const size_t take = std::min(n - done, bufLen_ - inWindow);
    std::memcpy(dst + done, buf_.data() + inWindow, take);
    done += take;
  }
  return done;
}

void BufferedFile::write(uint64_t offset, const void* in, size_t n) {
  const uint8_t* src = static_cast<const uint8_t*>(in);
  while (n > 0) {
    // Writes go into the window when they touch or extend its valid part.
    if (offset < bufStart_ || offset > bufStart_ + bufLen_ ||
        offset >= bufStart_ + buf_.size()) {
      // With 100 valid bytes at position 0, a write at 100 extends the window, but one at 101
      // would leave an unset byte counted as valid, so the window moves.
      flush();
      bufStart_ = offset;
      bufLen_ = 0;
      // Keep the bytes after the write readable from the window.
      if (offset < length_) {
        size_t got = 0;
        check(file_->readAt(offset, buf_.data(), buf_.size(), &got));
        bufLen_ = got;
      }
    }
    const size_t inWindow = static_cast<size_t>(offset - bufStart_);
    const size_t take = std::min(n, buf_.size() - inWindow);
    std::memcpy(buf_.data() + inWindow, src, take);
    // Equal bounds mean nothing is dirty. Otherwise one range covers all writes: [0, 10) and [50,
    // 60) become [0, 60), and the clean bytes between are valid, so writing them back changes
    // nothing.
    if (dirtyHi_ == dirtyLo_) {
      dirtyLo_ = inWindow;
      dirtyHi_ = inWindow + take;
    } else {
      dirtyLo_ = std::min(dirtyLo_, inWindow);
      dirtyHi_ = std::max(dirtyHi_, inWindow + take);
    }
    bufLen_ = std::max(bufLen_, inWindow + take);
    length_ = std::max(length_, offset + take);
    offset += take;
    src += take;
    n -= take;
  }
}

void BufferedFile::flush() {
  if (dirtyHi_ == dirtyLo_ || !file_) return;
  const size_t lo = dirtyLo_, hi = dirtyHi_;
  // Cleared before the write, so a later flush does not repeat one that failed.
  dirtyLo_ = dirtyHi_ = 0;
  check(file_->writeAt(bufStart_ + lo, buf_.data() + lo, hi - lo));
}

void BufferedFile::sync() {
  flush();
  check(file_->sync());
}

void BufferedFile::close() {
  if (!file_) return;
  flush();
  // Ownership leaves file_ first, so a second close or the destructor finds null even if this
  // close fails.
  std::unique_ptr<File> f = std::move(file_);
  check(f->close());
}

}  // namespace palimber
