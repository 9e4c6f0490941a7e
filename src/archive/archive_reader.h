// Reading the messages of an mbox file or a CSV export, one at a time, in
// bounded memory; no printing, no exits: every outcome is a value.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "archive/archive_format.h"
#include "archive/archive_message.h"
#include "archive/byte_source.h"

namespace palimber::archive {

enum class ReadStatus {
  kMessage,  // the next message, possibly one to skip (see ArchiveMessage::skip)
  kEnd,      // all messages were handed out
  kError,    // the source failed (see result()); the messages before stand
};

class ArchiveReader {
 public:
  virtual ~ArchiveReader() = default;

  // Fills `out` with the next message in file order. Once kEnd or kError has
  // come, every further call returns the same.
  virtual ReadStatus next(ArchiveMessage& out) = 0;

  // The failure behind kError; ok otherwise.
  virtual const ReadResult& result() const = 0;
};

struct ReaderLimits {
  size_t readBytes = 1 << 20;           // asked of the source at a time
  size_t maxHeaderBytes = 256 * 1024;   // a longer mail header block is kMalformed
  size_t maxCsvFieldBytes = 1 << 20;    // a longer CSV field ends the reading (kBadCsv)
  // An mbox message's Content-Length is trusted for bodies up to this size.
  size_t maxCountedBodyBytes = 1 << 20;
  // Threads that parse messages beside the reading one: -1 as the machine
  // allows, 0 none. An mbox starts them once `aloneMessages` were read
  // without them; a CSV export once a piece past its header row is to be
  // read.
  int workers = -1;
  uint64_t aloneMessages = 4096;
  // A CSV export is cut into pieces of about this many bytes (to the end
  // of a line) that are parsed side by side.
  size_t csvChunkBytes = 256 * 1024;
};

struct OpenedArchive {
  std::unique_ptr<ArchiveReader> reader;  // null unless result is ok and format is not kNeither
  ArchiveFormat format = ArchiveFormat::kNeither;  // as forced, or as detected
  ReadResult result;
};

// Starts reading `source` (which must outlive the reader) as `forced`, or
// as its first line tells when `forced` is empty (kMaildir and kGit, which
// are folders, fail with kNotArchive). A forced mbox read of a file
// that does not start with "From " takes what comes before the first "From "
// line as one message without that line (blank lines there are skipped); a
// forced CSV read of a file whose first line is no header with id, time and
// author fails with kBadCsv. A failure of the source at the start is in
// result.
OpenedArchive openArchive(ByteSource& source, std::optional<ArchiveFormat> forced,
                          const ReaderLimits& limits = {});

}  // namespace palimber::archive
