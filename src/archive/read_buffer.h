// A window onto a ByteSource that the readers scan in place: bytes stay
// where they are until consumed, and filling moves the window to the front
// of a buffer of fixed size, so memory never grows with the file.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

#include "archive/byte_source.h"

namespace palimber::archive {

class ReadBuffer {
 public:
  // `capacity` bounds the window; each read asks for up to `readBytes`.
  ReadBuffer(ByteSource& source, size_t capacity, size_t readBytes);

  const char* data() const { return buf_.get() + begin_; }
  size_t size() const { return end_ - begin_; }
  // True when no window is left to fill to: the window is the rest of the data.
  bool atEnd() const { return ended_ || !result_.ok(); }
  size_t capacity() const { return capacity_; }

  // Makes the buffer hold `capacity` bytes when it holds fewer; offsets
  // into the window stay valid, pointers do not.
  void grow(size_t capacity);

  // Drops the first n bytes of the window (n <= size()).
  void consume(size_t n) { begin_ += n; }

  // Adds bytes at the end of the window, first moving it to the front when
  // that makes room. Offsets into the window stay valid; pointers do not.
  // false when nothing was added: the end of the data, a failure (see
  // result()), or a full window.
  bool fill();

  const ReadResult& result() const { return result_; }
  const std::string& sourceName() const { return source_.name(); }

 private:
  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  // Page-aligned, and each byte kept at a place of the same alignment as
  // its offset in the data: the kernel copies a read far faster into
  // memory aligned like the file's pages than into memory that is not.
  static constexpr size_t kAlign = 64;
  static std::unique_ptr<char[], Free> allocate(size_t capacity);

  ByteSource& source_;
  std::unique_ptr<char[], Free> buf_;
  size_t capacity_;  // of the window; the buffer holds kAlign more
  size_t readBytes_;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool ended_ = false;
  ReadResult result_;
};

}  // namespace palimber::archive
