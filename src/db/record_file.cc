/*
 * Turns record numbers from 1 into byte offsets of a buffered file. Reads and writes share one
 * position, so a numbered access also decides where the following readNext or writeNext lands.
 */
#include "db/record_file.h"

#include "console/fatal_error.h"

namespace palimber {

std::unique_ptr<RecordFile> RecordFile::open(FileSystem& fs, const std::string& name,
                                             OpenMode mode) {
  std::unique_ptr<BufferedFile> f = BufferedFile::open(fs, name, mode);
  if (!f) return nullptr;
  return std::make_unique<RecordFile>(std::move(f));
}

bool RecordFile::read(int64_t n, MessageRecord* r) {
  if (n < 1) fatalError(ErrorKind::kBadRecordNumber, file_->name());
  uint8_t bytes[kRecordSize] = {};
  // Record 3 starts at byte 22; bytes a short read does not fill stay zero from the initializer.
  const size_t got = file_->read(static_cast<uint64_t>(n - 1) * kRecordSize, bytes,
                                 kRecordSize);
  *r = decodeRecord(bytes);
  // The position moves on even after a short read, so appending after hitting the end needs
  // setPosition first.
  next_ = n + 1;
  atEnd_ = got < kRecordSize;
  return !atEnd_;
}

bool RecordFile::readNext(MessageRecord* r) { return read(next_, r); }

void RecordFile::write(int64_t n, const MessageRecord& r) {
  if (n < 1) fatalError(ErrorKind::kBadRecordNumber, file_->name());
  uint8_t bytes[kRecordSize];
  encodeRecord(r, bytes);
  file_->write(static_cast<uint64_t>(n - 1) * kRecordSize, bytes, kRecordSize);
  next_ = n + 1;
}

void RecordFile::writeNext(const MessageRecord& r) { write(next_, r); }

void RecordFile::setPosition(int64_t n) {
  if (n < 1) fatalError(ErrorKind::kBadRecordNumber, file_->name());
  next_ = n;
}

}  // namespace palimber
