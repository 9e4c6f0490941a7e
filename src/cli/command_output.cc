#include "cli/command_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "console/fatal_error.h"
#include "db/file_names.h"

namespace palimber {

namespace {

// Pieces from this size on are put on the disk as soon as they are written.
constexpr size_t kWritebackBytes = size_t{256} << 10;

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
  file_.reset();
  // The new file goes, then the journal that named it.
  journal_.reset();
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
  const FileType type = fs_.typeOf(path_);
  if (type == FileType::kOther) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return fail(IoResult::fromErrno(errno, path_));
    ownsFd_ = true;
    return true;
  }
  if (type == FileType::kDirectory) return fail(ErrorKind::kPathFileAccessError);
  target_ = fs_.resolveLinks(path_);
  // Links that never end in a file (a loop) lead nowhere to write.
  if (fs_.entryTypeOf(target_) == FileType::kLink) return fail(ErrorKind::kPathFileAccessError);
  const std::string folder = directoryPart(target_);
  // The working folder's are removed at every start.
  if (!folder.empty())
    removeAbandonedWorkFiles(fs_, folder, [](const std::string& line) { printError(line); },
                             CleanupFailure::kLeavesThem);
  FileAccess access;
  if (type == FileType::kRegular && fs_.accessOf(target_, &access).ok()) replaced_ = access;
  IoResult r = WorkJournal::open(fs_, folder, &journal_);
  // Until commit() the new copy of a file that others may not read is
  // this user's alone.
  if (r.ok())
    r = journal_->createFile(".OUT", replaced_ ? OpenMode::kCreatePrivate : OpenMode::kCreateNew,
                             &file_, &temp_);
  if (!r.ok()) {
    journal_.reset();
    return fail(r);
  }
  return true;
}

bool CommandOutput::write(std::string_view bytes) {
  if (file_) {
    const IoResult r = file_->writeAt(at_, bytes.data(), bytes.size());
    if (!r.ok()) return fail(errorKindOf(r.status));
    // The commit syncs it all: a large piece goes to the disk while the
    // next is written.
    if (bytes.size() >= kWritebackBytes) file_->startWriteback(at_, bytes.size());
    at_ += bytes.size();
    return true;
  }
  const int err = writeAll(fd_, bytes);
  return err == 0 || fail(writeErrorKind(err));
}

bool CommandOutput::commit() {
  if (ownsFd_) {
    ownsFd_ = false;
    if (::close(fd_) != 0 && errno != EINTR) return fail(IoResult::fromErrno(errno, path_));
    return true;
  }
  if (!file_) return true;
  IoResult r = replaced_ ? file_->setAccess(*replaced_) : IoResult::success();
  if (r.ok()) r = file_->sync();
  const IoResult closed = file_->close();
  file_.reset();
  if (r.ok()) r = closed;
  if (r.ok()) r = fs_.replace(temp_, target_);
  if (!r.ok()) return fail(r);
  temp_.clear();
  // The output is whole in its place: a journal that cannot go now is
  // removed by a later start, and is no failure of this run.
  journal_->finishLeavingLeftovers();
  journal_.reset();
  return true;
}

namespace {

template <class Piece>
bool writeWhole(FileSystem& fs, const std::string& path, const Piece* pieces, size_t n) {
  CommandOutput out(fs, path);
  bool ok = out.open();
  for (size_t i = 0; ok && i < n; ++i) ok = out.write(pieces[i]);
  if (ok && out.commit()) return true;
  printError(fatalErrorLine(out.failure()));
  return false;
}

}  // namespace

bool writeOutputWhole(FileSystem& fs, const std::string& path, std::string_view bytes) {
  return writeWhole(fs, path, &bytes, 1);
}

bool writeOutputWhole(FileSystem& fs, const std::string& path, const std::vector<std::string>& pieces) {
  return writeWhole(fs, path, pieces.data(), pieces.size());
}

}  // namespace palimber
