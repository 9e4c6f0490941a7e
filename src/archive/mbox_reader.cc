#include "archive/mbox_reader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "archive/charset_converter.h"
#include "archive/mail_address.h"
#include "archive/mail_date.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace palimber::archive {

namespace {

const size_t kNone = static_cast<size_t>(-1);

enum Wanted { kMessageId, kDate, kFrom, kSubject, kWantedCount };

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(const char* name, const char* want, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (lower(name[i]) != want[i]) return false;
  return true;
}

int wantedHeader(const char* name, size_t n) {
  switch (n) {
    case 4:
      if (sameName(name, "date", 4)) return kDate;
      if (sameName(name, "from", 4)) return kFrom;
      return -1;
    case 7: return sameName(name, "subject", 7) ? kSubject : -1;
    case 10: return sameName(name, "message-id", 10) ? kMessageId : -1;
    default: return -1;
  }
}

// A field name: printable ASCII but the colon, at least one.
bool isFieldName(const char* name, size_t n) {
  if (n == 0) return false;
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 33 || c > 126) return false;
  }
  return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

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

// The value with its folding line breaks removed and no blanks at either end.
void unfold(std::string_view raw, std::string& out) {
  out.clear();
  while (!raw.empty()) {
    const size_t nl = raw.find('\n');
    std::string_view piece = raw.substr(0, nl);
    if (nl != std::string_view::npos && !piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    out.append(piece);
    raw.remove_prefix(nl == std::string_view::npos ? raw.size() : nl + 1);
  }
  size_t a = 0;
  while (a < out.size() && isBlank(out[a])) ++a;
  size_t b = out.size();
  while (b > a && isBlank(out[b - 1])) --b;
  out.erase(b);
  out.erase(0, a);
}

// The Message-ID without its angle brackets.
std::string idFrom(const std::string& value) {
  const size_t open = value.find('<');
  if (open == std::string::npos) return value;
  const size_t close = value.find('>', open + 1);
  std::string inner = value.substr(open + 1, close == std::string::npos ? std::string::npos
                                                                        : close - open - 1);
  size_t a = 0;
  while (a < inner.size() && isBlank(inner[a])) ++a;
  size_t b = inner.size();
  while (b > a && isBlank(inner[b - 1])) --b;
  return inner.substr(a, b - a);
}

class MboxReader : public ArchiveReader {
 public:
  MboxReader(std::unique_ptr<ReadBuffer> buffer, const ReaderLimits& limits)
      : buf_(std::move(buffer)), maxHeader_(limits.maxHeaderBytes) {}

  ReadStatus next(ArchiveMessage& out) override;
  const ReadResult& result() const override { return buf_->result(); }

 private:
  struct Span {
    size_t start = kNone;
    size_t end = 0;
  };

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
  // From the '\n' at `from` on, to the next message start: true with the
  // window at it, false at the end of the data.
  bool skipToNextMessage(size_t from);
  void build(ArchiveMessage& out, const Span (&spans)[kWantedCount]);

  std::unique_ptr<ReadBuffer> buf_;
  size_t maxHeader_;
  uint64_t ordinal_ = 0;
  bool started_ = false;
  bool finished_ = false;
  CharsetConverter converter_;
  std::string value_[kWantedCount];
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

bool MboxReader::skipToNextMessage(size_t q) {
  while (true) {
    const char* base = buf_->data();
    const size_t size = buf_->size();
    while (q + 6 <= size) {
      const char* hit = findFromLine(base + q, size - q);
      if (hit == nullptr) break;
      q = static_cast<size_t>(hit - base);
      // Only after an empty line; ">From " never matches at all.
      if (q >= 1 && (base[q - 1] == '\n' || (q >= 2 && base[q - 1] == '\r' && base[q - 2] == '\n'))) {
        buf_->consume(q + 1);
        return true;
      }
      ++q;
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

ReadStatus MboxReader::next(ArchiveMessage& out) {
  if (!started_) {
    started_ = true;
    skipBlankLines();
  }
  if (finished_ || !ensure(1)) {
    finished_ = true;
    return buf_->result().ok() ? ReadStatus::kEnd : ReadStatus::kError;
  }
  ensure(5);
  const bool fromLine = buf_->size() >= 5 && std::memcmp(buf_->data(), "From ", 5) == 0;
  ++ordinal_;
  out.ordinal = ordinal_;
  Span spans[kWantedCount];
  const char* malformed = nullptr;
  std::string malformedText;
  bool tooLong = false;
  size_t lineStart = 0;
  size_t bodyFrom = kNone;  // the '\n' that ends the empty line after the headers
  int current = -1;         // the wanted field that a continuation line extends
  if (fromLine) {
    const size_t nl = findNewline(0, maxHeader_ + 1, &tooLong);
    lineStart = nl == kNone ? buf_->size() : nl + 1;
    if (lineStart > maxHeader_) tooLong = true;
  }
  int lineNumber = 0;
  while (!tooLong && malformed == nullptr) {
    if (lineStart >= buf_->size() && !ensure(lineStart + 1)) break;  // the data ends
    // One byte of slack past the limit: an empty line "\r\n" right at the
    // limit must be seen whole, whatever the read pieces.
    const size_t nl = findNewline(lineStart, maxHeader_ + 1, &tooLong);
    if (tooLong) break;
    const size_t lineEnd = nl == kNone ? buf_->size() : nl;
    ++lineNumber;
    const char* line = buf_->data() + lineStart;
    size_t n = lineEnd - lineStart;
    if (n > 0 && line[n - 1] == '\r') --n;
    if (n == 0) {
      if (nl != kNone) bodyFrom = nl;
      break;
    }
    // The header block's bytes so far, its line ends included.
    if ((nl == kNone ? lineEnd : nl + 1) > maxHeader_) {
      tooLong = true;
      break;
    }
    if (std::memchr(line, '\0', n) != nullptr) {
      malformed = "zero byte in the header block";
    } else if (isBlank(line[0])) {
      if (lineNumber == 1) {
        malformed = "header block starts with a continuation line";
      } else if (current >= 0) {
        spans[current].end = lineStart + n;
      }
    } else if (n >= 6 && std::memcmp(line, ">From ", 6) == 0) {
      current = -1;
    } else {
      const void* colonAt = std::memchr(line, ':', n);
      size_t nameLen = colonAt == nullptr ? 0 : static_cast<size_t>(static_cast<const char*>(colonAt) - line);
      const size_t colon = nameLen;
      while (nameLen > 0 && isBlank(line[nameLen - 1])) --nameLen;  // "Subject : x"
      if (colonAt == nullptr || !isFieldName(line, nameLen)) {
        malformed = "line that is no header field";
        malformedText = std::string(line, n);
      } else {
        current = wantedHeader(line, nameLen);
        if (current >= 0 && spans[current].start != kNone) current = -1;  // the first counts
        if (current >= 0) spans[current] = {lineStart + colon + 1, lineStart + n};
      }
    }
    if (nl == kNone) break;
    lineStart = nl + 1;
  }

  if (tooLong) {
    malformed = "header block too long";
    malformedText = "over " + std::to_string(maxHeader_) + " bytes";
  }
  build(out, spans);
  if (malformed != nullptr) {
    out.skip = SkipReason::kMalformed;
    std::string what = std::string("malformed: ") + malformed;
    if (!malformedText.empty())
      what += tooLong ? " (" + malformedText + ")" : " " + quotedForDescription(malformedText);
    out.description = describeMessage(out, what);
    // The header block held no empty line so far, so no separator either.
    bodyFrom = lineStart > 0 ? lineStart - 1 : 0;
  }
  if (bodyFrom == kNone || !skipToNextMessage(bodyFrom)) {
    buf_->consume(buf_->size());
    // The message stands; the end or a failure shows at the next call.
    if (buf_->atEnd()) finished_ = true;
  }
  return ReadStatus::kMessage;
}

void MboxReader::build(ArchiveMessage& out, const Span (&spans)[kWantedCount]) {
  const char* d = buf_->data();
  bool present[kWantedCount];
  for (int k = 0; k < kWantedCount; ++k) {
    present[k] = spans[k].start != kNone;
    if (present[k]) {
      unfold(std::string_view(d + spans[k].start, spans[k].end - spans[k].start), value_[k]);
    } else {
      value_[k].clear();
    }
  }
  out.id = present[kMessageId] ? idFrom(value_[kMessageId]) : std::string();
  if (out.id.empty()) out.id = syntheticId(value_[kDate], value_[kFrom], value_[kSubject]);
  out.dateText = value_[kDate];
  out.time = ParsedTime();
  out.skip = SkipReason::kNone;
  out.description.clear();
  MailAuthor author = parseFromHeader(value_[kFrom], converter_);
  out.author = std::move(author.address);
  out.name = std::move(author.name);
  if (!present[kDate]) {
    out.skip = SkipReason::kNoDate;
    out.description = describeMessage(out, "no date");
    return;
  }
  if (std::optional<ParsedTime> t = parseMailDate(value_[kDate])) {
    out.time = *t;
  } else {
    out.skip = SkipReason::kBadDate;
    out.description = describeMessage(out, "bad date " + quotedForDescription(value_[kDate]));
    return;
  }
  if (out.author.empty()) {
    out.skip = SkipReason::kNoAuthor;
    out.description = describeMessage(
        out, present[kFrom] ? "no author in " + quotedForDescription(value_[kFrom]) : "no author");
  }
}

}  // namespace

std::unique_ptr<ArchiveReader> newMboxReader(std::unique_ptr<ReadBuffer> buffer,
                                             const ReaderLimits& limits) {
  return std::make_unique<MboxReader>(std::move(buffer), limits);
}

}  // namespace palimber::archive
