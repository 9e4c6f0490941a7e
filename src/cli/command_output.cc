#include "cli/command_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "console/fatal_error.h"
#include "core/unique_token.h"
#include "db/file_names.h"

namespace palimber {

void printError(std::string_view line) {
  std::string text = "palimber: ";
  text.append(line);
  text += '\n';
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t r = ::write(2, text.data() + done, text.size() - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    done += static_cast<size_t>(r);
  }
}

namespace {

bool writeAll(int fd, std::string_view bytes, const std::string& name) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t r = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      // As the dialogue says it: a full disk, or else (a closed pipe among
      // them) an I/O error of the device.
      const int err = r < 0 ? errno : ENOSPC;
      const bool full = err == ENOSPC || err == EDQUOT || err == EFBIG;
      printError(fatalErrorLine({full ? ErrorKind::kDiskFull : ErrorKind::kDeviceIoError, name}));
      return false;
    }
    done += static_cast<size_t>(r);
  }
  return true;
}

// A device or a pipe named as the output is written as it stands: a
// file renamed over it would put a plain file where the device was.
bool writeAll(int fd, std::span<const std::string_view> parts, const std::string& name) {
  for (std::string_view p : parts)
    if (!writeAll(fd, p, name)) return false;
  return true;
}

bool writeToDevice(const std::string& path, std::span<const std::string_view> parts) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    printError(fatalErrorLine({errorKindOf(IoResult::fromErrno(errno, path).status), path}));
    return false;
  }
  bool ok = writeAll(fd, parts, path);
  if (::close(fd) != 0 && ok && errno != EINTR) {
    printError(fatalErrorLine({errorKindOf(IoResult::fromErrno(errno, path).status), path}));
    ok = false;
  }
  return ok;
}

}  // namespace

bool writeStandardOutput(std::string_view bytes) { return writeAll(1, bytes, "standard output"); }

bool writeStandardOutput(std::span<const std::string_view> parts) {
  return writeAll(1, parts, "standard output");
}

bool writeFileWhole(FileSystem& fs, const std::string& path, std::string_view bytes) {
  return writeFileWhole(fs, path, std::span<const std::string_view>(&bytes, 1));
}

bool writeFileWhole(FileSystem& fs, const std::string& path, std::span<const std::string_view> parts) {
  if (fs.typeOf(path) == FileType::kOther) return writeToDevice(path, parts);
  const std::string temp = directoryPart(path) + std::string(kWorkFilePrefix) + uniqueToken() + ".OUT";
  std::unique_ptr<File> f;
  IoResult r = fs.open(temp, OpenMode::kCreateNew, &f);
  uint64_t at = 0;
  for (size_t i = 0; r.ok() && i < parts.size(); at += parts[i].size(), ++i)
    r = f->writeAt(at, parts[i].data(), parts[i].size());
  if (r.ok()) r = f->sync();
  if (f) {
    const IoResult closed = f->close();
    if (r.ok()) r = closed;
  }
  if (r.ok()) r = fs.replace(temp, path);
  if (r.ok()) return true;
  fs.remove(temp);
  // The user named the output, not the new file beside it.
  printError(fatalErrorLine({errorKindOf(r.status), path}));
  return false;
}

}  // namespace palimber
