/*
 * Binary search over records numbered from 1, which must ascend by the chosen key. Every probe
 * overwrites currentRecord, so after a miss it may not be the record returned.
 */
#include "db/find_record.h"

#include "db/run_state.h"

namespace palimber {

void fetchRecord(RunState& state, int64_t n) {
  if (state.databaseInMemory) {
    state.currentRecord = state.memoryRecord(n - 1);
  } else {
    state.databaseFile->read(n, &state.currentRecord);
  }
}

int64_t findRecord(RunState& state, int32_t key, FindMode mode) {
  int64_t low = 1, high = state.recordCount, found = 0;
  while (high >= low) {
    const int64_t middle = (low + high) / 2;
    fetchRecord(state, middle);
    const int32_t k = mode == FindMode::kByNumber ? state.currentRecord.msgNumber
                                                  : int32_t{state.currentRecord.date};
    if (k == key) {
      found = middle;
      break;
    }
    if (k < key) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  // Keys 10, 20, 30 searched for 25: records 2 and 3 are probed, leaving high at 2.
  return found != 0 ? found : high;
}

}  // namespace palimber
