#include "archive/mbox_reader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "archive/batch_pipeline.h"
#include "archive/charset_converter.h"
#include "archive/mail_header.h"
#include "archive/mbox_separator.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace palimber::archive {

namespace {

const size_t kNone = static_cast<size_t>(-1);

// The first "\nFrom " in [p, p + n), or null. Bodies are most of an mbox
// file: sixteen bytes at a time, a line end followed by "F" is looked for
// before anything else is compared.
const char* findFromLine(const char* p, size_t n) {
  if (n < 6) return nullptr;
  const char* const last = p + n - 6;  // the last place one can start
  const char* s = p;
#if defined(__SSE2__)
  const __m128i newline = _mm_set1_epi8('\n');
  const __m128i f = _mm_set1_epi8('F');
  // Both loads end at s + 17 <= p + n.
  for (; s + 15 <= last; s += 16) {
    const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 1));
    auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(at, newline), _mm_cmpeq_epi8(next, f))));
    while (mask != 0) {
      const char* c = s + __builtin_ctz(mask);
      if (std::memcmp(c + 2, "rom ", 4) == 0) return c;
      mask &= mask - 1;
    }
  }
#endif
  for (; s <= last; ++s)
    if (s[0] == '\n' && std::memcmp(s + 1, "From ", 5) == 0) return s;
  return nullptr;
}

// Whether the '\n' at base[q] ends an empty line.
bool endsEmptyLine(const char* base, size_t q) {
  return q >= 1 && (base[q - 1] == '\n' || (q >= 2 && base[q - 1] == '\r' && base[q - 2] == '\n'));
}

// A message as scanning finds it: its header block's fields over a copy of
// the bytes they lie in, made into an ArchiveMessage by MboxBuilder.
struct MboxPiece {
  uint64_t ordinal = 0;
  MailHeader header;
  std::string bytes;
  bool tooLong = false, malformed = false;
};

class MboxBuilder {
 public:
  explicit MboxBuilder(size_t maxHeader) : maxHeader_(maxHeader) {}
  void build(MboxPiece& p, ArchiveMessage& out) {
    out.ordinal = p.ordinal;
    out.where.clear();
    p.header.build(p.bytes, out, converter_);
    if (p.tooLong) {
      markMalformed(out, "header block too long (over " + std::to_string(maxHeader_) + " bytes)");
    } else if (p.malformed) {
      std::string what = p.header.malformed();
      if (!p.header.malformedLine().empty()) what += " " + quotedForDescription(p.header.malformedLine());
      markMalformed(out, what);
    }
  }

 private:
  size_t maxHeader_;
  CharsetConverter converter_;
};

// Finds the messages and their header fields, and passes over the bodies.
class MboxReader {
 public:
  using Piece = MboxPiece;
  MboxReader(std::unique_ptr<ReadBuffer> buffer, const ReaderLimits& limits)
      : buf_(std::move(buffer)), maxHeader_(limits.maxHeaderBytes),
        maxCounted_(limits.maxCountedBodyBytes) {}

  // The next message into `p`; false at the end of the data or at a failure.
  bool scan(MboxPiece& p);
  ReadStatus status() const { return buf_->result().ok() ? ReadStatus::kEnd : ReadStatus::kError; }
  const ReadResult& result() const { return buf_->result(); }

 private:
  bool ensure(size_t n) {
    while (buf_->size() < n)
      if (!buf_->fill()) return false;
    return true;
  }
  void skipBlankLines();
  // Offset of the next '\n' at or after `from`, filling as needed; kNone at
  // the end of the data, or when the window passed `limit` bytes first
  // (then *tooLong).
  size_t findNewline(size_t from, size_t limit, bool* tooLong);
  // Whether the window starts with a separator line.
  bool separatorFirst();
  // From the '\n' at `from` on, to the next message start: true with the
  // window at it, false at the end of the data.
  bool skipToNextMessage(size_t from);
  // A body of `length` bytes after the '\n' at `from`, followed by the end
  // of the data or (after empty lines) a separator: true with the window at
  // that separator, false at the end. Nothing when the length does not fit.
  std::optional<bool> skipCountedBody(size_t from, uint64_t length);

  std::unique_ptr<ReadBuffer> buf_;
  size_t maxHeader_;
  size_t maxCounted_;
  uint64_t ordinal_ = 0;
  bool started_ = false;
  bool finished_ = false;
};

void MboxReader::skipBlankLines() {
  while (ensure(1)) {
    const char* d = buf_->data();
    if (d[0] == '\n') {
      buf_->consume(1);
    } else if (d[0] == '\r' && ensure(2) && buf_->data()[1] == '\n') {
      buf_->consume(2);
    } else {
      return;
    }
  }
}

size_t MboxReader::findNewline(size_t from, size_t limit, bool* tooLong) {
  *tooLong = false;
  while (true) {
    const size_t size = buf_->size();
    if (from < size) {
      const void* nl = std::memchr(buf_->data() + from, '\n', size - from);
      if (nl != nullptr) return static_cast<size_t>(static_cast<const char*>(nl) - buf_->data());
      from = size;
    }
    // Past the limit with no line end: any end would come later still.
    if (size > limit) {
      *tooLong = true;
      return kNone;
    }
    if (!buf_->fill()) return kNone;
  }
}

bool MboxReader::separatorFirst() {
  bool tooLong = false;
  const size_t nl = findNewline(0, kMaxSeparatorLine, &tooLong);
  if (tooLong) return false;
  return isSeparatorLine(std::string_view(buf_->data(), nl == kNone ? buf_->size() : nl));
}

