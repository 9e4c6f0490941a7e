// The Merge action: up to 24 databases combined into the current database
// or into a new one.
#pragma once

namespace palimber {

struct RunState;

inline constexpr int kMaxMergeInputs = 24;

// Y merges the named files into the current database, which comes first and
// so wins on equal message numbers; N merges them into a new file named as
// typed, which is the current database afterwards. Named files are only
// read; a name of no file is an empty input and leaves no file behind. Sets
// pendingAction empty.
void mergeDatabases(RunState& state);

}  // namespace palimber
