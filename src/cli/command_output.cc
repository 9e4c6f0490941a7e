#include "cli/command_output.h"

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

bool writeStandardOutput(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t r = ::write(1, bytes.data() + done, bytes.size() - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      const IoResult failure = IoResult::fromErrno(r < 0 ? errno : ENOSPC, "standard output");
      printError(fatalErrorLine({errorKindOf(failure.status), failure.path}));
      return false;
    }
    done += static_cast<size_t>(r);
  }
  return true;
}

bool writeFileWhole(FileSystem& fs, const std::string& path, std::string_view bytes) {
  const std::string temp = directoryPart(path) + std::string(kWorkFilePrefix) + uniqueToken() + ".OUT";
  std::unique_ptr<File> f;
  IoResult r = fs.open(temp, OpenMode::kCreateNew, &f);
  if (r.ok()) r = f->writeAt(0, bytes.data(), bytes.size());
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
