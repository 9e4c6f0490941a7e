/*
 * Makes an ArchiveMessage from a header block in two stages. MailHeader::line() only notes where
 * the wanted fields start and end in the caller's bytes; build() later cuts them out, unfolds and
 * parses them. The bytes given to build() must therefore be the ones line() saw, or a copy with
 * the same start. readMessageHeader() drives both for a message in memory: it clears the header,
 * feeds it line by line, builds, and marks the message malformed last, so that this overrides the
 * skip reason build() chose.
 */
#include "archive/mail_header.h"

#include <algorithm>
#include <cstring>

#include "archive/mail_address.h"
#include "archive/mail_date.h"
#include "core/ascii.h"

namespace palimber::archive {

namespace {

// `want` must be in lower case, and both names at least `n` long; the switch on the length in
// line() sees to the latter.
bool sameName(const char* name, const char* want, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (asciiLower(name[i]) != want[i]) return false;
  return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A field name: printable ASCII but the colon, at least one.
bool isFieldName(const char* name, size_t n) {
  if (n == 0) return false;
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 33 || c > 126) return false;
  }
  return true;
}

// The value with its folding line breaks removed and no blanks at either end.
void unfold(std::string_view raw, std::string& out) {
  out.clear();
  // Only the line breaks go; the blank that starts a continuation line stays and separates the
  // words, so "a\r\n b" becomes "a b".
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
  // The end is cut first, as erasing the front would shift the text and make `b` point to the
  // wrong place.
  out.erase(b);
  out.erase(0, a);
}

// The Message-ID without its angle brackets.
std::string idFrom(const std::string& value) {
  // "<a@b> x" gives "a@b". Without a ">" the rest after "<" is taken, and without a "<" the whole
  // value. The result may be empty, as for "<>", and build() then makes an id.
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

}  // namespace

void MailHeader::clear() {
  // The texts in value_ may stay, since unfoldInto() overwrites or clears them before they are
  // read again.
  for (Span& s : spans_) s = Span();
  current_ = -1;
  malformed_ = nullptr;
  malformedLine_.clear();
}

bool MailHeader::line(std::string_view bytes, size_t at, size_t n, bool first) {
  const char* line = bytes.data() + at;
  if (std::memchr(line, '\0', n) != nullptr) {
    malformed_ = "zero byte in the header block";
    return false;
  }
  if (isBlank(line[0])) {
    if (first) {
      malformed_ = "header block starts with a continuation line";
      return false;
    }
    // Stretches the span over the line break and the new line; unfold() takes the break out later.
    // "Subject: a" at 0 gives the span 8 to 10, and " b" at 11 moves the end to 13. When the field
    // above was not wanted, current_ is -1 and its continuation is dropped too.
    if (current_ >= 0) spans_[current_].end = at + n;
    return true;
  }
  if (n >= 6 && std::memcmp(line, ">From ", 6) == 0) {
    current_ = -1;
    return true;
  }
  const void* colonAt = std::memchr(line, ':', n);
  size_t nameLen = colonAt == nullptr ? 0 : static_cast<size_t>(static_cast<const char*>(colonAt) - line);
  // Kept before the blanks are trimmed, because the value starts after the colon: for "Subject :
  // x" the colon is at 8 but the name is 7 long.
  const size_t colon = nameLen;
  while (nameLen > 0 && isBlank(line[nameLen - 1])) --nameLen;  // "Subject : x"
  if (colonAt == nullptr || !isFieldName(line, nameLen)) {
    malformed_ = "line that is no header field";
    malformedLine_.assign(line, n);
    return false;
  }
  // Stays -1 for a field not wanted here, so that its continuation lines are not added to the
  // field before it.
  current_ = -1;
  switch (nameLen) {
    case 4:
      if (sameName(line, "date", 4)) current_ = kDate;
      if (sameName(line, "from", 4)) current_ = kFrom;
      break;
    case 7:
      if (sameName(line, "subject", 7)) current_ = kSubject;
      break;
    case 10:
      if (sameName(line, "message-id", 10)) current_ = kMessageId;
      break;
    case 14:
      if (sameName(line, "content-length", 14)) current_ = kContentLength;
      break;
    default:
      break;
  }
  if (current_ >= 0 && present(static_cast<Field>(current_))) current_ = -1;  // the first counts
  if (current_ >= 0) spans_[current_] = {at + colon + 1, at + n};
  return true;
}

// A copy of this many bytes from the start is enough for build(); 0 when no field was gathered.
size_t MailHeader::extent() const {
  size_t end = 0;
  for (const Span& s : spans_)
    if (s.start != kNone) end = std::max(end, s.end);
  return end;
}

void MailHeader::takeFieldsOf(const MailHeader& other) {
  // Copies offsets, not text, so the bytes later given to build() must start at the same place as
  // those `other` read.
  for (int f = 0; f < kFieldCount; ++f) spans_[f] = other.spans_[f];
  current_ = other.current_;
  malformed_ = other.malformed_;
  malformedLine_ = other.malformedLine_;
}

void MailHeader::unfoldInto(std::string_view bytes, Field f) {
  if (present(f)) {
    unfold(bytes.substr(spans_[f].start, spans_[f].end - spans_[f].start), value_[f]);
  } else {
    value_[f].clear();
  }
}

std::optional<uint64_t> MailHeader::contentLength(std::string_view bytes) {
  if (!present(kContentLength)) return std::nullopt;
  unfoldInto(bytes, kContentLength);
  const std::string& v = value_[kContentLength];
  // Fifteen digits stay far below the limit of 64 bits, so the sum below cannot overflow.
  if (v.empty() || v.size() > 15) return std::nullopt;
  uint64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  return n;
}

void MailHeader::build(std::string_view bytes, ArchiveMessage& out, CharsetConverter& converter) {
  for (Field f : {kMessageId, kDate, kFrom, kSubject}) unfoldInto(bytes, f);
  // The first reason to skip wins: a missing date, then an unreadable one, then a missing author.
  // Id, date text, author and name are filled in before any of these checks, so a skipped message
  // has them as well and describeMessage() is given them.
  out.id = present(kMessageId) ? idFrom(value_[kMessageId]) : std::string();
  if (out.id.empty()) out.id = syntheticId(value_[kDate], value_[kFrom], value_[kSubject]);
  out.dateText = value_[kDate];
  out.time = ParsedTime();
  out.skip = SkipReason::kNone;
  out.description.clear();
  MailAuthor author = parseFromHeader(value_[kFrom], converter);
  out.author = std::move(author.address);
  out.name = std::move(author.name);
  if (!present(kDate)) {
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
        out, present(kFrom) ? "no author in " + quotedForDescription(value_[kFrom]) : "no author");
  }
}

