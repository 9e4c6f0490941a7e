// The header block of a mail message: the fields an import reads (Message-ID,
// Date, From, Subject, Content-Length), gathered line by line as offsets
// into the bytes that hold them, and the message they make. Shared by every
// reader of mail: mbox files, message files, git archives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "archive/archive_message.h"
#include "archive/charset_converter.h"

namespace palimber::archive {

class MailHeader {
 public:
  // Forgets the fields of the message before.
  void clear();

  // One line of the block, `n` bytes at `at` of `bytes` without its line
  // end, `first` for the block's first line. Unfolds continuation lines,
  // passes over ">From " lines, keeps the first of each field (names in any
  // case, blanks before the colon allowed). False when the line makes the
  // block malformed: a zero byte, a continuation first, a line that is no
  // "name: value" field (see malformed()).
  bool line(std::string_view bytes, size_t at, size_t n, bool first);

  // After line() returned false: what was wrong, and the line when it shows it.
  const char* malformed() const { return malformed_; }
  const std::string& malformedLine() const { return malformedLine_; }

  // The message of the fields, in `bytes` as given to line(): id from
  // Message-ID (angle brackets and blanks removed; syntheticId when missing
  // or empty), time from Date, author and name from From, or the skip reason
  // with its description. `out.ordinal` and `out.where` are the caller's.
  void build(std::string_view bytes, ArchiveMessage& out, CharsetConverter& converter);

  // The Content-Length value when it is a plain number.
  std::optional<uint64_t> contentLength(std::string_view bytes);

  // The bytes from the block's start that the fields gathered lie in.
  size_t extent() const;
  // The fields `other` gathered, and what was wrong, for build() elsewhere
  // (on a copy of the bytes up to extent()).
  void takeFieldsOf(const MailHeader& other);

 private:
  enum Field { kMessageId, kDate, kFrom, kSubject, kContentLength, kFieldCount };
  static const size_t kNone = static_cast<size_t>(-1);
  struct Span {
    size_t start = kNone;
    size_t end = 0;
  };
  Span spans_[kFieldCount];
  int current_ = -1;  // the field a continuation line extends
  const char* malformed_ = nullptr;
  std::string malformedLine_;
  std::string value_[kFieldCount];
  bool present(Field f) const { return spans_[f].start != kNone; }
  void unfoldInto(std::string_view bytes, Field f);
};

// Marks `out` as malformed for `what` ("malformed: " and the description).
void markMalformed(ArchiveMessage& out, const std::string& what);

// Whether `bytes` hold the end of a header block (an empty line, or an
// empty first line), looking from `from` on (bytes before it were looked at).
bool hasHeaderEnd(std::string_view bytes, size_t from);

// Reads the header block at the start of `bytes`, a message held in memory
// whole or at least to maxHeaderBytes + 2 bytes (`complete` false then): a
// first line "From " is passed over as in an mbox file; the block ends at
// the first empty line, or with the bytes when `complete`. A block over
// maxHeaderBytes (the From line and line ends counted, the empty line not)
// is malformed, as in mbox files.
void readMessageHeader(std::string_view bytes, bool complete, size_t maxHeaderBytes,
                       MailHeader& header, ArchiveMessage& out, CharsetConverter& converter);

}  // namespace palimber::archive
