// Binary search in the database by message number or by date.
#pragma once

#include <cstdint>

namespace palimber {

struct RunState;

enum class FindMode { kByNumber = 1, kByDate = 2 };

// The number of a record whose key equals `key` (any of them), else the
// number of the last record whose key is below it (0 when none is). The
// records come from memoryRecords when the database is held in memory,
// otherwise from the file. currentRecord holds the last record examined.
int64_t findRecord(RunState& state, int32_t key, FindMode mode);

// Record n (from 1 to recordCount) into currentRecord, from memory or file.
void fetchRecord(RunState& state, int64_t n);

}  // namespace palimber
