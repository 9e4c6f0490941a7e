#pragma once

namespace palimber {

struct RunState;

void runAddOrCreate(RunState& state);

}  // namespace palimber