bool MboxReader::skipToNextMessage(size_t q) {
  while (true) {
    const char* base = buf_->data();
    size_t size = buf_->size();
    while (q + 6 <= size) {
      const char* hit = findFromLine(base + q, size - q);
      if (hit == nullptr) break;
      q = static_cast<size_t>(hit - base);
      // Only after an empty line, and only a line in the separators' form;
      // ">From " never matches at all.
      if (endsEmptyLine(base, q)) {
        buf_->consume(q + 1);
        if (separatorFirst()) return true;
        base = buf_->data();
        size = buf_->size();
        q = 0;
      } else {
        ++q;
      }
    }
    // Keep what may begin a separator, with the two bytes before it.
    const size_t unseen = size >= 5 ? std::max(q, size - 5) : q;
    const size_t drop = unseen >= 2 ? unseen - 2 : 0;
    buf_->consume(drop);
    q = unseen - drop;
    if (!buf_->fill()) {
      buf_->consume(buf_->size());
      return false;
    }
  }
}

std::optional<bool> MboxReader::skipCountedBody(size_t from, uint64_t length) {
  if (length > maxCounted_) return std::nullopt;
  const size_t body = from + 1;
  const size_t end = body + static_cast<size_t>(length);
  // The body, the empty lines after it and a separator line are in the window.
  const size_t want = end + kMaxSeparatorLine + 8;
  while (buf_->size() < want && buf_->fill()) {
  }
  const char* d = buf_->data();
  const size_t size = buf_->size();
  // Only what lies before `want` counts, whatever the pieces read.
  const size_t lim = std::min(size, want);
  const bool whole = buf_->atEnd() && size <= want;  // the data ends in it
  if (end > lim || d[end - 1] != '\n') return std::nullopt;
  size_t p = end;
  while (p < lim && (d[p] == '\n' || (d[p] == '\r' && p + 1 < lim && d[p + 1] == '\n')))
    p += d[p] == '\n' ? 1 : 2;
  if (p == lim) {
    if (!whole) return std::nullopt;
    buf_->consume(size);
    return false;
  }
  const void* nl = std::memchr(d + p, '\n', lim - p);
  if (nl == nullptr && !whole) return std::nullopt;
  const size_t lineEnd = nl == nullptr ? lim : static_cast<size_t>(static_cast<const char*>(nl) - d);
  if (!isSeparatorLine(std::string_view(d + p, lineEnd - p))) return std::nullopt;
  buf_->consume(p);
  return true;
}

bool MboxReader::scan(MboxPiece& p) {
  if (!started_) {
    started_ = true;
    skipBlankLines();
  }
  if (finished_ || !ensure(1)) {
    finished_ = true;
    return false;
  }
  ensure(5);
  const bool fromLine = buf_->size() >= 5 && std::memcmp(buf_->data(), "From ", 5) == 0;
  ++ordinal_;
  p.ordinal = ordinal_;
  MailHeader& header = p.header;
  header.clear();
  bool malformed = false;
  bool tooLong = false;
  size_t lineStart = 0;
  size_t bodyFrom = kNone;  // the '\n' that ends the empty line after the headers
  if (fromLine) {
    const size_t nl = findNewline(0, maxHeader_ + 1, &tooLong);
    lineStart = nl == kNone ? buf_->size() : nl + 1;
    if (lineStart > maxHeader_) tooLong = true;
  }
  bool first = true;
  while (!tooLong && !malformed) {
    if (lineStart >= buf_->size() && !ensure(lineStart + 1)) break;  // the data ends
    // One byte of slack past the limit: an empty line "\r\n" right at the
    // limit must be seen whole, whatever the read pieces.
    const size_t nl = findNewline(lineStart, maxHeader_ + 1, &tooLong);
    if (tooLong) break;
    const size_t lineEnd = nl == kNone ? buf_->size() : nl;
    size_t n = lineEnd - lineStart;
    if (n > 0 && buf_->data()[lineStart + n - 1] == '\r') --n;
    if (n == 0) {
      if (nl != kNone) bodyFrom = nl;
      break;
    }
    // The header block's bytes so far, its line ends included.
    if ((nl == kNone ? lineEnd : nl + 1) > maxHeader_) {
      tooLong = true;
      break;
    }
    const std::string_view window(buf_->data(), buf_->size());
    if (!header.line(window, lineStart, n, first)) malformed = true;
    first = false;
    if (nl == kNone) break;
    lineStart = nl + 1;
  }

  const std::string_view window(buf_->data(), buf_->size());
  p.bytes.assign(window.data(), header.extent());
  p.tooLong = tooLong;
  p.malformed = malformed && !tooLong;
  std::optional<uint64_t> counted;
  if (!tooLong && !malformed) counted = header.contentLength(window);
  if (tooLong || malformed) {
    // The header block held no empty line so far, so no separator either.
    bodyFrom = lineStart > 0 ? lineStart - 1 : 0;
  }
  std::optional<bool> more;
  if (bodyFrom != kNone && counted) more = skipCountedBody(bodyFrom, *counted);
  if (!more && bodyFrom != kNone) more = skipToNextMessage(bodyFrom);
  if (!more || !*more) {
    buf_->consume(buf_->size());
    // The message stands; the end or a failure shows at the next call.
    if (buf_->atEnd()) finished_ = true;
  }
  return true;
}

}  // namespace

std::unique_ptr<ArchiveReader> newMboxReader(std::unique_ptr<ReadBuffer> buffer,
                                             const ReaderLimits& limits) {
  const size_t maxHeader = limits.maxHeaderBytes;
  return std::make_unique<PipelinedReader<MboxReader, MboxBuilder>>(
      std::make_unique<MboxReader>(std::move(buffer), limits),
      [maxHeader] { return std::make_unique<MboxBuilder>(maxHeader); }, limits);
}

}  // namespace palimber::archive
