// Which reader an archive needs, told from its first line.
#pragma once

#include <string_view>

namespace palimber::archive {

enum class ArchiveFormat { kMbox, kCsv, kNeither };

// "mbox", "csv", "neither".
const char* formatName(ArchiveFormat format);

// kMbox when the bytes start with "From "; kCsv when the first line is a CSV
// header naming at least the columns id, time and author (any case, blanks
// around names and a UTF-8 byte order mark before the line ignored; quoted
// names allowed); kNeither otherwise, empty input included. `firstBytes`
// should hold the whole first line.
ArchiveFormat detectFormat(std::string_view firstBytes);

}  // namespace palimber::archive
