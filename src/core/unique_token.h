// Names that no other run, and no user, picks by chance.
#pragma once

#include <string>

namespace palimber {

// Eight upper-case hexadecimal digits from the system's random source.
std::string uniqueToken();

}  // namespace palimber
