/*
 * Parses a timestamp strictly from left to right with a small cursor over the trimmed text. Each
 * step either consumes what it expects or the whole parse gives nullopt, so there is no
 * backtracking. The numbers found are handed to makeParsedTime, which builds the result.
 */
#include "archive/iso_time.h"

#include <cstddef>

namespace palimber::archive {

namespace {

class Scanner {
 public:
  explicit Scanner(std::string_view s) : s_(s) {}

  bool atEnd() const { return i_ == s_.size(); }
  // The NUL returned at the end matches no digit, sign or separator asked for below, so callers
  // need no end test of their own.
  char peek() const { return atEnd() ? '\0' : s_[i_]; }
  bool take(char c) {
    if (peek() != c) return false;
    ++i_;
    return true;
  }
  // Exactly n digits, or -1.
  int digits(int n) {
    int v = 0;
    for (int k = 0; k < n; ++k) {
      const char c = peek();
      // Digits read before the failure stay consumed; callers give up on -1 and do not try another
      // shape.
      if (c < '0' || c > '9') return -1;
      v = v * 10 + (c - '0');
      ++i_;
    }
    return v;
  }
  void skipDigits() {
    while (peek() >= '0' && peek() <= '9') ++i_;
  }

 private:
  std::string_view s_;
  size_t i_ = 0;
};

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<ParsedTime> parseIsoTime(std::string_view text) {
  Scanner s(trimBlanks(text));
  const int year = s.digits(4);
  if (year < 0 || !s.take('-')) return std::nullopt;
  const int month = s.digits(2);
  if (month < 0 || !s.take('-')) return std::nullopt;
  const int day = s.digits(2);
  if (day < 0 || !(s.take('T') || s.take('t') || s.take(' '))) return std::nullopt;
  const int hour = s.digits(2);
  if (hour < 0 || !s.take(':')) return std::nullopt;
  const int minute = s.digits(2);
  if (minute < 0) return std::nullopt;
  int second = 0;
  if (s.take(':')) {
    second = s.digits(2);
    if (second < 0) return std::nullopt;
    if (s.take('.')) {
      // A point needs at least one digit after it; further digits are skipped however many there
      // are, so they cannot overflow.
      if (s.digits(1) < 0) return std::nullopt;
      s.skipDigits();
    }
  }
  bool hasOffset = false;
  int offset = 0;
  if (s.take('Z') || s.take('z')) {
    hasOffset = true;
  } else if (s.peek() == '+' || s.peek() == '-') {
    // The sign is noted before it is consumed and applied to hours and minutes together: +05:30
    // gives 330 and -0800 gives -480.
    const bool west = s.peek() == '-';
    s.take(s.peek());
    const int hh = s.digits(2);
    s.take(':');
    const int mm = s.digits(2);
    // Both parts are tested together after the optional colon, so an hour without minutes, as in
    // "+05", is refused.
    if (hh < 0 || mm < 0 || hh > 23 || mm > 59) return std::nullopt;
    hasOffset = true;
    offset = (hh * 60 + mm) * (west ? -1 : 1);
  }
  // Text left after the time or offset makes the whole value invalid.
  if (!s.atEnd()) return std::nullopt;
  // Month, day, hour, minute and second have been checked here for digit count only, not for
  // range.
  return makeParsedTime(year, month, day, hour, minute, second, hasOffset, offset);
}

}  // namespace palimber::archive
