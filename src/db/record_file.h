// Record access to a database or work file: records numbered from 1,
// numbered and "next" reads and writes, and the at-end test.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/file_system.h"
#include "db/buffered_file.h"
#include "db/record_format.h"

namespace palimber {

class RecordFile {
 public:
  explicit RecordFile(std::unique_ptr<BufferedFile> file) : file_(std::move(file)) {}

  // kReadWrite creates a missing file empty; kTruncate empties it first.
  static std::unique_ptr<RecordFile> open(FileSystem& fs, const std::string& name,
                                          OpenMode mode);

  // Reads record n (from 1). A missing or partial record reads as zero
  // bytes for its missing part and sets at-end; returns false then.
  bool read(int64_t n, MessageRecord* r);
  bool readNext(MessageRecord* r);
  void write(int64_t n, const MessageRecord& r);
  void writeNext(const MessageRecord& r);
  // Makes record n the next one read or written.
  void setPosition(int64_t n);
  // True when the last read did not get a whole record.
  bool atEnd() const { return atEnd_; }

  uint64_t length() const { return file_->length(); }
  int64_t recordCount() const { return static_cast<int64_t>(file_->length() / kRecordSize); }
  void flush() { file_->flush(); }
  void sync() { file_->sync(); }
  void close() { file_->close(); }
  const std::string& name() const { return file_->name(); }
  BufferedFile& bytes() { return *file_; }

 private:
  std::unique_ptr<BufferedFile> file_;
  int64_t next_ = 1;
  bool atEnd_ = false;
};

}  // namespace palimber
