#include "core/temp_files.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace palimber::temp_files {
namespace {

constexpr int kSlots = 16;
constexpr size_t kPathMax = 4096;
char gPaths[kSlots][kPathMax];
std::atomic<int> gUsed[kSlots];
// Grown only while the signals are held, so a handler never sees it move.
std::vector<std::string>* gWorkFiles = nullptr;
std::atomic<int> gPrintJob{0};

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Held back with them: where it ends the run it runs the same handler.
constexpr int kHeldSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// The terminal modes at start-up: line editing and the key wait change
// them, and a run ended by a signal must not leave them changed.
struct termios gTerminalModes;
bool gHaveTerminalModes = false;

void onSignal(int sig) {
  if (gHaveTerminalModes) ::tcsetattr(0, TCSANOW, &gTerminalModes);
  // Stopped before it sees the end of its input, so nothing is spooled.
  if (const int job = gPrintJob.exchange(0); job > 0) ::kill(job, SIGTERM);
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

void addWorkFile(const std::string& path) {
  SignalHold hold;
  if (gWorkFiles == nullptr) gWorkFiles = new std::vector<std::string>;
  gWorkFiles->push_back(path);
}

void forgetWorkFile(const std::string& path) {
  SignalHold hold;
  if (gWorkFiles == nullptr) return;
  for (auto it = gWorkFiles->begin(); it != gWorkFiles->end(); ++it) {
    if (*it == path) {
      gWorkFiles->erase(it);
      return;
    }
  }
}

void clearWorkFiles() {
  SignalHold hold;
  if (gWorkFiles != nullptr) gWorkFiles->clear();
}

void setPrintJob(int pid) { gPrintJob.store(pid); }

void removeAllNow() {
  // Work files first: the journal that names them goes last, so a run
  // killed meanwhile still leaves the next start a way to find them.
  if (gWorkFiles != nullptr) {
    for (const std::string& w : *gWorkFiles) ::unlink(w.c_str());
    gWorkFiles->clear();
  }
  // Each name is removed once and its slot freed, so that a later run in
  // the same process (the tests) starts with an empty list.
  for (int i = 0; i < kSlots; ++i)
    if (gUsed[i].exchange(0) == 1) ::unlink(gPaths[i]);
}

void installSignalHandlers(bool closedPipeEnds) {
  gHaveTerminalModes = ::isatty(0) == 1 && ::tcgetattr(0, &gTerminalModes) == 0;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : kSignals) ::sigaction(sig, &sa, nullptr);
  if (closedPipeEnds) {
    ::sigaction(SIGPIPE, &sa, nullptr);
  } else {
    ::signal(SIGPIPE, SIG_IGN);
  }
}

SignalHold::SignalHold() {
  sigset_t hold;
  sigemptyset(&hold);
  for (int sig : kHeldSignals) sigaddset(&hold, sig);
  ::sigprocmask(SIG_BLOCK, &hold, &old_);
}

SignalHold::~SignalHold() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

}  // namespace palimber::temp_files
