#include "core/posix_platform.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "core/temp_files.h"

#ifdef PALIMBER_HAVE_READLINE
#include <readline/history.h>
#include <readline/readline.h>
#endif

extern char** environ;

namespace palimber {

PosixTerminal::PosixTerminal()
    : inTty_(::isatty(0) == 1), outTty_(::isatty(1) == 1) {
#ifdef PALIMBER_HAVE_READLINE
  // Our own handlers deal with signals; readline must not eat them.
  rl_catch_signals = 0;
  rl_catch_sigwinch = 0;
#endif
}

// What is still held back goes out; a failure can no longer be reported.
PosixTerminal::~PosixTerminal() { (void)flush(); }

IoResult PosixTerminal::write(std::string_view text) {
  if (!failure_.ok()) return failure_;
  out_.append(text);
  if (out_.size() >= 1 << 16) return flush();
  return IoResult::success();
}

IoResult PosixTerminal::flush() {
  size_t done = 0;
  while (failure_.ok() && done < out_.size()) {
    ssize_t r = ::write(1, out_.data() + done, out_.size() - done);
    if (r < 0 && errno == EINTR) continue;
    if (r > 0) {
      done += static_cast<size_t>(r);
      continue;
    }
    // A full disk says so, as for files; a closed pipe (SIGPIPE is
    // ignored) and every other failure are an I/O error of the device.
    const int err = r < 0 ? errno : EIO;
    const bool full = err == ENOSPC || err == EDQUOT || err == EFBIG;
    failure_ = IoResult::failure(full ? IoStatus::kDiskFull : IoStatus::kIoError,
                                 "standard output");
  }
  out_.clear();
  return failure_;
}

void PosixTerminal::writeError(std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t r = ::write(2, text.data() + done, text.size() - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;  // nowhere left to say it
    done += static_cast<size_t>(r);
  }
}

ReadStatus PosixTerminal::readLine(const std::string& shownPrompt, std::string* line) {
  // The caller has checked the flush before the answer is awaited.
  (void)flush();
  line->clear();
#ifdef PALIMBER_HAVE_READLINE
  if (inTty_ && outTty_) {
    // The prompt is on the screen already; readline only needs its width.
    rl_already_prompted = 1;
    char* got = ::readline(shownPrompt.c_str());
    if (got == nullptr) return ReadStatus::kEndOfInput;
    *line = got;
    if (*got) add_history(got);
    std::free(got);
    return ReadStatus::kLine;
  }
#else
  (void)shownPrompt;
#endif
  char buf[4096];
  bool any = false;
  for (;;) {
    ssize_t r = ::read(0, buf, 1);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return any ? ReadStatus::kLine : ReadStatus::kEndOfInput;
    any = true;
    if (buf[0] == '\n') break;
    // Answers are cut far below this; an endless line must not fill memory.
    if (line->size() < sizeof buf) line->push_back(buf[0]);
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return ReadStatus::kLine;
}

void PosixTerminal::warn(std::string_view line) {
  // What stands on standard output comes first; its failure is not ours here.
  (void)flush();
  std::string text = "palimber: ";
  text.append(line);
  text += '\n';
  writeError(text);
}

void PosixTerminal::waitForKey() {
  (void)flush();
  struct termios old;
  if (::tcgetattr(0, &old) != 0) return;
  struct termios raw = old;
  raw.c_lflag &= ~(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::usleep(300000);
  ::tcflush(0, TCIFLUSH);
  ::tcsetattr(0, TCSANOW, &raw);
  char c;
  while (::read(0, &c, 1) < 0 && errno == EINTR) {
  }
  ::tcsetattr(0, TCSANOW, &old);
}

namespace {

class LprDevice : public Device {
 public:
  LprDevice(int fd, pid_t pid) : fd_(fd), pid_(pid) {}
  // Dropped without a close: the run failed, and a half report is not
  // worth paper. The print job is cancelled.
  ~LprDevice() override {
    if (fd_ < 0) return;
    temp_files::setPrintJob(0);
    // Stopped before it sees the end of its input, so nothing is spooled.
    ::kill(pid_, SIGTERM);
    ::close(fd_);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }

  IoResult write(std::string_view text) override {
    size_t done = 0;
    while (done < text.size()) {
      ssize_t r = ::write(fd_, text.data() + done, text.size() - done);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return IoResult::failure(IoStatus::kIoError, "LPT1:");
      done += static_cast<size_t>(r);
    }
    return IoResult::success();
  }

  IoResult close() override {
    if (fd_ < 0) return IoResult::success();
    // The whole report is in the pipe: from now on it prints.
    temp_files::setPrintJob(0);
    ::close(fd_);
    fd_ = -1;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
      if (errno != EINTR) return IoResult::failure(IoStatus::kIoError, "LPT1:");
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return IoResult::failure(IoStatus::kIoError, "LPT1:");
    return IoResult::success();
  }

 private:
  int fd_;
  pid_t pid_;
};

}  // namespace

IoResult LprPrinter::open(std::unique_ptr<Device>* device) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    return IoResult::failure(IoStatus::kDeviceUnavailable, "LPT1:");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  char arg0[] = "lpr";
  char* argv[] = {arg0, nullptr};
  pid_t pid;
  int rc = posix_spawnp(&pid, "lpr", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  if (rc != 0) {
    ::close(fds[1]);
    return IoResult::failure(IoStatus::kDeviceUnavailable, "LPT1:");
  }
  *device = std::make_unique<LprDevice>(fds[1], pid);
  temp_files::setPrintJob(pid);
  return IoResult::success();
}

int64_t SystemMemoryProbe::freeBytes() {
  int64_t available = INT64_MAX;
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  int64_t kb;
  std::string unit;
  while (meminfo >> key >> kb >> unit) {
    if (key == "MemAvailable:") {
      available = kb * 1024;
      break;
    }
  }
  int64_t used = 0;
  {
    std::ifstream statm("/proc/self/statm");
    int64_t sizePages = 0, residentPages = 0;
    if (statm >> sizePages >> residentPages) used = sizePages * ::sysconf(_SC_PAGESIZE);
  }
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit rl;
    if (::getrlimit(resource, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) {
      int64_t room = static_cast<int64_t>(rl.rlim_cur) - used;
      if (room < available) available = room;
    }
  }
  return available < 0 ? 0 : available;
}

}  // namespace palimber
