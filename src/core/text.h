// Small text helpers shared by the dialogues and the files' writers.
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

// True when `s` holds one of the few bytes of `set`. find_first_of looks
// each byte of `s` up in the set by a call of its own, which made it most
// of the time of writing a file of ids.
inline bool holdsAnyOf(std::string_view s, std::string_view set) {
  for (char c : s)
    for (char t : set)
      if (c == t) return true;
  return false;
}

}  // namespace palimber