void markMalformed(ArchiveMessage& out, const std::string& what) {
  out.skip = SkipReason::kMalformed;
  out.description = describeMessage(out, "malformed: " + what);
}

// An empty line is recognised from the line break before it. A caller that goes on after more
// bytes arrive must therefore start `from` no later than that break: for "a: b\n\n" at index 4,
// not 5.
bool hasHeaderEnd(std::string_view bytes, size_t from) {
  if (from == 0 && (bytes.substr(0, 1) == "\n" || bytes.substr(0, 2) == "\r\n")) return true;
  for (size_t p = bytes.find('\n', from); p != std::string_view::npos; p = bytes.find('\n', p + 1)) {
    if (p + 1 < bytes.size() && bytes[p + 1] == '\n') return true;
    if (p + 2 < bytes.size() && bytes[p + 1] == '\r' && bytes[p + 2] == '\n') return true;
  }
  return false;
}

void readMessageHeader(std::string_view bytes, bool complete, size_t maxHeaderBytes,
                       MailHeader& header, ArchiveMessage& out, CharsetConverter& converter) {
  header.clear();
  size_t lineStart = 0;
  bool tooLong = false;
  bool bad = false;
  if (bytes.substr(0, 5) == "From ") {
    const size_t nl = bytes.find('\n');
    lineStart = nl == std::string_view::npos ? bytes.size() : nl + 1;
    // A first line cut off before its end counts as too long, as no header line after it can be
    // found.
    if (lineStart > maxHeaderBytes || (nl == std::string_view::npos && !complete)) tooLong = true;
  }
  bool first = true;
  while (!tooLong && lineStart < bytes.size()) {
    const size_t nl = bytes.find('\n', lineStart);
    // Cut off before its end: a line that runs past the limit.
    if (nl == std::string_view::npos && !complete) {
      tooLong = true;
      break;
    }
    const size_t lineEnd = nl == std::string_view::npos ? bytes.size() : nl;
    size_t n = lineEnd - lineStart;
    if (n > 0 && bytes[lineStart + n - 1] == '\r') --n;
    // Tested before the limit, so that the empty line ending the block is not counted.
    if (n == 0) break;
    // Compares the bytes up to and including this line's end: with a limit of 100, a line break at
    // index 99 makes 100 and passes, one at index 100 makes 101 and does not.
    if ((nl == std::string_view::npos ? lineEnd : nl + 1) > maxHeaderBytes) {
      tooLong = true;
      break;
    }
    if (!header.line(bytes, lineStart, n, first)) {
      bad = true;
      break;
    }
    first = false;
    // The last line has no line break to step over; without this stop it would be read again for
    // ever.
    if (nl == std::string_view::npos) break;
    lineStart = nl + 1;
  }
  // Runs for a broken block too, so that the message still gets its id and author from the fields
  // gathered up to that point.
  header.build(bytes, out, converter);
  if (tooLong) {
    markMalformed(out, "header block too long (over " + std::to_string(maxHeaderBytes) + " bytes)");
  } else if (bad) {
    std::string what = header.malformed();
    if (!header.malformedLine().empty()) what += " " + quotedForDescription(header.malformedLine());
    markMalformed(out, what);
  }
}

}  // namespace palimber::archive
