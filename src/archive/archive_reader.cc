#include "archive/archive_reader.h"

#include <algorithm>
#include <cstring>

#include "archive/csv_reader.h"
#include "archive/mbox_reader.h"
#include "archive/message_file_reader.h"
#include "archive/read_buffer.h"

namespace palimber::archive {

namespace {

// Detection sees the first 64 KB (all of a shorter source) however the
// source's reads happen to fall, so the same bytes are always taken for the
// same format: enough for any header row, and for the signatures that may
// come before a message's From and Date.
const size_t kDetectBytes = 64 * 1024;

}  // namespace

OpenedArchive openArchive(ByteSource& source, std::optional<ArchiveFormat> forced,
                          const ReaderLimits& limits) {
  OpenedArchive out;
  // Room for a whole header block, a byte or two past it, and a read.
  auto buffer = std::make_unique<ReadBuffer>(source, limits.maxHeaderBytes + limits.readBytes + 64,
                                             limits.readBytes);
  while (buffer->size() < kDetectBytes && buffer->fill()) {
  }
  // A read that fails after the first line is the reader's to report,
  // after the messages before it.
  if (!buffer->result().ok() && std::memchr(buffer->data(), '\n', buffer->size()) == nullptr) {
    out.result = buffer->result();
    return out;
  }
  const std::string_view head(buffer->data(), std::min(buffer->size(), kDetectBytes));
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
