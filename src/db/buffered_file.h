// A file read and written at byte positions through one cache window, so
// that sequential record access costs a system call per 64 KiB. Every
// failure ends the run with the file's name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/file_system.h"

namespace palimber {

class BufferedFile {
 public:
  BufferedFile(std::unique_ptr<File> file, std::string name, size_t window = 1 << 16);
  ~BufferedFile();
  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;

  // Opens `name`; a failure ends the run. kRead on a missing file gives null.
  static std::unique_ptr<BufferedFile> open(FileSystem& fs, const std::string& name,
                                            OpenMode mode, size_t window = 1 << 16);

  // Bytes past the end of the file are not read; returns how many were.
  size_t read(uint64_t offset, void* buf, size_t n);
  void write(uint64_t offset, const void* buf, size_t n);
  uint64_t length() const { return length_; }
  void flush();
  // Flushes and makes the content durable.
  void sync();
  void close();
  const std::string& name() const { return name_; }

 private:
  void fill(uint64_t offset);

  std::unique_ptr<File> file_;
  std::string name_;
  std::vector<uint8_t> buf_;
  uint64_t bufStart_ = 0;
  size_t bufLen_ = 0;                // valid bytes in the window
  size_t dirtyLo_ = 0, dirtyHi_ = 0;  // window range not yet written
  uint64_t length_ = 0;
};

}  // namespace palimber
