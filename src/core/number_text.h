// The numeric side of typed answers and printed numbers: reading a number
// out of a text, rounding it into 16 or 32 bits, and the decimal text with
// its sign position.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace palimber {

// A number read from text by the answer rules: leading blanks, tabs and
// line feeds skipped, &H / &O radix forms (unsigned), sign, digits, point,
// exponent with E or D, blanks between them skipped, one type character
// (% & ! #) allowed after it.
struct NumberScan {
  double value = 0;    // 0 when no digit was found
  size_t end = 0;      // index just past what was taken
  bool sawDigit = false;
};

NumberScan scanNumber(std::string_view text, size_t start = 0);

// The value of the longest number at the start of the text; never fails.
double numberValue(std::string_view text);

// Nearest integer, halves to even; nullopt when outside the type's range.
std::optional<int16_t> roundToInt16(double v);
std::optional<int32_t> roundToInt32(double v);

// Sign position (blank or '-') followed by the digits: " 7", "-12".
std::string numberText(int64_t v);

// The digits alone, with '-' for negative values: numberText without its
// leading blank.
std::string plainNumberText(int64_t v);

}  // namespace palimber
