// The files that make one database: its records, its userid list and, for
// an imported database, its names and ids files.
#pragma once

#include <string>

namespace palimber {

struct DatabaseFiles {
  std::string databasePath;
  std::string useridListPath;
  std::string namesPath;  // an imported database's authors
  std::string idsPath;    // and its messages' ids
};

}  // namespace palimber
