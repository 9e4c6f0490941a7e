/*
 * Converts between "prefix,suffix" text and the single number prefix * 8192 + suffix.
 */
#include "core/userid.h"

#include <charconv>

#include "core/number_text.h"

namespace palimber {

UseridNumber useridFromText(std::string_view text) {
  const size_t comma = text.find(',');
  const double prefix = numberValue(text.substr(0, comma));
  const double suffix =
      comma == std::string_view::npos ? 0.0 : numberValue(text.substr(comma + 1));
  // "3,5" becomes 3 * 8192 + 5 = 24581.
  return roundToInt32(prefix * 8192.0 + suffix).value_or(0);
}

size_t useridChars(UseridNumber value, char* out) {
  // Division truncates toward zero, so -1 prints as "0,-1"; the longest result, such as
  // "-262143,-8191", has 13 characters.
  char* end = std::to_chars(out, out + kUseridChars, value / 8192).ptr;
  *end++ = ',';
  end = std::to_chars(end, out + kUseridChars, value % 8192).ptr;
  return static_cast<size_t>(end - out);
}

std::string useridText(UseridNumber value) {
  char text[kUseridChars];
  return std::string(text, useridChars(value, text));
}

}  // namespace palimber
