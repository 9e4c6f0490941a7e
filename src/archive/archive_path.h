// Opening an archive as the user names it: a file (or "-", standard input)
// read as its content tells, or a folder: a Maildir, a git archive (one
// repository or a folder of epochs) or a folder of message files.
#pragma once

#include <optional>
#include <string>

#include "archive/archive_reader.h"

namespace palimber::archive {

struct PathOptions {
  std::optional<ArchiveFormat> forced;  // none: told from the file or folder
  bool recursive = false;               // Maildir++ subfolders, subfolders of message files
  ReaderLimits limits;
};

// The reader of `path`, owning all it reads from. A folder is a Maildir
// when it holds cur and new, else a git archive when it is a repository or
// holds epochs, else a folder of message files; a file is as detectFormat
// tells. Forced, kMaildir and kGit need such a folder, kMessage reads a
// folder as message files and a file as one message, kMbox and kCsv need a
// file. What is no archive, or not of the forced format, fails with
// kNotArchive; a detected file of no format gives no reader and kNeither.
OpenedArchive openArchivePath(const std::string& path, const PathOptions& options);

}  // namespace palimber::archive
