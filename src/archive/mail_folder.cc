/*
 * Walks a mail folder and gathers a flat list of entries, each with a path to open or the reason
 * it cannot be read. Lister reads a single folder, sorts its names and resolves links against the
 * real path of the root; Walk decides which folders to list and appends to the entries of the
 * FolderListing being built. The root is listed before the walk starts, and if that fails the
 * result holds the error. A failure further down becomes an entry of its own and the walk goes on.
 */
#include "archive/mail_folder.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace palimber::archive {

namespace {

enum class Kind { kFile, kFolder, kOther, kGone };

// One name in a folder, as Lister found it. Where `unreadable` is set, `kind` is kOther, so the
// walks do not take it for a folder and pass it on as an entry with its reason.
struct Named {
  std::string name;
  Kind kind;
  std::string path;        // a link's target, else empty
  std::string unreadable;  // why not, else empty
  bool link = false;       // a link, never descended when it leads to a folder
};

// stat() follows links, so a link to a folder counts as one; a path that cannot be examined does
// not.
bool isFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Kind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return Kind::kFile;
  if (S_ISDIR(mode)) return Kind::kFolder;
  return Kind::kOther;
}

class Lister {
 public:
  // `root` is the path as the caller wrote it, used to open folders; `realRoot` must come from
  // realpath(), since link targets in that same form are compared with it.
  Lister(std::string root, std::string realRoot) : root_(std::move(root)), realRoot_(std::move(realRoot)) {}

  // The entries of the folder `rel` below the root ("" for the root), sorted
  // by name, links resolved. False with `why` when it cannot be listed.
  bool list(const std::string& rel, std::vector<Named>* out, std::string* why) {
    const std::string dir = join(root_, rel);
    std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), ::closedir);
    if (!d) {
      *why = std::strerror(errno);
      return false;
    }
    // readdir() returns null both at the end and on an error, and only errno tells them apart, so
    // it has to be cleared beforehand.
    errno = 0;
    while (const dirent* e = ::readdir(d.get())) {
      if (e->d_name[0] == '.' && (e->d_name[1] == '\0' || (e->d_name[1] == '.' && e->d_name[2] == '\0')))
        continue;
      Named n{e->d_name, Kind::kOther, {}, {}, false};
      unsigned char type = e->d_type;
      // Some file systems do not report a type. lstat() is used and not stat(), so that a link is
      // still seen as a link and goes through resolve(); DT_FIFO stands in for whatever is neither
      // file, folder nor link.
      if (type == DT_UNKNOWN) {
        struct stat st;
        if (::lstat(join(dir, n.name).c_str(), &st) != 0) continue;  // gone meanwhile
        type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_FIFO;
      }
      if (type == DT_REG) {
        n.kind = Kind::kFile;
      } else if (type == DT_DIR) {
        n.kind = Kind::kFolder;
      } else if (type == DT_LNK) {
        n.link = true;
        resolve(join(dir, n.name), n);
      } else {
        n.unreadable = "not a plain file";
      }
      out->push_back(std::move(n));
      errno = 0;
    }
    if (errno != 0) {
      *why = std::strerror(errno);
      return false;
    }
    std::sort(out->begin(), out->end(), [](const Named& a, const Named& b) { return a.name < b.name; });
    return true;
  }

  // An empty side adds no slash, so an empty `rel` names the root itself; "/m" and "/m/" joined
  // with "cur" both give "/m/cur".
  static std::string join(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return a.back() == '/' ? a + b : a + "/" + b;
  }

 private:
  // A link: its target when that lies inside the root.
  void resolve(const std::string& link, Named& n) {
    char* real = ::realpath(link.c_str(), nullptr);
    if (real == nullptr) {
      n.unreadable = std::string("a link that leads nowhere (") + std::strerror(errno) + ")";
      return;
    }
    // realpath() allocated the buffer, so it is copied and freed here, before the returns below.
    const std::string target = real;
    std::free(real);
    // A matching prefix is not enough: with the root "/data/mail", the target "/data/mailold/x"
    // begins alike but goes on with "o" instead of "/", and is refused. The root "/" already ends
    // in its slash and needs no such check.
    if (target.compare(0, realRoot_.size(), realRoot_) != 0 ||
        (target.size() > realRoot_.size() && target[realRoot_.size()] != '/' && realRoot_ != "/")) {
      n.unreadable = "a link out of the folder";
      return;
    }
    struct stat st;
    if (::stat(target.c_str(), &st) != 0) {
      n.unreadable = std::string("a link that leads nowhere (") + std::strerror(errno) + ")";
      return;
    }
    n.kind = kindOf(st.st_mode);
    n.path = target;
    if (n.kind == Kind::kOther) n.unreadable = "not a plain file";
  }

  std::string root_;
  std::string realRoot_;
};

