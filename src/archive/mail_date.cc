/*
 * Reads a Date header in one pass from left to right, never stepping back. A Cursor holds the
 * position in the text and takes numbers, words and skipped blanks from it; parseMailDate asks it
 * for the fields in their fixed order and returns nullopt at the first that does not fit. Month
 * and zone names become numbers through small tables. Whether day, month and time form a real date
 * is left to makeParsedTime, whose answer is returned as it is.
 */
#include "archive/mail_date.h"

#include <cstddef>

#include "core/ascii.h"

namespace palimber::archive {

namespace {

// Names of three letters, or the whole name when it is written out.
int indexOfName(std::string_view word, const char* const* names, int count) {
  for (int i = 0; i < count; ++i) {
    const std::string_view full = names[i];
    // "Sep" and "September" match but "Sept" does not: a word must be exactly the first three
    // letters or the full name.
    if (sameIgnoringCase(word, full.substr(0, 3)) || sameIgnoringCase(word, full)) return i;
  }
  return -1;
}

const char* const kWeekdays[] = {"sunday",   "monday", "tuesday", "wednesday",
                                 "thursday", "friday", "saturday"};
const char* const kMonths[] = {"january", "february", "march",     "april",   "may",      "june",
                               "july",    "august",   "september", "october", "november", "december"};

struct NamedZone {
  const char* name;
  int minutes;
};
// Minutes east of UTC, so the western zones are negative: EST is 5 hours behind, -300.
const NamedZone kZones[] = {{"est", -300}, {"edt", -240}, {"cst", -360}, {"cdt", -300},
                            {"mst", -420}, {"mdt", -360}, {"pst", -480}, {"pdt", -420}};

class Cursor {
 public:
  explicit Cursor(std::string_view s) : s_(s) {}

  bool atEnd() const { return i_ >= s_.size(); }
  // Gives a zero byte at the end so that callers can compare without asking atEnd() first. A zero
  // byte in the text looks the same, so only atEnd() proves the end.
  char peek() const { return atEnd() ? '\0' : s_[i_]; }
  void advance() { ++i_; }

  // Blanks, line breaks and comments, which nest and may quote with a backslash.
  void skipBlanks() {
    while (!atEnd()) {
      const char c = s_[i_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++i_;
      } else if (c == '(') {
        // The inner loop reads the opening parenthesis itself, which takes depth from 0 to 1. "(a
        // (b) c)" runs through 1, 2, 1, 0 and stops at the last ")"; an unclosed comment swallows
        // the rest of the text.
        int depth = 0;
        while (!atEnd()) {
          const char d = s_[i_++];
          if (d == '\\') {
            if (!atEnd()) ++i_;
          } else if (d == '(') {
            ++depth;
          } else if (d == ')' && --depth == 0) {
            break;
          }
        }
      } else {
        return;
      }
    }
  }

  // A run of digits as a number; *count is how many (0: none). More than
  // nine digits are counted but not added up.
  int number(int* count) {
    int v = 0;
    *count = 0;
    while (!atEnd() && isAsciiDigit(s_[i_])) {
      // Nine digits make at most 999999999, which still fits an int; callers refuse longer runs by
      // the count.
      if (*count < 9) v = v * 10 + (s_[i_] - '0');
      ++*count;
      ++i_;
    }
    return v;
  }

  std::string_view word() {
    const size_t start = i_;
    while (!atEnd() && isAsciiLetter(s_[i_])) ++i_;
    return s_.substr(start, i_ - start);
  }

 private:
  std::string_view s_;
  size_t i_ = 0;
};

}  // namespace

std::optional<ParsedTime> parseMailDate(std::string_view text) {
  Cursor c(text);
  c.skipBlanks();
  if (isAsciiLetter(c.peek())) {
    if (indexOfName(c.word(), kWeekdays, 7) < 0) return std::nullopt;
    c.skipBlanks();
    if (c.peek() == ',') c.advance();
    c.skipBlanks();
  }
  int digits = 0;
  const int day = c.number(&digits);
  if (digits < 1 || digits > 2) return std::nullopt;
  c.skipBlanks();
  // A name not found is -1, so adding one makes it 0, which no month has.
  const int month = indexOfName(c.word(), kMonths, 12) + 1;
  if (month == 0) return std::nullopt;
  c.skipBlanks();
  int year = c.number(&digits);
  if (digits == 2) {
    // "07" becomes 2007 and "99" becomes 1999; below, "103" becomes 2003.
    year += year < 50 ? 2000 : 1900;
  } else if (digits == 3) {
    year += 1900;
  } else if (digits != 4) {
    return std::nullopt;
  }
  c.skipBlanks();
  const int hour = c.number(&digits);
  if (digits < 1 || digits > 2) return std::nullopt;
  c.skipBlanks();
  if (c.peek() != ':') return std::nullopt;
  c.advance();
  c.skipBlanks();
  const int minute = c.number(&digits);
  if (digits < 1 || digits > 2) return std::nullopt;
  c.skipBlanks();
  int second = 0;
  if (c.peek() == ':') {
    c.advance();
    c.skipBlanks();
    second = c.number(&digits);
    if (digits < 1 || digits > 2) return std::nullopt;
    c.skipBlanks();
  }
  int offset = 0;
  if (c.peek() == '+' || c.peek() == '-') {
    const bool west = c.peek() == '-';
    c.advance();
    const int hhmm = c.number(&digits);
    if (digits != 4 || hhmm % 100 > 59) return std::nullopt;
    // "-0530" reads as 530: 5 * 60 + 30 = 330 minutes, then negated to -330.
    offset = (hhmm / 100 * 60 + hhmm % 100) * (west ? -1 : 1);
  } else if (isAsciiLetter(c.peek())) {
    const std::string_view zone = c.word();
    if (zone.size() > 5) return std::nullopt;
    // A zone that is not in the table, such as GMT, leaves the offset at 0 and is no error.
    for (const NamedZone& z : kZones)
      if (sameIgnoringCase(zone, z.name)) offset = z.minutes;
  }
  // Only words may follow the zone, as in "+0200 CEST".
  c.skipBlanks();
  while (isAsciiLetter(c.peek())) {
    c.word();
    c.skipBlanks();
  }
  if (!c.atEnd()) return std::nullopt;
  return makeParsedTime(year, month, day, hour, minute, second, true, offset);
}

}  // namespace palimber::archive
