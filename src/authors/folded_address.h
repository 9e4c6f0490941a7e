// Addresses compared and hashed as their author keys are (A-Z as a-z),
// without making the keys: a report looks at every author of a database,
// and a key a time is an allocation a time.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/ascii.h"

namespace palimber {

inline bool sameFoldedAddress(std::string_view a, std::string_view b) { return sameIgnoringCase(a, b); }

// Equal for addresses that sameFoldedAddress finds the same.
inline uint64_t foldedAddressHash(std::string_view a) {
  uint64_t h = 0xcbf29ce484222325u;
  for (char c : a) {
    h ^= static_cast<unsigned char>(asciiLower(c));
    h *= 0x100000001b3u;
  }
  return h;
}

}  // namespace palimber
