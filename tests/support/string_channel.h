// An output channel into a string, for tests.
#pragma once

#include "console/string_channel.h"

namespace palimber::testing {

using palimber::StringChannel;

}  // namespace palimber::testing
