#pragma once

namespace palimber {

struct RunState;

void mergeDatabases(RunState& state);

}  // namespace palimber
