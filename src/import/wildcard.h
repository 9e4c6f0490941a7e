// Wildcard specifications of input files: "*" and "?" in the file part.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/file_system.h"

namespace palimber {

bool hasWildcard(std::string_view spec);

// "*" matches any run of characters, "?" any one; a name that starts with
// "." matches only a pattern that starts with ".".
bool wildcardMatch(std::string_view pattern, std::string_view name);

// The plain files in the directory the pattern names whose names match its
// file part, as paths usable for opening, in ascending byte order of the
// names. A directory that cannot be read gives no match.
std::vector<std::string> findMatchingFiles(FileSystem& fs, std::string_view spec);

}  // namespace palimber
