// The separator rule on any line, in an mbox file: the line after an empty
// line starts a message exactly when isSeparatorLine takes it, a "\r"
// before its end changes nothing, and a Content-Length that covers it keeps
// it in the body whatever it is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/archive_reader.h"
#include "archive/byte_source.h"
#include "archive/mbox_separator.h"

using namespace palimber::archive;

namespace {

size_t messagesIn(const std::string& mbox) {
  auto source = stringByteSource(mbox, "fuzz", 7);
  ReaderLimits limits;
  limits.readBytes = 7;
  limits.maxCountedBodyBytes = 8192;  // past any input: a small window, many runs
  OpenedArchive opened = openArchive(*source, ArchiveFormat::kMbox, limits);
  if (!opened.reader) std::abort();
  ArchiveMessage m;
  size_t n = 0;
  while (opened.reader->next(m) == ReadStatus::kMessage)
    if (++n > 3) std::abort();
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte's low bit puts "From " in front, as most lines worth
  // trying have it.
  std::string line = (data[0] & 1) != 0 ? "From " : "";
  line.append(reinterpret_cast<const char*>(data + 1), size - 1);
  line = line.substr(0, line.find('\n'));
  const bool separator = isSeparatorLine(line);
  if (separator && line.compare(0, 5, "From ") != 0) std::abort();
  if (line.empty() || line.back() != '\r')
    if (isSeparatorLine(line + "\r") != separator) std::abort();
  const std::string head = "From a@b Tue Jul  1 10:00:00 2003\nDate: 1 Jul 2003 10:00 +0000\nFrom: a@b\n";
  const std::string body = "text\n\n" + line + "\nDate: 2 Jul 2003 10:00 +0000\nFrom: c@d\n\nmore\n";
  if (messagesIn(head + "\n" + body) != (separator ? 2u : 1u)) std::abort();
  const std::string counted = head + "Content-Length: " + std::to_string(body.size()) + "\n\n" + body;
  if (messagesIn(counted) != 1) std::abort();
  return 0;
}
