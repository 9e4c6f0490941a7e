/*
 * Fills the run's tables and, on request, derives the record count from the database file's
 * length.
 */
#include "db/run_state.h"

namespace palimber {

RunState::RunState(Platform& p) : platform(p), console(p.terminal) {
  dayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  powersOfTwo[0] = 1;
  for (size_t i = 1; i < powersOfTwo.size(); ++i) powersOfTwo[i] = powersOfTwo[i - 1] * 2;
}

void RunState::refreshDatabaseLength() {
  databaseLength = databaseFile ? static_cast<int64_t>(databaseFile->length()) : 0;
  // A partial last record is not counted: 25 bytes give 2.
  recordCount = databaseLength / kRecordSize;
}

}  // namespace palimber
