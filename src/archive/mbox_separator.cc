/*
 * Decides by form alone whether a line opens a message. isSeparatorLine cuts what follows "From "
 * into blank-separated words, kept as views into the caller's bytes. isDateFrom then matches them
 * in order from the weekday on, and must use up every word. No state is kept between calls.
 */
#include "archive/mbox_separator.h"

#include <array>
#include <cstddef>

#include "core/ascii.h"

namespace palimber::archive {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool isOneOf(std::string_view word, const char* const* names, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (sameIgnoringCase(word, names[i])) return true;
  return false;
}

const char* const kWeekdays[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                               "jul", "aug", "sep", "oct", "nov", "dec"};

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!isAsciiDigit(c)) return false;
  return true;
}

// Does no checking itself: callers test allDigits and a length of at most two first, so the sum
// cannot overflow.
int value(std::string_view digits) {
  int v = 0;
  for (char c : digits) v = v * 10 + (c - '0');
  return v;
}

bool isDay(std::string_view w) { return w.size() <= 2 && allDigits(w) && value(w) >= 1 && value(w) <= 31; }

// H:MM or H:MM:SS, the hour of 1 or 2 digits.
bool isTime(std::string_view w) {
  const size_t colon = w.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view hour = w.substr(0, colon);
  std::string_view rest = w.substr(colon + 1);
  if (hour.size() > 2 || !allDigits(hour) || value(hour) > 23) return false;
  const size_t second = rest.find(':');
  // In "9:05" there is no second colon, and substr with npos takes all of rest. In "9:05:07:1" the
  // seconds become "07:1" and fail the size test.
  const std::string_view minute = rest.substr(0, second);
  if (minute.size() != 2 || !allDigits(minute) || value(minute) > 59) return false;
  if (second == std::string_view::npos) return true;
  const std::string_view s = rest.substr(second + 1);
  return s.size() == 2 && allDigits(s) && value(s) <= 60;
}

bool isYear(std::string_view w) { return w.size() == 4 && allDigits(w); }

bool isZone(std::string_view w) {
  if (w.size() == 5 && (w[0] == '+' || w[0] == '-')) return allDigits(w.substr(1));
  if (w.empty() || w.size() > 5) return false;
  for (char c : w)
    if (!isAsciiLetter(c)) return false;
  return true;
}

// The date from words[at] on, to the last word.
bool isDateFrom(const std::string_view* words, size_t at, size_t count) {
  // The subtraction is unsigned, so `at` must not exceed count; both calls ensure that. Five words
  // are the least a date has, which also keeps words[at + 4] in range.
  if (count - at < 5) return false;
  if (!isOneOf(words[at], kWeekdays, 7) || !isOneOf(words[at + 1], kMonths, 12) ||
      !isDay(words[at + 2]) || !isTime(words[at + 3]))
    return false;
  size_t k = at + 4;
  // Either "EST 2024" or "2024 EST". A "remote" after the year is not taken for a zone, as it has
  // six letters and isZone stops at five.
  if (!isYear(words[k])) {
    if (!isZone(words[k]) || k + 1 >= count || !isYear(words[k + 1])) return false;
    ++k;
  } else if (k + 1 < count && isZone(words[k + 1])) {
    ++k;
  }
  ++k;
  if (k == count) return true;
  // The host may be any single word.
  return count - k == 3 && words[k] == "remote" && words[k + 1] == "from";
}

}  // namespace

bool isSeparatorLine(std::string_view line) {
  // Removed before the length test, so a line of exactly kMaxSeparatorLine bytes may still have
  // its "\r".
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.size() > kMaxSeparatorLine || line.substr(0, 5) != "From ") return false;
  line.remove_prefix(5);
  // The sender and the date are at most a dozen words.
  std::array<std::string_view, 14> words;
  size_t count = 0;
  size_t i = 0;
  while (true) {
    while (i < line.size() && isBlank(line[i])) ++i;
    if (i == line.size()) break;
    if (count == words.size()) return false;
    const size_t start = i;
    while (i < line.size() && !isBlank(line[i])) ++i;
    words[count++] = line.substr(start, i - start);
  }
  // A blank right after "From " leaves no sender.
  if (count == 0 || isBlank(line[0])) return false;
  // words[0] is the sender and is not examined. In "user at example.org Mon ..." words[1] is "at",
  // no weekday, so this try fails and the next starts at words[3].
  if (isDateFrom(words.data(), 1, count)) return true;
  return count > 3 && words[1] == "at" && isDateFrom(words.data(), 3, count);
}

}  // namespace palimber::archive
