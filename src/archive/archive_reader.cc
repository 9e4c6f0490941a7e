#include "archive/archive_reader.h"

#include <algorithm>
#include <cstring>

#include "archive/csv_reader.h"
#include "archive/mbox_reader.h"
#include "archive/message_file_reader.h"
#include "archive/read_buffer.h"

namespace palimber::archive {

namespace {

// Enough for any header row worth reading.
const size_t kFirstLineBytes = 64 * 1024;
// Detection sees this much (or the first line, when longer) however the
// source's reads happen to fall, so the same bytes are always read the same.
const size_t kDetectBytes = 4096;

}  // namespace

OpenedArchive openArchive(ByteSource& source, std::optional<ArchiveFormat> forced,
                          const ReaderLimits& limits) {
  OpenedArchive out;
  // Room for a whole header block, a byte or two past it, and a read.
  auto buffer = std::make_unique<ReadBuffer>(source, limits.maxHeaderBytes + limits.readBytes + 64,
                                             limits.readBytes);
  size_t scanned = 0, lineEndAt = 0;
  auto firstLineEnd = [&]() -> size_t {
    if (lineEndAt == 0 && scanned < buffer->size()) {
      const void* nl = std::memchr(buffer->data() + scanned, '\n', buffer->size() - scanned);
      scanned = buffer->size();
      if (nl) lineEndAt = static_cast<const char*>(nl) - buffer->data() + 1;
    }
    return lineEndAt;
  };
  while ((firstLineEnd() == 0 || buffer->size() < kDetectBytes) &&
         buffer->size() < kFirstLineBytes && buffer->fill()) {
  }
  // A read that fails after the first line is the reader's to report,
  // after the messages before it.
  if (!buffer->result().ok() && firstLineEnd() == 0) {
    out.result = buffer->result();
    return out;
  }
  const size_t lineEnd = firstLineEnd();
  const size_t seen = lineEnd && lineEnd <= kFirstLineBytes ? std::max(kDetectBytes, lineEnd)
                                                            : kFirstLineBytes;
  const std::string_view head(buffer->data(), std::min(buffer->size(), seen));
  const ArchiveFormat detected = detectFormat(head);
  out.format = forced.value_or(detected);
  switch (out.format) {
    case ArchiveFormat::kMbox:
      // And for a counted body with the separator line after it.
      buffer->grow(limits.maxHeaderBytes + limits.maxCountedBodyBytes + limits.readBytes + 2048);
      out.reader = newMboxReader(std::move(buffer), limits);
      break;
    case ArchiveFormat::kCsv:
      if (detected != ArchiveFormat::kCsv) {
        out.result = ReadResult::failure(ReadError::kBadCsv, source.name(),
                                         "the first line names no id, time and author columns");
        break;
      }
      out.reader = newCsvReader(std::move(buffer), limits);
      break;
    case ArchiveFormat::kMessage:
      out.reader = newMessageFileReader(std::move(buffer), limits);
      break;
    case ArchiveFormat::kMaildir:
    case ArchiveFormat::kGit:
      out.result = ReadResult::failure(ReadError::kNotArchive, source.name(),
                                       std::string("a file, no ") + formatName(out.format) + " folder");
      break;
    case ArchiveFormat::kNeither:
      break;
  }
  return out;
}

}  // namespace palimber::archive
