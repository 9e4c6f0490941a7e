// The mbox reader on any bytes, with a small header limit and read pieces
// chosen by the first two bytes: no crash, no endless loop, messages that
// satisfy the reader's promises, and the same messages whatever the pieces.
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

std::vector<std::string> readAll(const std::string& bytes, size_t piece, size_t maxHeader) {
  auto source = stringByteSource(bytes, "fuzz", piece);
  ReaderLimits limits;
  limits.readBytes = piece;
  limits.maxHeaderBytes = maxHeader;
  limits.maxCountedBodyBytes = 8192;  // past any input: a small window, many runs
  OpenedArchive opened = openArchive(*source, ArchiveFormat::kMbox, limits);
  if (!opened.reader) std::abort();
  std::vector<std::string> out;
  ArchiveMessage m;
  uint64_t ordinal = 0;
  while (opened.reader->next(m) == ReadStatus::kMessage) {
    if (m.ordinal != ++ordinal || ordinal > bytes.size() + 1) std::abort();
    if (m.id.empty() || !isValidUtf8(m.name)) std::abort();
    // What is stored is clean already: cleaning changes nothing.
    if (cleanDisplayName(m.name) != m.name || cleanAuthor(m.author) != m.author) std::abort();
    if ((m.skip == SkipReason::kNone) == !m.description.empty()) std::abort();
    if (m.skip == SkipReason::kNone) {
      if (m.author.empty() || m.time.month < 1 || m.time.month > 12 || m.time.hour > 23) std::abort();
      for (char c : m.author)
        if ((c >= 'A' && c <= 'Z') || c == ' ') std::abort();
    }
    out.push_back(m.id + "|" + m.author + "|" + m.name + "|" + m.description + "|" +
                  std::to_string(m.time.hour) + ":" + std::to_string(m.time.minute));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t piece = 1 + data[0] % 67;
  const size_t maxHeader = 64 + data[1] * 16;
  const std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  if (readAll(bytes, piece, maxHeader) != readAll(bytes, 1 << 16, maxHeader)) std::abort();
  return 0;
}
