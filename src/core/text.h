// Small text helpers shared by the dialogues.
#pragma once

#include <string>
#include <string_view>

namespace palimber {

// Letters a to z in upper case; every other byte unchanged.
inline std::string upperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Decimal digits with "0" in front below 10: 00 to 23 for hours.
inline std::string twoDigitText(int v) {
  return (v >= 0 && v < 10 ? "0" : "") + std::to_string(v);
}

}  // namespace palimber
