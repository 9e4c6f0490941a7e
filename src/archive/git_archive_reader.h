// The git archives of mailing lists: a repository in which each commit
// holds one message, the file m of the commit's tree; a list kept in
// several repositories (epochs 0.git, 1.git, ...) is read one after the
// other. Read through libgit2, never by running git.
#pragma once

#include <string>
#include <vector>

#include "archive/archive_reader.h"

namespace palimber::archive {

// Whether `path` is a git repository: a bare one (a HEAD file and an
// objects folder) or a work tree with its .git. Looks at files only.
bool isGitRepository(const std::string& path);

// The epochs in the folder at `path` or in its git/ folder: the
// repositories named by a number and ".git", in the order of the numbers.
// Empty when there are none.
std::vector<std::string> gitEpochs(const std::string& path);

// Reads each of `repositories` in turn (`name` is how the user named them,
// for failures): every commit of the default branch (HEAD), parents before
// children, its m file as a message file; a message's where is "commit"
// and the first 12 digits of the commit's id (after the epoch's folder name
// when there are several). Commits without m are passed over; a repository
// in which none has one is no list archive, and the reading fails there
// with kBadGit, as it does when a repository cannot be opened or walked.
// An m that cannot be read is a message skipped as kUnreadable.
OpenedArchive openGitArchive(const std::vector<std::string>& repositories, const std::string& name,
                             const ReaderLimits& limits);

}  // namespace palimber::archive
