// The CSV reader on any bytes after a header row (or on the bytes alone),
// in read pieces chosen by the first byte: no crash, no endless loop, rows
// that satisfy the reader's promises, and the same rows whatever the pieces
// read, and whatever the pieces parsed side by side.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/byte_source.h"
#include "archive/charset_converter.h"
#include "archive/mail_address.h"

using namespace palimber::archive;

namespace {

std::vector<std::string> readAll(const std::string& bytes, size_t piece, size_t chunk = 256 * 1024) {
  auto source = stringByteSource(bytes, "fuzz", piece);
  ReaderLimits limits;
  limits.readBytes = piece;
  limits.csvChunkBytes = chunk;
  limits.workers = 2;
  limits.maxCsvFieldBytes = 2000;
  OpenedArchive opened = openArchive(*source, std::nullopt, limits);
  std::vector<std::string> out;
  if (!opened.reader) {
    out.push_back("none " + readResultText(opened.result));
    return out;
  }
  ArchiveMessage m;
  uint64_t ordinal = 0;
  ReadStatus status;
  while ((status = opened.reader->next(m)) == ReadStatus::kMessage) {
    if (m.ordinal != ++ordinal || ordinal > bytes.size()) std::abort();
    if (!isValidUtf8(m.name)) std::abort();
    // What is stored is clean already: cleaning changes nothing.
    if (cleanDisplayName(m.name) != m.name || cleanAuthor(m.author) != m.author) std::abort();
    if ((m.skip == SkipReason::kNone) == !m.description.empty()) std::abort();
    if (m.skip == SkipReason::kNone && (m.id.empty() || m.author.empty() || m.time.month < 1))
      std::abort();
    out.push_back(m.id + "|" + m.author + "|" + m.name + "|" + m.description);
  }
  out.push_back(status == ReadStatus::kError ? readResultText(opened.reader->result()) : "end");
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t piece = 1 + data[0] % 67;
  std::string bytes = (data[0] & 0x80) ? "" : "id,time,author,name\n";
  bytes.append(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::vector<std::string> whole = readAll(bytes, 1 << 16);
  if (readAll(bytes, piece) != whole) std::abort();
  if (readAll(bytes, 1 << 16, 1 + data[0] % 13) != whole) std::abort();
  return 0;
}
