// The message-file reader on any bytes: one message, whatever the read
// pieces, the same from a stream as from the reader of a folder's files,
// and one that keeps the readers' promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/archive_reader.h"
#include "archive/byte_source.h"
#include "archive/charset_converter.h"
#include "archive/mail_address.h"
#include "archive/message_file_reader.h"

using namespace palimber::archive;

namespace {

// Both ways of reading end here, so each result must pass the same checks before the texts are
// compared.
std::string shown(const ArchiveMessage& m) {
  if (m.id.empty() || !isValidUtf8(m.name)) std::abort();
  // Names and authors must come out already cleaned: cleaning them again may change nothing.
  if (cleanDisplayName(m.name) != m.name || cleanAuthor(m.author) != m.author) std::abort();
  // A description is present exactly when the message is skipped.
  if ((m.skip == SkipReason::kNone) == !m.description.empty()) std::abort();
  if (m.skip == SkipReason::kNone && (m.author.empty() || m.time.month < 1 || m.time.month > 12))
    std::abort();
  return m.id + "|" + m.author + "|" + m.name + "|" + m.description + "|" + std::to_string(m.time.hour);
}

std::string fromStream(const std::string& bytes, size_t piece, const ReaderLimits& limits) {
  auto source = stringByteSource(bytes, "fuzz", piece);
  ReaderLimits l = limits;
  l.readBytes = piece;
  OpenedArchive opened = openArchive(*source, ArchiveFormat::kMessage, l);
  if (!opened.reader) std::abort();
  ArchiveMessage m;
  // Any input, even an empty one, must give one message and then the end.
  if (opened.reader->next(m) != ReadStatus::kMessage) std::abort();
  const std::string out = shown(m);
  if (opened.reader->next(m) != ReadStatus::kEnd) std::abort();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t piece = 1 + data[0] % 67;
  ReaderLimits limits;
  // From 64 to 4144 bytes, small enough for inputs to run past the header limit.
  limits.maxHeaderBytes = 64 + data[1] * 16;
  limits.maxCountedBodyBytes = 0;  // mbox files only: a small window, many runs
  const std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  // The reading in pieces of 65536 bytes is the reference for the other two.
  const std::string whole = fromStream(bytes, 1 << 16, limits);
  if (fromStream(bytes, piece, limits) != whole) std::abort();
  auto source = stringByteSource(bytes, "fuzz", piece);
  std::string scratch;
  MailHeader header;
  CharsetConverter converter;
  ArchiveMessage m;
  // No archive reader numbers the message on this path, so its ordinal is set by hand.
  m.ordinal = 1;
  // shown() runs only after a successful read; a failed one aborts at once.
  if (!readMessageFile(*source, limits, scratch, header, converter, m).ok() || shown(m) != whole)
    std::abort();
  (void)detectFormat(bytes);
  return 0;
}
