// The bytes of an archive: a file, standard input or a gzip file, read in
// large pieces; failures come back as values naming the file.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace palimber::archive {

enum class ReadError {
  kNone,
  kCannotOpen,  // missing, not a plain file or pipe, no permission
  kReadFailed,  // the system's read failed
  kBadGzip,     // not gzip data, damaged, or cut off
  kBadCsv,      // no CSV header with id, time and author; a field too long to hold
  kNotArchive,  // no mail archive of any format, or not of the one asked for
  kBadGit,      // a git repository that cannot be read, or is no list archive
};

struct ReadResult {
  ReadError error = ReadError::kNone;
  std::string name;    // the file as named by the caller; "-" for standard input
  std::string detail;  // the system's or the decompressor's words

  bool ok() const { return error == ReadError::kNone; }
  static ReadResult success() { return {}; }
  static ReadResult failure(ReadError e, std::string name, std::string detail) {
    return {e, std::move(name), std::move(detail)};
  }
};

// "NAME: cannot open (No such file or directory)", "NAME: bad gzip data
// (invalid distance too far back)", "NAME: read error (...)".
std::string readResultText(const ReadResult& r);

class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // Reads up to `capacity` bytes into `buf`. *got == 0 with an ok result is
  // the end of the data; after a failure every further call fails the same way.
  virtual ReadResult read(char* buf, size_t capacity, size_t* got) = 0;

  virtual const std::string& name() const = 0;
};

struct OpenedSource {
  std::unique_ptr<ByteSource> source;  // null when opening failed
  ReadResult result;
};

// Opens `name` for reading ("-" is standard input, left open afterwards).
// Data that starts with the gzip signature, and any file whose name ends in
// ".gz", is decompressed on the fly; memory stays bounded for any size.
// `plainFileOnly`, for the files of a folder someone else fills: a link as
// the last part of the name, a FIFO or a device is kCannotOpen, never
// waited on.
OpenedSource openByteSource(const std::string& name, bool plainFileOnly = false);

// Bytes held in memory, handed out at most `maxRead` at a time (tests use
// small pieces to reach every boundary).
std::unique_ptr<ByteSource> stringByteSource(std::string bytes, std::string name,
                                             size_t maxRead = static_cast<size_t>(-1));

}  // namespace palimber::archive