// Holds references to the lister, the root path and the entries, so it must not outlive them.
struct Walk {
  Lister& lister;
  const std::string& root;
  bool recursive;
  std::vector<FolderEntry>& out;

  void add(const std::string& where, const Named& n) {
    if (!n.unreadable.empty()) {
      out.push_back({std::string(), where, n.unreadable});
    } else {
      // A link is opened by its resolved target, while `where` keeps the place at which the link
      // was found.
      out.push_back({n.path.empty() ? Lister::join(root, where) : n.path, where, std::string()});
    }
  }

  void cannotList(const std::string& where, const std::string& why) {
    out.push_back({std::string(), where + "/", "cannot list (" + why + ")"});
  }

  // One Maildir's cur/ and new/, `rel` below the root.
  void maildir(const std::string& rel) {
    // `sub` is the index into `subs`, kept so that the path can be put together again after the
    // two lists are merged.
    struct Found {
      Named n;
      int sub;
    };
    std::vector<Found> all;
    const char* const subs[] = {"cur", "new"};
    for (int s = 0; s < 2; ++s) {
      const std::string where = Lister::join(rel, subs[s]);
      std::vector<Named> names;
      std::string why;
      if (!lister.list(where, &names, &why)) {
        cannotList(where, why);
        continue;
      }
      for (Named& n : names)
        if (n.name[0] != '.' && n.kind != Kind::kFolder) all.push_back({std::move(n), s});
    }
    // Merges both folders by name: 100 and 300 in cur/ with 200 in new/ give 100, 200, 300. The
    // sort has to be stable, because cur/ was gathered first and must stay first for equal names.
    std::stable_sort(all.begin(), all.end(), [](const Found& a, const Found& b) { return a.n.name < b.n.name; });
    for (const Found& f : all) add(Lister::join(Lister::join(rel, subs[f.sub]), f.n.name), f.n);
  }

  void messageFiles(const std::string& rel) {
    std::vector<Named> names;
    std::string why;
    if (!lister.list(rel, &names, &why)) {
      cannotList(rel, why);
      return;
    }
    for (const Named& n : names) {
      if (n.name[0] == '.') continue;
      const std::string where = Lister::join(rel, n.name);
      if (n.kind == Kind::kFolder) {
        // A link to a folder could lead back up: only real subfolders.
        if (recursive && !n.link) messageFiles(where);
      } else {
        add(where, n);
      }
    }
  }
};

}  // namespace

bool isMaildir(const std::string& path) {
  return isFolder(Lister::join(path, "cur")) && isFolder(Lister::join(path, "new"));
}

FolderListing listMailFolder(const std::string& root, FolderKind kind, bool recursive) {
  FolderListing out;
  char* real = ::realpath(root.c_str(), nullptr);
  if (real == nullptr) {
    out.result = ReadResult::failure(ReadError::kCannotOpen, root, std::strerror(errno));
    return out;
  }
  Lister lister(root, real);
  std::free(real);
  std::vector<Named> top;
  std::string why;
  if (!lister.list("", &top, &why)) {
    out.result = ReadResult::failure(ReadError::kCannotOpen, root, why);
    return out;
  }
  Walk walk{lister, root, recursive, out.entries};
  if (kind == FolderKind::kMessageFiles) {
    walk.messageFiles("");
    return out;
  }
  walk.maildir("");
  if (!recursive) return out;
  // Maildir++ keeps its subfolders side by side directly below the root (".A" and ".A.B"), so one
  // pass over the root's names is enough and nothing is descended further.
  for (const Named& n : top) {
    if (n.name.size() < 2 || n.name[0] != '.' || n.kind != Kind::kFolder || n.link) continue;
    if (isMaildir(Lister::join(root, n.name))) walk.maildir(n.name);
  }
  return out;
}

}  // namespace palimber::archive
