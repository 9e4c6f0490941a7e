/*
 * Finds the files a wildcard specification names. The specification is split into directory and
 * file part, the directory is listed and sorted, and the names that match are returned with the
 * directory part put back in front.
 */
#include "import/wildcard.h"

#include <algorithm>

#include "db/file_names.h"

namespace palimber {

bool hasWildcard(std::string_view spec) {
  return spec.find_first_of("*?") != std::string_view::npos;
}

bool wildcardMatch(std::string_view pattern, std::string_view name) {
  if (!name.empty() && name[0] == '.' && (pattern.empty() || pattern[0] != '.')) return false;
  // Greedy match with one backtrack point: linear in practice, never
  // exponential.
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      // Lets the last star take one more character and tries the rest again: for *ab against aab,
      // the second a fails against b, so the star takes the first a and ab matches.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<std::string> findMatchingFiles(FileSystem& fs, std::string_view spec) {
  std::vector<std::string> out;
  if (spec.find('\0') != std::string_view::npos) return out;
  const std::string dir = directoryPart(spec);
  const std::string pattern = filePart(spec);
  std::vector<std::string> names;
  std::string listDir = dir.empty() ? "." : dir;
  // Drops the trailing slash for the listing, but keeps a lone slash, which is the root.
  if (listDir.size() > 1 && listDir.back() == '/') listDir.pop_back();
  if (!fs.listFiles(listDir, &names).ok()) return out;
  std::sort(names.begin(), names.end());
  for (const std::string& n : names)
    if (wildcardMatch(pattern, n)) out.push_back(dir + n);
  return out;
}

}  // namespace palimber
