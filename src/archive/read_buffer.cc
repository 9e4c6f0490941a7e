/*
 * Holds the unconsumed bytes of a source between begin_ and end_ of one page-aligned block.
 * consume advances begin_; fill appends at end_, sliding the window down when room runs short.
 */
#include "archive/read_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace palimber::archive {

std::unique_ptr<char[], ReadBuffer::Free> ReadBuffer::allocate(size_t capacity) {
  // Rounded up to whole pages, as aligned_alloc wants a multiple of the alignment: capacity 4096
  // takes 8192 bytes.
  const size_t bytes = (capacity + kAlign + 4095) / 4096 * 4096;
  char* p = static_cast<char*>(std::aligned_alloc(4096, bytes));
  if (p == nullptr) throw std::bad_alloc();
  return std::unique_ptr<char[], Free>(p);
}

ReadBuffer::ReadBuffer(ByteSource& source, size_t capacity, size_t readBytes)
    : source_(source), buf_(allocate(std::max<size_t>(capacity, 64))),
      capacity_(std::max<size_t>(capacity, 64)), readBytes_(std::max<size_t>(readBytes, 1)) {}

void ReadBuffer::grow(size_t capacity) {
  if (capacity <= capacity_) return;
  std::unique_ptr<char[], Free> bigger = allocate(capacity);
  // Copied to the same place, so begin_, end_ and the alignment still hold.
  std::memcpy(bigger.get() + begin_, buf_.get() + begin_, end_ - begin_);
  buf_ = std::move(bigger);
  capacity_ = capacity;
}

bool ReadBuffer::fill() {
  if (atEnd()) return false;
  // The window may start up to kAlign - 1 bytes in: it keeps its alignment.
  const size_t limit = capacity_ + kAlign;
  if (end_ == limit || (begin_ >= kAlign && limit - end_ < readBytes_)) {
    // A multiple of kAlign: a window at 200 moves by 192 and starts at 8.
    const size_t shift = begin_ - begin_ % kAlign;
    if (shift == 0 && end_ == limit) return false;
    std::memmove(buf_.get() + begin_ - shift, buf_.get() + begin_, end_ - begin_);
    begin_ -= shift;
    end_ -= shift;
  }
  // Never more than the window holds, whatever room the alignment leaves.
  const size_t want = std::min(readBytes_, std::min(limit - end_, begin_ + capacity_ - end_));
  // A full window returns before the read, so a read of nothing is not mistaken for the end.
  if (want == 0) return false;
  size_t got = 0;
  result_ = source_.read(buf_.get() + end_, want, &got);
  if (!result_.ok()) return false;
  if (got == 0) {
    ended_ = true;
    return false;
  }
  end_ += got;
  return true;
}

}  // namespace palimber::archive
