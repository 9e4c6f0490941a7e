#include "core/unique_token.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

namespace palimber {

std::string uniqueToken() {
  uint32_t v = 0;
  if (::getrandom(&v, sizeof v, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof v)) {
    // No entropy yet (early boot): the process and the clock still differ
    // between runs.
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    v = static_cast<uint32_t>(ts.tv_nsec) ^ (static_cast<uint32_t>(::getpid()) << 16) ^
        static_cast<uint32_t>(ts.tv_sec);
  }
  char text[9];
  std::snprintf(text, sizeof text, "%08X", v);
  return text;
}

}  // namespace palimber
