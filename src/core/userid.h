// Userids: "prefix,suffix" held as one 32-bit number, prefix * 8192 + suffix.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace palimber {

using UseridNumber = int32_t;

// Prefix before the first comma, suffix after it, each by numberValue. A
// text without a comma is all prefix; a value outside 32 bits gives 0, which
// the merge leaves out like a removed record.
UseridNumber useridFromText(std::string_view text);

// "prefix,suffix" in truncating 32-bit arithmetic, no blanks.
std::string useridText(UseridNumber value);

// The same text written into `out` (room for kUseridChars), for the many
// userids of a large report; its length.
constexpr size_t kUseridChars = 24;
size_t useridChars(UseridNumber value, char* out);

}  // namespace palimber
