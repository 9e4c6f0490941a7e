/*
 * Refills the window from its source; once a read fails or returns no bytes, every later fill()
 * returns false without reading again.
 */
#include "archive/read_buffer.h"

#include <algorithm>
#include <cstring>

namespace palimber::archive {

ReadBuffer::ReadBuffer(ByteSource& source, size_t capacity, size_t readBytes)
    : source_(source), buf_(std::max<size_t>(capacity, 64)), readBytes_(std::max<size_t>(readBytes, 1)) {}

bool ReadBuffer::fill() {
  if (atEnd()) return false;
  // Moving also happens when the free tail is shorter than one read. A full window with nothing
  // consumed returns false but leaves atEnd() false.
  if (end_ == buf_.size() || (begin_ > 0 && buf_.size() - end_ < readBytes_)) {
    if (begin_ == 0 && end_ == buf_.size()) return false;
    std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  const size_t want = std::min(readBytes_, buf_.size() - end_);
  size_t got = 0;
  result_ = source_.read(buf_.data() + end_, want, &got);
  if (!result_.ok()) return false;
  if (got == 0) {
    ended_ = true;
    return false;
  }
  end_ += got;
  return true;
}

}  // namespace palimber::archive
