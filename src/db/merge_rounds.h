// The merge of sorted inputs on the machine's cores. The records of all
// inputs below some number are merged apart from all those at or above
// it, so a merge splits into parts by number: the thread that reads the
// inputs cuts out the records below the smallest number any input has
// next in the file, splits them into parts by number, and writes the
// parts' results in order while worker threads merge them.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "db/distinct_userids.h"
#include "db/merge_input.h"
#include "db/merge_output.h"

namespace palimber {

// Beyond this many inputs (the work files of an import) cutting them costs
// more than their runs leave to gain: the merge goes record by record.
inline constexpr size_t kMaxRoundInputs = 64;

// Whether the parts are worth it: enough records, few enough inputs that
// cutting them is cheap, and cores to use.
bool worthMergingInRounds(size_t inputs, int64_t records, size_t threads);

// Merges the inputs from where they stand into `out`, as the merge record
// by record would, for as long as every record read is sorted; collects
// the written records' userids into `userids`. Returns with the inputs
// standing where the merge record by record is to go on: at their ends,
// or where a damaged input or a long run of one number made the parts
// stop.
void mergeInRounds(std::vector<std::unique_ptr<InputCursor>>& inputs, MergeOutput& out,
                   DistinctUserids& userids, size_t threads);

}  // namespace palimber
