/*
 * Loads libgit2 at run time and fills a table of function pointers through which its callers reach
 * it. The first gitLibrary() call runs load(), which opens the library, binds each symbol and then
 * initialises libgit2; later calls share that outcome, good or bad. The library handle is not
 * closed, so the bound pointers stay valid.
 */
#include "archive/git_library.h"

#include <dlfcn.h>

#include <mutex>

#ifndef PALIMBER_LIBGIT2_NAME
#define PALIMBER_LIBGIT2_NAME "libgit2.so"
#endif

namespace palimber::archive {

namespace {

struct Loaded {
  GitLibrary library{};
  bool ok = false;
  std::string why;
};

// F is deduced from the table's field, so the symbol's type comes from the libgit2 header; only
// the name is looked up at run time. why is written only on failure.
template <typename F>
bool bind(void* handle, const char* name, F& out, std::string* why) {
  out = reinterpret_cast<F>(::dlsym(handle, name));
  if (out == nullptr) *why = std::string(PALIMBER_LIBGIT2_NAME) + " lacks " + name;
  return out != nullptr;
}

Loaded load() {
  Loaded l;
  // The name the build found; the development link as a second chance.
  void* h = ::dlopen(PALIMBER_LIBGIT2_NAME, RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) h = ::dlopen("libgit2.so", RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) {
    // dlerror() clears its message when read, so it is called once and kept; it tells of the
    // second attempt.
    const char* e = ::dlerror();
    l.why = std::string("libgit2 cannot be loaded (") + (e != nullptr ? e : PALIMBER_LIBGIT2_NAME) + ")";
    return l;
  }
  GitLibrary& g = l.library;
  // The chain stops at the first missing symbol, so why names that one and the later fields stay
  // null.
  l.ok = bind(h, "git_libgit2_init", g.libgit2Init, &l.why) && bind(h, "git_error_last", g.errorLast, &l.why) &&
         bind(h, "git_repository_open_ext", g.repositoryOpenExt, &l.why) &&
         bind(h, "git_repository_free", g.repositoryFree, &l.why) &&
         bind(h, "git_repository_odb", g.repositoryOdb, &l.why) && bind(h, "git_odb_free", g.odbFree, &l.why) &&
         bind(h, "git_odb_read", g.odbRead, &l.why) && bind(h, "git_odb_object_data", g.odbObjectData, &l.why) &&
         bind(h, "git_odb_object_size", g.odbObjectSize, &l.why) &&
         bind(h, "git_odb_object_type", g.odbObjectType, &l.why) &&
         bind(h, "git_odb_object_free", g.odbObjectFree, &l.why) &&
         bind(h, "git_revwalk_new", g.revwalkNew, &l.why) &&
         bind(h, "git_revwalk_push_head", g.revwalkPushHead, &l.why) &&
         bind(h, "git_revwalk_sorting", g.revwalkSorting, &l.why) &&
         bind(h, "git_revwalk_next", g.revwalkNext, &l.why) && bind(h, "git_revwalk_free", g.revwalkFree, &l.why) &&
         bind(h, "git_oid_fromstrn", g.oidFromStrN, &l.why) && bind(h, "git_oid_fromraw", g.oidFromRaw, &l.why) &&
         bind(h, "git_oid_fmt", g.oidFmt, &l.why);
  // Must follow the binding, since both this call and lastError() go through the table. A
  // successful start returns the number of initialisations, so only a negative value is a failure.
  if (l.ok && g.libgit2Init() < 0) {
    l.ok = false;
    l.why = "libgit2 cannot start: " + g.lastError();
  }
  return l;
}

}  // namespace

std::string GitLibrary::lastError() const {
  const git_error* e = errorLast();
  // Returned as a string of its own, so later libgit2 calls cannot change it.
  return e != nullptr && e->message != nullptr ? e->message : "unknown error";
}

const GitLibrary* gitLibrary(std::string* why) {
  static std::once_flag once;
  static Loaded loaded;
  // Concurrent first callers wait here until load() is done. A failed load is kept as well and not
  // tried again.
  std::call_once(once, [] { loaded = load(); });
  if (!loaded.ok) {
    *why = loaded.why;
    return nullptr;
  }
  return &loaded.library;
}

}  // namespace palimber::archive
