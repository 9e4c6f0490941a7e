#include "core/temp_files.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace palimber::temp_files {
namespace {

constexpr int kSlots = 16;
constexpr size_t kPathMax = 4096;
char gPaths[kSlots][kPathMax];
std::atomic<int> gUsed[kSlots];
std::atomic<int64_t> gWorkFiles{0};

// The terminal modes at start-up: line editing and the key wait change
// them, and a run ended by a signal must not leave them changed.
struct termios gTerminalModes;
bool gHaveTerminalModes = false;

void onSignal(int sig) {
  if (gHaveTerminalModes) ::tcsetattr(0, TCSANOW, &gTerminalModes);
  removeAllNow();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

void add(const std::string& path) {
  if (path.size() >= kPathMax) return;
  for (int i = 0; i < kSlots; ++i) {
    if (gUsed[i].load() == 0) {
      std::memcpy(gPaths[i], path.c_str(), path.size() + 1);
      gUsed[i].store(1);
      return;
    }
  }
}

void forget(const std::string& path) {
  for (int i = 0; i < kSlots; ++i)
    if (gUsed[i].load() == 1 && path == gPaths[i]) gUsed[i].store(0);
}

bool isRegistered(const std::string& path) {
  for (int i = 0; i < kSlots; ++i)
    if (gUsed[i].load() == 1 && path == gPaths[i]) return true;
  return false;
}

void setWorkFileCount(int64_t n) { gWorkFiles.store(n); }

void removeAllNow() {
  // Each name is removed once and its slot freed, so that a later run in
  // the same process (the tests) starts with an empty list.
  for (int i = 0; i < kSlots; ++i)
    if (gUsed[i].exchange(0) == 1) ::unlink(gPaths[i]);
  const int64_t n = gWorkFiles.exchange(0);
  char name[40] = "{VESKAR}.";
  const size_t prefix = std::strlen(name);
  for (int64_t k = 1; k <= n; ++k) {
    char digits[24];
    int len = 0;
    for (int64_t v = k; v > 0; v /= 10) digits[len++] = static_cast<char>('0' + v % 10);
    for (int j = 0; j < len; ++j) name[prefix + j] = digits[len - 1 - j];
    name[prefix + len] = '\0';
    ::unlink(name);
  }
}

void installSignalHandlers() {
  gHaveTerminalModes = ::isatty(0) == 1 && ::tcgetattr(0, &gTerminalModes) == 0;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
}

SignalHold::SignalHold() {
  sigset_t hold;
  sigemptyset(&hold);
  sigaddset(&hold, SIGINT);
  sigaddset(&hold, SIGTERM);
  ::sigprocmask(SIG_BLOCK, &hold, &old_);
}

SignalHold::~SignalHold() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

}  // namespace palimber::temp_files
