#include "db/merge_input.h"

#include <algorithm>
#include <cstring>

#include "console/fatal_error.h"
#include "db/record_format.h"

namespace palimber {

InputCursor::InputCursor(FileSystem& fs, std::string name, size_t bufferBytes, bool keepOpen,
                         bool own)
    : fs_(fs), name_(std::move(name)), keepOpen_(keepOpen), own_(own) {
  std::unique_ptr<File> f;
  if (!openFile(&f)) return;  // no such file: an empty input
  uint64_t len = 0;
  check(f->length(&len));
  records_ = static_cast<int64_t>(len / kRecordSize);
  file_ = std::move(f);
  // No larger than the input: a work file of a few records gets a few
  // records' room.
  const uint64_t room = std::min<uint64_t>(std::max<size_t>(bufferBytes / kRecordSize, 1),
                                           static_cast<uint64_t>(records_));
  capacity_ = static_cast<size_t>(room) * kRecordSize;
  // The first chunk comes with the opening; a small input is then done
  // with its file at once.
  refill();
  if (!keepOpen_) close();
}

bool InputCursor::openFile(std::unique_ptr<File>* f) {
  if (name_.find('\0') != std::string::npos) return false;
  // The program's own work files are never read through a link.
  IoResult r = fs_.open(name_, own_ ? OpenMode::kOwnRead : OpenMode::kRead, f);
  if (r.status == IoStatus::kNotFound) return false;
  check(r);
  return true;
}

InputChunk* InputCursor::freeChunk() {
  for (const std::unique_ptr<InputChunk>& c : chunks_)
    if (c->holds == 0) return c.get();
  chunks_.push_back(std::make_unique<InputChunk>());
  chunks_.back()->data.reset(new uint8_t[capacity_]);
  return chunks_.back().get();
}

void InputCursor::moveTo(InputChunk* c, size_t size) {
  if (c != current_) {
    if (current_) --current_->holds;
    ++c->holds;
    current_ = c;
  }
  pos_ = c->data.get();
  end_ = pos_ + size;
}

size_t InputCursor::readMore(InputChunk* c, size_t keep) {
  const int64_t left = records_ - taken_;
  const size_t want = static_cast<size_t>(std::min<int64_t>(
                          left, static_cast<int64_t>((capacity_ - keep) / kRecordSize))) *
                      kRecordSize;
  if (left <= 0 || want == 0) return 0;
  const uint64_t offset = static_cast<uint64_t>(taken_) * kRecordSize;
  uint8_t* to = c->data.get() + keep;
  size_t got = 0;
  if (file_) {
    check(file_->readAt(offset, to, want, &got));
  } else {
    std::unique_ptr<File> f;
    if (!openFile(&f)) return 0;
    check(f->readAt(offset, to, want, &got));
    check(f->close());
  }
  got -= got % kRecordSize;
  if (got == 0) {
    records_ = taken_;  // the file shrank under us: it ends here
    return 0;
  }
  taken_ += static_cast<int64_t>(got / kRecordSize);
  // Whether the numbers keep rising, as they do in every database the
  // program writes.
  int64_t last = lastNumber_;
  bool rising = true;
  for (const uint8_t* p = to; p != to + got; p += kRecordSize) {
    const int64_t n = getInt32(p);
    rising &= n >= last;
    last = n;
  }
  lastNumber_ = last;
  sorted_ = sorted_ && rising;
  return got;
}

bool InputCursor::refill() {
  if (!moreToRead()) {
    pos_ = end_;
    return false;
  }
  // The current chunk again, unless a part of the merge still reads it.
  InputChunk* c = current_ && current_->holds == 1 ? current_ : freeChunk();
  const size_t got = readMore(c, 0);
  if (got == 0) {
    pos_ = end_;
    return false;
  }
  moveTo(c, got);
  return true;
}

void InputCursor::topUp() {
  const size_t keep = static_cast<size_t>(end_ - pos_);
  InputChunk* c = current_ && current_->holds == 1 ? current_ : freeChunk();
  std::memmove(c->data.get(), pos_, keep);
  const size_t got = readMore(c, keep);
  moveTo(c, keep + got);
}

void InputCursor::close() {
  if (file_) {
    std::unique_ptr<File> f = std::move(file_);
    check(f->close());
  }
}

}  // namespace palimber
