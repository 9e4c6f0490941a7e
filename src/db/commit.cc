#include "db/commit.h"

#include <memory>

#include "console/fatal_error.h"
#include "core/temp_files.h"
#include "db/file_names.h"

namespace palimber {
namespace {

constexpr std::string_view kHeader = "PALIMBER COMMIT 1\n";
constexpr std::string_view kTrailer = "END\n";

void appendCounted(std::string& out, const std::string& s) {
  out += std::to_string(s.size());
  out += ':';
  out += s;
}

bool readCounted(const std::string& in, size_t* pos, std::string* s) {
  size_t colon = in.find(':', *pos);
  if (colon == std::string::npos || colon == *pos || colon - *pos > 6) return false;
  size_t len = 0;
  for (size_t i = *pos; i < colon; ++i) {
    if (in[i] < '0' || in[i] > '9') return false;
    len = len * 10 + static_cast<size_t>(in[i] - '0');
  }
  if (colon + 1 + len > in.size()) return false;
  *s = in.substr(colon + 1, len);
  *pos = colon + 1 + len;
  return true;
}

}  // namespace

std::string encodeCommitRecord(const std::vector<Replacement>& files) {
  std::string out(kHeader);
  for (const Replacement& r : files) {
    appendCounted(out, r.temp);
    appendCounted(out, r.target);
    out += '\n';
  }
  out += kTrailer;
  return out;
}

bool decodeCommitRecord(const std::string& in, std::vector<Replacement>* files) {
  files->clear();
  if (in.compare(0, kHeader.size(), kHeader) != 0) return false;
  size_t pos = kHeader.size();
  while (pos < in.size()) {
    if (in.compare(pos, std::string::npos, kTrailer) == 0) return !files->empty();
    Replacement r;
    if (!readCounted(in, &pos, &r.temp) || !readCounted(in, &pos, &r.target)) return false;
    if (pos >= in.size() || in[pos] != '\n') return false;
    ++pos;
    files->push_back(std::move(r));
  }
  return false;
}

void commitReplacements(FileSystem& fs, const std::string& recordName,
                        const std::vector<Replacement>& files) {
  const std::string dir = directoryPart(recordName);
  const std::string syncDir = dir.empty() ? "." : dir;
  const std::string bytes = encodeCommitRecord(files);
  // A target that is a directory or a device could never be replaced; find
  // that out before anything is committed.
  for (const Replacement& r : files) {
    const FileType t = fs.typeOf(r.target);
    if (t == FileType::kDirectory || t == FileType::kOther)
      fatalError(ErrorKind::kPathFileAccessError, r.target);
  }
  {
    // Until the record is durable the new files are ours to drop, and a
    // signal removes them with the record; from then on they belong to the
    // commit and must stay, all of them together.
    temp_files::add(recordName);
    std::unique_ptr<File> f;
    check(fs.open(recordName, OpenMode::kTruncate, &f));
    check(f->writeAt(0, bytes.data(), bytes.size()));
    check(f->sync());
    check(f->close());
    temp_files::SignalHold hold;
    temp_files::forget(recordName);
    for (const Replacement& r : files) temp_files::forget(r.temp);
  }
  check(fs.syncDirectory(syncDir));
  for (const Replacement& r : files) check(fs.replace(r.temp, r.target));
  check(fs.syncDirectory(syncDir));
  check(fs.remove(recordName));
  check(fs.syncDirectory(syncDir));
}

void recoverCommit(FileSystem& fs, const std::string& recordName) {
  if (fs.typeOf(recordName) != FileType::kRegular) return;
  std::unique_ptr<File> f;
  check(fs.open(recordName, OpenMode::kRead, &f));
  uint64_t len = 0;
  check(f->length(&len));
  std::string bytes;
  if (len <= 1 << 20) {
    bytes.resize(len);
    size_t got = 0;
    check(f->readAt(0, bytes.data(), bytes.size(), &got));
    bytes.resize(got);
  }
  check(f->close());
  std::vector<Replacement> files;
  const std::string dir = directoryPart(recordName);
  if (decodeCommitRecord(bytes, &files)) {
    for (const Replacement& r : files) {
      if (fs.typeOf(r.temp) != FileType::kRegular) continue;
      // A target that turned into a directory can never be finished; the
      // record is dropped rather than blocking every later start.
      const FileType t = fs.typeOf(r.target);
      if (t == FileType::kDirectory || t == FileType::kOther) continue;
      check(fs.replace(r.temp, r.target));
    }
    check(fs.syncDirectory(dir.empty() ? "." : dir));
  }
  check(fs.remove(recordName));
}

}  // namespace palimber
