// Temporary files the run owns right now, so that Ctrl-C or SIGTERM can
// remove them before the program ends. The removal is safe inside a signal
// handler.
#pragma once

#include <signal.h>

#include <cstdint>
#include <string>

namespace palimber::temp_files {

void add(const std::string& path);
void forget(const std::string& path);
// The work files of the running import, removed before the journal that
// names them.
void addWorkFile(const std::string& path);
void forgetWorkFile(const std::string& path);
void clearWorkFiles();
// The printer job in progress (0: none), cancelled when a signal ends the
// run: a half report is not worth paper.
void setPrintJob(int pid);
// Unlinks everything registered; async-signal-safe.
void removeAllNow();
// SIGINT, SIGTERM, SIGHUP and SIGQUIT remove the temporary files, cancel
// the print job, put the terminal back into the modes it had when this was
// called, and end the run. A write into a closed pipe fails (the dialogue
// says so), or with `closedPipeEnds` ends the run the same way, of SIGPIPE,
// as the standard tools end in a pipeline.
void installSignalHandlers(bool closedPipeEnds = false);

// Holds those signals back while it lives, so that several changes to the
// registry take effect together; a signal that came meanwhile arrives when
// it ends.
class SignalHold {
 public:
  SignalHold();
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  sigset_t old_;
};

}  // namespace palimber::temp_files
