// Sorting the work files of an import in place by message number.
#pragma once

#include <cstdint>
#include <vector>

#include "core/platform.h"

namespace palimber {

struct RunState;

// Sorts "{VESKAR}.1" to "{VESKAR}.n" (n = workFileCount), printing
// "Sorting work file k ...done" for each.
void sortWorkFiles(RunState& state);

// Quicksort with a random pivot over positions lo to hi (0-based, both
// included) of keys and order, which always move together. Records with
// equal keys end up next to each other in an order set by the pivots drawn.
void quickSort(std::vector<int32_t>& keys, std::vector<int32_t>& order, int64_t lo, int64_t hi,
               RandomSource& random);

}  // namespace palimber
