#pragma once

namespace palimber {

struct RunState;

void dumpDatabase(RunState& state);

}  // namespace palimber
