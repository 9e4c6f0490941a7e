#pragma once

namespace palimber {

struct RunState;

void removeRecords(RunState& state);

}  // namespace palimber
