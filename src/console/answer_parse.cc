/*
 * Reads one answer line as text, as a number or as a pair of numbers split by a comma. The number
 * parsers go through scanField and then round to the target type, which separates a line that does
 * not parse, where the result keeps its default status, from a number that does not fit, reported
 * as kOverflow.
 */
#include "console/answer_parse.h"

#include "core/number_text.h"

namespace palimber {
namespace {

bool isSkippable(char c) { return c == ' ' || c == '\t' || c == '\n'; }

size_t skipBlanks(std::string_view t, size_t i) {
  while (i < t.size() && isSkippable(t[i])) ++i;
  return i;
}

// A number followed by `terminator` (or the end of the line when 0).
struct Scanned {
  bool parsed = false;
  double value = 0;
  size_t next = 0;
};

Scanned scanField(std::string_view line, size_t start, char terminator) {
  Scanned s;
  NumberScan n = scanNumber(line, start);
  size_t i = skipBlanks(line, n.end);
  if (terminator == 0) {
    // Asks only that nothing but blanks follows the number, not that a digit was seen; what an
    // empty line means is up to scanNumber.
    s.parsed = i == line.size();
  } else {
    s.parsed = i < line.size() && line[i] == terminator;
    // Steps over the terminator even when it is missing, so next may be used only if parsed is
    // true.
    ++i;
  }
  s.value = n.value;
  s.next = i;
  return s;
}

template <typename T, typename Round>
NumberAnswer<T> parseOne(std::string_view line, Round round) {
  NumberAnswer<T> out;
  Scanned s = scanField(line, 0, 0);
  if (!s.parsed) return out;
  std::optional<T> v = round(s.value);
  if (!v) {
    out.status = NumberAnswerStatus::kOverflow;
    return out;
  }
  out.status = NumberAnswerStatus::kOk;
  out.value = *v;
  return out;
}

}  // namespace

// Quotes protect commas: "a,b" in quotes gives a,b, while a bare a,b is refused. A missing closing
// quote takes the rest of the line, and text after a closing quote is refused.
std::optional<std::string> parseTextAnswer(std::string_view line) {
  size_t i = skipBlanks(line, 0);
  if (i < line.size() && line[i] == '"') {
    const size_t close = line.find('"', i + 1);
    if (close == std::string_view::npos) return std::string(line.substr(i + 1));
    size_t after = close + 1;
    while (after < line.size() && line[after] == ' ') ++after;
    if (after != line.size()) return std::nullopt;
    return std::string(line.substr(i + 1, close - i - 1));
  }
  const size_t comma = line.find(',', i);
  if (comma != std::string_view::npos) return std::nullopt;
  std::string_view body = line.substr(i);
  while (!body.empty() && body.back() == ' ') body.remove_suffix(1);
  return std::string(body);
}

NumberAnswer<int16_t> parseInt16Answer(std::string_view line) {
  return parseOne<int16_t>(line, roundToInt16);
}

NumberAnswer<int32_t> parseInt32Answer(std::string_view line) {
  return parseOne<int32_t>(line, roundToInt32);
}

NumberAnswer<UseridAnswer> parseInt32Int16Answer(std::string_view line) {
  NumberAnswer<UseridAnswer> out;
  Scanned first = scanField(line, 0, ',');
  if (!first.parsed) return out;
  Scanned second = scanField(line, first.next, 0);
  if (!second.parsed) return out;
  std::optional<int32_t> prefix = roundToInt32(first.value);
  std::optional<int16_t> suffix = roundToInt16(second.value);
  // Reached only when both fields parsed, so a bad second field counts as unparsed even if the
  // first is too large.
  if (!prefix || !suffix) {
    out.status = NumberAnswerStatus::kOverflow;
    return out;
  }
  out.status = NumberAnswerStatus::kOk;
  out.value = {*prefix, *suffix};
  return out;
}

}  // namespace palimber
