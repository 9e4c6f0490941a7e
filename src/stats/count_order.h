// The right half of the messages-per-userid report: the userids with a
// message, fewest first, equal counts in list order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace palimber {

// The entries i of [0, n) with count(i) of at least 1, in that order, into
// byCount (room for n); their number. Counts up to `cut` are placed by
// counting (start: room for cut + 2, zeroed), the few above it by a stable
// sort: where the cut lies changes the work, not the result.
template <class Count>
size_t orderByCount(size_t n, int64_t cut, Count count, std::vector<uint32_t>& start,
                    std::vector<uint32_t>& byCount) {
  for (size_t i = 0; i < n; ++i) {
    const int64_t c = count(i);
    if (c >= 1 && c <= cut) ++start[static_cast<size_t>(c) + 1];
  }
  for (size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
  const size_t small = start.back();
  size_t next = small;
  for (size_t i = 0; i < n; ++i) {
    const int64_t c = count(i);
    if (c >= 1 && c <= cut) byCount[start[static_cast<size_t>(c)]++] = static_cast<uint32_t>(i);
    if (c > cut) byCount[next++] = static_cast<uint32_t>(i);
  }
  std::stable_sort(byCount.begin() + static_cast<std::ptrdiff_t>(small),
                   byCount.begin() + static_cast<std::ptrdiff_t>(next),
                   [&](uint32_t a, uint32_t b) { return count(a) < count(b); });
  return next;
}

}  // namespace palimber
