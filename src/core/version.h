// The program's version, as the dialogue's first line and every --version
// show it.
#pragma once

namespace palimber {

inline constexpr const char* kVersionText = "1.00";

}  // namespace palimber
