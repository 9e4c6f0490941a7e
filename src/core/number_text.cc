/*
 * Reads numbers out of typed text and turns numbers back into text. The scan runs once from left
 * to right: a radix form is summed digit by digit and returns early, while a decimal form is first
 * copied without its blanks and then converted in one go. Rounding into 16 or 32 bits and the
 * making of text are separate steps that share no state with the scan.
 */
#include "core/number_text.h"

#include <cmath>
#include <cstdlib>

namespace palimber {
namespace {

bool isSkippable(char c) { return c == ' ' || c == '\t' || c == '\n'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Gives -1 both for a character that is no digit and for one too large for the radix, so '8' ends
// an octal number just as 'G' ends a hexadecimal one.
int radixDigit(char c, int radix) {
  int d = -1;
  if (c >= '0' && c <= '9') d = c - '0';
  else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
  return d >= 0 && d < radix ? d : -1;
}

bool isTypeChar(char c) { return c == '%' || c == '&' || c == '!' || c == '#'; }

size_t skipBlanks(std::string_view t, size_t i) {
  while (i < t.size() && isSkippable(t[i])) ++i;
  return i;
}

}  // namespace

NumberScan scanNumber(std::string_view t, size_t start) {
  NumberScan out;
  size_t i = skipBlanks(t, start);
  out.end = i;
  // A lone '&', or one before another letter, falls through to the decimal path, which takes
  // nothing.
  if (i + 1 < t.size() && t[i] == '&' &&
      (t[i + 1] == 'H' || t[i + 1] == 'h' || t[i + 1] == 'O' ||
       t[i + 1] == 'o')) {
    const int radix = (t[i + 1] == 'H' || t[i + 1] == 'h') ? 16 : 8;
    i += 2;
    double v = 0;
    // Unlike in the decimal path, a blank ends the digits: "&H1F 2" gives 1 * 16 + 15 = 31.
    while (i < t.size()) {
      int d = radixDigit(t[i], radix);
      if (d < 0) break;
      v = v * radix + d;
      out.sawDigit = true;
      ++i;
    }
    if (i < t.size() && isTypeChar(t[i])) ++i;
    out.value = v;
    out.end = i;
    return out;
  }

  // Collect the characters of a decimal number, blanks between them skipped,
  // then convert once so that the value is the correctly rounded double.
  std::string digits;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    negative = t[i] == '-';
    i = skipBlanks(t, i + 1);
  }
  // `taken` marks the end of the number. Blanks after a digit count as taken, so "12 ," ends at
  // index 3.
  size_t taken = i;
  bool point = false;
  while (i < t.size()) {
    const char c = t[i];
    if (isDigit(c)) {
      digits += c;
      out.sawDigit = true;
      taken = i = skipBlanks(t, i + 1);
    } else if (c == '.' && !point) {
      point = true;
      digits += '.';
      taken = i = skipBlanks(t, i + 1);
    } else {
      break;
    }
  }
  // An exponent or a type character only counts after a digit: "E" or "%"
  // alone is a letter, not a number.
  std::string exponent;
  if (out.sawDigit && i < t.size() &&
      (t[i] == 'E' || t[i] == 'e' || t[i] == 'D' || t[i] == 'd')) {
    size_t j = skipBlanks(t, i + 1);
    std::string sign;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) {
      sign = t[j];
      j = skipBlanks(t, j + 1);
    }
    std::string expDigits;
    while (j < t.size() && isDigit(t[j])) {
      expDigits += t[j];
      j = skipBlanks(t, j + 1);
    }
    // A sign without digits gives the exponent back: for "1E+" both `i` and `taken` stay at the E.
    if (!expDigits.empty() || sign.empty()) {
      // "1E" alone counts as an exponent of 0.
      exponent = "e" + sign + (expDigits.empty() ? "0" : expDigits);
      taken = i = j;
    }
  }
  if (out.sawDigit && i < t.size() && isTypeChar(t[i])) taken = ++i;
  // Without any digit the sign or point alone still count as consumed.
  out.end = taken;
  if (!out.sawDigit) {
    out.value = 0;
    return out;
  }
  std::string text = digits;
  if (text == ".") text = "0";
  text += exponent;
  // "- 1 . 5 D 2" arrives here as "1.5e2" and leaves as -150.
  double v = std::strtod(text.c_str(), nullptr);
  out.value = negative ? -v : v;
  return out;
}

double numberValue(std::string_view text) { return scanNumber(text).value; }

std::optional<int16_t> roundToInt16(double v) {
  const double r = std::nearbyint(v);
  // The rounded value is tested, so 32767.5 becomes 32768 and is refused. The negated form also
  // turns NaN away, since comparisons with it are false.
  if (!(r >= -32768.0 && r <= 32767.0)) return std::nullopt;
  return static_cast<int16_t>(r);
}

std::optional<int32_t> roundToInt32(double v) {
  const double r = std::nearbyint(v);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return std::nullopt;
  return static_cast<int32_t>(r);
}

std::string numberText(int64_t v) {
  return (v < 0 ? "" : " ") + std::to_string(v);
}

std::string plainNumberText(int64_t v) { return std::to_string(v); }

}  // namespace palimber
