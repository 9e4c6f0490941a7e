/*
 * Writes a command's output to standard output, straight to an opened path, or to a new file that
 * replaces the target only on commit. The order is open, write as often as needed, then commit. A
 * CommandOutput destroyed before a successful commit closes what it holds and removes its
 * temporary file, leaving the target as it was; bytes already sent to a descriptor cannot be taken
 * back.
 */
#include "cli/command_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "console/fatal_error.h"
#include "core/temp_files.h"
#include "core/unique_token.h"
#include "db/file_names.h"

namespace palimber {

namespace {

// As the dialogue says it: a full disk, or else (a closed pipe among them)
// an I/O error of the device.
ErrorKind writeErrorKind(int err) {
  return err == ENOSPC || err == EDQUOT || err == EFBIG ? ErrorKind::kDiskFull : ErrorKind::kDeviceIoError;
}

// All of `bytes` to `fd`: 0, or the errno of the failure.
int writeAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t r = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (r < 0 && errno == EINTR) continue;
    // write() may take only part of the bytes, so the loop goes on from done. A result of 0 sets
    // no errno and would loop forever, so it counts as a full disk.
    if (r <= 0) return r < 0 ? errno : ENOSPC;
    done += static_cast<size_t>(r);
  }
  return 0;
}

}  // namespace

void printError(std::string_view line) {
  std::string text = "palimber: ";
  text.append(line);
  text += '\n';
  // The result is ignored: with standard error failing there is nowhere left to report it.
  writeAll(2, text);
}

bool writeStandardOutput(std::string_view bytes) {
  const int err = writeAll(1, bytes);
  if (err != 0) printError(fatalErrorLine({writeErrorKind(err), "standard output"}));
  return err == 0;
}

CommandOutput::CommandOutput(FileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {}

CommandOutput::~CommandOutput() {
  if (ownsFd_) ::close(fd_);
  if (file_) file_->close();
  if (!temp_.empty()) {
    fs_.remove(temp_);
    temp_files::forget(temp_);
  }
}

bool CommandOutput::fail(ErrorKind kind) {
  failure_ = {kind, fd_ == 1 ? std::string("standard output") : path_};
  return false;
}

bool CommandOutput::open() {
  if (path_.empty() || path_ == "-") {
    fd_ = 1;
    return true;
  }
  // Such a path is written in place, since a replace would put a regular file where it stood.
  if (fs_.typeOf(path_) == FileType::kOther) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return fail(errorKindOf(IoResult::fromErrno(errno, path_).status));
    ownsFd_ = true;
    return true;
  }
  const std::string temp = directoryPart(path_) + std::string(kWorkFilePrefix) + uniqueToken() + ".OUT";
  // Ctrl-C while the report is written removes the new file.
  temp_files::add(temp);
  const IoResult r = fs_.open(temp, OpenMode::kCreateNew, &file_);
  if (!r.ok()) {
    temp_files::forget(temp);
    return fail(errorKindOf(r.status));
  }
  // Set only once the file is created, so the destructor never removes a file that this object did
  // not make.
  temp_ = temp;
  return true;
}

bool CommandOutput::write(std::string_view bytes) {
  if (file_) {
    const IoResult r = file_->writeAt(at_, bytes.data(), bytes.size());
    if (!r.ok()) return fail(errorKindOf(r.status));
    at_ += bytes.size();
    return true;
  }
  const int err = writeAll(fd_, bytes);
  return err == 0 || fail(writeErrorKind(err));
}

bool CommandOutput::commit() {
  if (ownsFd_) {
    // Cleared before closing, so the destructor cannot close the same descriptor number again.
    ownsFd_ = false;
    if (::close(fd_) != 0 && errno != EINTR) return fail(errorKindOf(IoResult::fromErrno(errno, path_).status));
    return true;
  }
  if (!file_) return true;
  IoResult r = file_->sync();
  // Closes even when sync failed, but the first error is the one kept. The target is replaced only
  // after both succeed; otherwise temp_ stays set and the destructor removes the file.
  const IoResult closed = file_->close();
  file_.reset();
  if (r.ok()) r = closed;
  if (r.ok()) r = fs_.replace(temp_, path_);
  if (!r.ok()) return fail(errorKindOf(r.status));
  temp_files::forget(temp_);
  temp_.clear();
  return true;
}

bool writeOutputWhole(FileSystem& fs, const std::string& path, std::string_view bytes) {
  CommandOutput out(fs, path);
  if (out.open() && out.write(bytes) && out.commit()) return true;
  printError(fatalErrorLine(out.failure()));
  return false;
}

}  // namespace palimber
