// Sorting the work files of an import in place by message number.
#pragma once

#include <cstdint>
#include <vector>

#include "core/platform.h"

namespace palimber {

struct RunState;
class RecordFile;

// Prints "Sorting work file k ...done" for the work files "{VESKAR}.1" to
// "{VESKAR}.n" (n = workFileCount) in turn, sorting those after
// workFilesSorted in place by message number.
void sortWorkFiles(RunState& state);

// Sorts the records of an open work file by message number, as quickSort
// leaves them; the file holds them so once it is flushed. Draws from
// `random` as quickSort does, so that the files of an import sorted one
// after another get the same pivots whenever each is sorted.
void sortWorkFile(RecordFile& file, RandomSource& random);

// Quicksort with a random pivot over positions lo to hi (0-based, both
// included) of keys and order, which always move together. Records with
// equal keys end up next to each other in an order set by the pivots drawn.
void quickSort(std::vector<int32_t>& keys, std::vector<int32_t>& order, int64_t lo, int64_t hi,
               RandomSource& random);

}  // namespace palimber
