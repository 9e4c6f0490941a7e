// libgit2, loaded the first time a git archive is read: linked in, it
// and the libraries it needs (TLS, SSH, Kerberos) would be loaded at every
// start of the program, which costs more than many a report's scan.
#pragma once

#include <git2.h>

#include <string>

namespace palimber::archive {

struct GitLibrary {
  decltype(&::git_libgit2_init) libgit2Init;
  decltype(&::git_error_last) errorLast;
  decltype(&::git_repository_open_ext) repositoryOpenExt;
  decltype(&::git_repository_free) repositoryFree;
  decltype(&::git_repository_odb) repositoryOdb;
  decltype(&::git_odb_free) odbFree;
  decltype(&::git_odb_read) odbRead;
  decltype(&::git_odb_object_data) odbObjectData;
  decltype(&::git_odb_object_size) odbObjectSize;
  decltype(&::git_odb_object_type) odbObjectType;
  decltype(&::git_odb_object_free) odbObjectFree;
  decltype(&::git_revwalk_new) revwalkNew;
  decltype(&::git_revwalk_push_head) revwalkPushHead;
  decltype(&::git_revwalk_sorting) revwalkSorting;
  decltype(&::git_revwalk_next) revwalkNext;
  decltype(&::git_revwalk_free) revwalkFree;
  decltype(&::git_oid_fromstrn) oidFromStrN;
  decltype(&::git_oid_fromraw) oidFromRaw;
  decltype(&::git_oid_fmt) oidFmt;

  // The last error's words, "unknown error" when libgit2 kept none.
  std::string lastError() const;
};

// The library, initialised; null with the reason in `why` when it cannot be
// loaded. Loaded once for the program's life.
const GitLibrary* gitLibrary(std::string* why);

}  // namespace palimber::archive
