/*
 * Turns a path into a reader, splitting first on whether it is a folder. Folders go by the forced
 * format or by what they hold, to a listing of message files or to the git reader; other paths are
 * opened as a byte source and judged by content. Failures come back in the result of the
 * OpenedArchive, without a reader.
 */
#include "archive/archive_path.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "archive/byte_source.h"
#include "archive/folder_reader.h"
#include "archive/git_archive_reader.h"
#include "archive/mail_folder.h"

namespace palimber::archive {

namespace {

// A reader that keeps the source it reads alive.
class OwningReader : public ArchiveReader {
 public:
  OwningReader(std::unique_ptr<ByteSource> source, std::unique_ptr<ArchiveReader> reader)
      : source_(std::move(source)), reader_(std::move(reader)) {}
  ReadStatus next(ArchiveMessage& out) override { return reader_->next(out); }
  const ReadResult& result() const override { return reader_->result(); }

 private:
  // Members are destroyed in reverse order, so the reader goes before the source it reads from;
  // keep this order.
  std::unique_ptr<ByteSource> source_;
  std::unique_ptr<ArchiveReader> reader_;
};

OpenedArchive refused(const std::string& path, const std::string& why) {
  OpenedArchive out;
  out.result = ReadResult::failure(ReadError::kNotArchive, path, why);
  return out;
}

OpenedArchive folder(const std::string& path, FolderKind kind, const PathOptions& o) {
  OpenedArchive out;
  out.format = kind == FolderKind::kMaildir ? ArchiveFormat::kMaildir : ArchiveFormat::kMessage;
  FolderListing listing = listMailFolder(path, kind, o.recursive);
  if (!listing.result.ok()) {
    out.result = listing.result;
    return out;
  }
  out.reader = newFolderReader(std::move(listing), o.limits);
  return out;
}

OpenedArchive git(const std::string& path, const PathOptions& o) {
  // A repository is opened as a list of one, so it and a folder of epochs share the same reader.
  if (isGitRepository(path)) return openGitArchive({path}, path, o.limits);
  std::vector<std::string> epochs = gitEpochs(path);
  if (!epochs.empty()) return openGitArchive(epochs, path, o.limits);
  return refused(path, "a folder that is no git repository and holds no epochs 0.git, 1.git, ...");
}

OpenedArchive folderArchive(const std::string& path, const PathOptions& o) {
  if (!o.forced) {
    // The order decides for mixed folders: one with cur and new is a Maildir even if it also holds
    // 0.git.
    if (isMaildir(path)) return folder(path, FolderKind::kMaildir, o);
    if (isGitRepository(path) || !gitEpochs(path).empty()) return git(path, o);
    return folder(path, FolderKind::kMessageFiles, o);
  }
  switch (*o.forced) {
    case ArchiveFormat::kMaildir:
      if (!isMaildir(path)) return refused(path, "no Maildir: it lacks the folders cur and new");
      return folder(path, FolderKind::kMaildir, o);
    case ArchiveFormat::kMessage: return folder(path, FolderKind::kMessageFiles, o);
    case ArchiveFormat::kGit: return git(path, o);
    default: return refused(path, std::string("a folder, no ") + formatName(*o.forced) + " file");
  }
}

}  // namespace

OpenedArchive openArchivePath(const std::string& path, const PathOptions& options) {
  struct stat st;
  // stat follows links, so a link to a folder counts as a folder. If stat fails, openByteSource
  // gets the path and its result is reported.
  if (path != "-" && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return folderArchive(path, options);
  OpenedSource src = openByteSource(path);
  if (!src.source) {
    OpenedArchive out;
    out.result = src.result;
    return out;
  }
  OpenedArchive out = openArchive(*src.source, options.forced, options.limits);
  // Moving the pointer leaves the source at its address, so the reader's hold on it stays valid.
  // Without a reader, the source is closed on return.
  if (out.reader) out.reader = std::make_unique<OwningReader>(std::move(src.source), std::move(out.reader));
  return out;
}

}  // namespace palimber::archive
