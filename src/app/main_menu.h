// The main menu loop: the menu head, the action letters and Quit.
#pragma once

namespace palimber {

struct RunState;

// Runs until Quit.
void runMainLoop(RunState& state);

}  // namespace palimber
