/*
 * Walks the commits of one or more git repositories and hands out the file m of each commit's tree
 * as a message. next() drives it all: it opens a repository when none is open, takes a commit from
 * the walk, finds the blob's id through messageOf() and loads the blob with read(). The walk,
 * object database and repository handles belong to the repository at at_ and are closed before at_
 * moves on. Damage within one commit costs one message, while a failure to open or walk a
 * repository ends the reading for good.
 */
#include "archive/git_archive_reader.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "archive/charset_converter.h"
#include "archive/git_library.h"
#include "archive/mail_header.h"

namespace palimber::archive {

namespace {

bool isKind(const std::string& path, mode_t kind) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

// "7.git": 7; -1 for other names.
long epochNumber(const char* name) {
  const size_t n = std::strlen(name);
  // Five to 14 characters leave room for one to ten digits before ".git". For "12.git" the loop
  // below sees '1' and '2', and v goes 0, 1, 12.
  if (n < 5 || n > 14 || std::strcmp(name + n - 4, ".git") != 0) return -1;
  long v = 0;
  for (size_t i = 0; i + 4 < n; ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    v = v * 10 + (name[i] - '0');
  }
  return v;
}

std::string baseName(const std::string& path) {
  // Trailing slashes go first, so "lists/0.git/" gives "0.git" and not an empty name.
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

class GitReader : public ArchiveReader {
 public:
  GitReader(const GitLibrary& git, std::vector<std::string> repositories, std::string name,
            const ReaderLimits& limits)
      : git_(git), repositories_(std::move(repositories)), name_(std::move(name)),
        maxHeader_(limits.maxHeaderBytes) {}
  ~GitReader() override { close(); }

  ReadStatus next(ArchiveMessage& out) override;
  const ReadResult& result() const override { return result_; }

 private:
  ReadStatus fail(const std::string& what) {
    result_ = ReadResult::failure(ReadError::kBadGit, repositories_[at_], what);
    // Also frees what a half-finished open() left behind.
    close();
    failed_ = true;
    return ReadStatus::kError;
  }
  bool open();
  // The walk and the object database come from the repository, so they are freed before it.
  // Nulling the pointers makes a second call harmless, as when the destructor follows fail(), and
  // a null repo_ tells next() to open the repository at at_.
  void close() {
    if (walk_ != nullptr) git_.revwalkFree(walk_);
    if (odb_ != nullptr) git_.odbFree(odb_);
    if (repo_ != nullptr) git_.repositoryFree(repo_);
    walk_ = nullptr;
    odb_ = nullptr;
    repo_ = nullptr;
  }
  // The object's bytes, or false; `held` keeps it until the next read.
  bool read(const git_oid& id, git_object_t want, std::string_view* bytes);
  // The id of the blob m in the tree of `commit`; false when there is none.
  bool messageOf(const git_oid& commit, git_oid* blob, bool* damaged);

  const GitLibrary& git_;
  std::vector<std::string> repositories_;
  std::string name_;
  size_t maxHeader_;
  size_t at_ = 0;  // the repository being read
  git_repository* repo_ = nullptr;
  git_odb* odb_ = nullptr;
  git_revwalk* walk_ = nullptr;
  std::unique_ptr<git_odb_object, void (*)(git_odb_object*)> held_{nullptr, nullptr};
  uint64_t messagesHere_ = 0;  // of the repository being read
  uint64_t ordinal_ = 0;
  bool failed_ = false;
  ReadResult result_;
  MailHeader header_;
  CharsetConverter converter_;
};

bool GitReader::open() {
  const std::string& path = repositories_[at_];
  // NO_SEARCH keeps libgit2 from climbing to parent folders, where it could open an enclosing
  // repository instead of the one named.
  if (git_.repositoryOpenExt(&repo_, path.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) < 0 ||
      git_.repositoryOdb(&odb_, repo_) < 0 || git_.revwalkNew(&walk_, repo_) < 0)
    return false;
  if (git_.revwalkPushHead(walk_) < 0) return false;
  // Topological order alone gives children before parents; REVERSE turns it round, so the oldest
  // commits come first.
  return git_.revwalkSorting(walk_, GIT_SORT_TOPOLOGICAL | GIT_SORT_REVERSE) >= 0;
}

bool GitReader::read(const git_oid& id, git_object_t want, std::string_view* bytes) {
  git_odb_object* o = nullptr;
  // Ends the life of the bytes from the previous read(), so a caller must copy what it still needs
  // before reading again.
  held_.reset();
  if (git_.odbRead(&o, odb_, &id) < 0) return false;
  held_ = std::unique_ptr<git_odb_object, void (*)(git_odb_object*)>(o, git_.odbObjectFree);
  if (git_.odbObjectType(o) != want) return false;
  *bytes = std::string_view(static_cast<const char*>(git_.odbObjectData(o)), git_.odbObjectSize(o));
  return true;
}

bool GitReader::messageOf(const git_oid& commit, git_oid* blob, bool* damaged) {
  *damaged = true;
  std::string_view c;
  // A commit's first line names its tree.
  if (!read(commit, GIT_OBJECT_COMMIT, &c) || c.substr(0, 5) != "tree " || c.size() < 45) return false;
  // The 40 hex digits after "tree " make up the 45 bytes required above. The id is parsed into its
  // own variable because reading the tree releases the commit's bytes.
  git_oid tree;
  if (git_.oidFromStrN(&tree, c.data() + 5, 40) < 0) return false;
  std::string_view t;
  if (!read(tree, GIT_OBJECT_TREE, &t)) return false;
  *damaged = false;
  // Entries: "MODE NAME\0" and the 20 bytes of the id.
  while (!t.empty()) {
    // For "100644 m", a zero byte and the id, blank is 6 and zero is 8; the id fills bytes 9 to
    // 28, so the entry needs 29 bytes, which is zero + 21.
    const size_t blank = t.find(' ');
    const size_t zero = t.find('\0');
    if (blank == std::string_view::npos || zero == std::string_view::npos || zero < blank ||
        t.size() < zero + 21) {
      *damaged = true;
      return false;
    }
    const std::string_view mode = t.substr(0, blank);
    const std::string_view name = t.substr(blank + 1, zero - blank - 1);
    // The mode test admits plain files only; a folder or a symbolic link named m does not count.
    if (name == "m" && (mode == "100644" || mode == "100755")) {
      git_.oidFromRaw(blob, reinterpret_cast<const unsigned char*>(t.data() + zero + 1));
      return true;
    }
    t.remove_prefix(zero + 21);
  }
  // The whole tree was read without finding m: damaged stays false, and next() passes the commit
  // over.
  return false;
}

ReadStatus GitReader::next(ArchiveMessage& out) {
  // A failure is final: its handles are closed, and result_ keeps the first reason.
  if (failed_) return ReadStatus::kError;
  while (at_ < repositories_.size()) {
    if (repo_ == nullptr) {
      if (!open()) return fail(git_.lastError());
      messagesHere_ = 0;
    }
    git_oid commit;
    const int r = git_.revwalkNext(&commit, walk_);
    if (r == GIT_ITEROVER) {
      if (messagesHere_ == 0) return fail("no commit holds a message (a file m): no list archive");
      close();
      ++at_;
      continue;
    }
    if (r < 0) return fail(git_.lastError());
    git_oid blob;
    bool damaged = false;
    const bool found = messageOf(commit, &blob, &damaged);
    if (!found && !damaged) continue;
    // Counted before the blob is read, so a repository whose messages are all damaged still passes
    // as a list archive. Unlike ordinal_, this count starts again with each repository.
    ++messagesHere_;
    out.ordinal = ++ordinal_;
    // oidFmt writes 40 digits and no terminator; the extra zeroed byte ends the string.
    char hex[GIT_OID_HEXSZ + 1] = {};
    git_.oidFmt(hex, &commit);
    out.where = (repositories_.size() > 1 ? baseName(repositories_[at_]) + " " : std::string()) + "commit " +
                std::string(hex, 12);
    std::string_view bytes;
    if (damaged || !read(blob, GIT_OBJECT_BLOB, &bytes)) {
      markUnreadable(out, git_.lastError());
      return ReadStatus::kMessage;
    }
    readMessageHeader(bytes, true, maxHeader_, header_, out, converter_);
    return ReadStatus::kMessage;
  }
  return ReadStatus::kEnd;
}

}  // namespace

bool isGitRepository(const std::string& path) {
  // A .git that is a plain file counts too: linked work trees and submodules have one pointing to
  // the real repository.
  return (isKind(path + "/HEAD", S_IFREG) && isKind(path + "/objects", S_IFDIR)) ||
         isKind(path + "/.git", S_IFDIR) || isKind(path + "/.git", S_IFREG);
}

std::vector<std::string> gitEpochs(const std::string& path) {
  // The first folder with an epoch wins; the two are never merged.
  for (const std::string& folder : {path, path + "/git"}) {
    std::vector<std::pair<long, std::string>> found;
    if (DIR* d = ::opendir(folder.c_str())) {
      while (const dirent* e = ::readdir(d)) {
        const long n = epochNumber(e->d_name);
        const std::string p = folder + "/" + e->d_name;
        if (n >= 0 && isGitRepository(p)) found.emplace_back(n, p);
      }
      ::closedir(d);
    }
    if (found.empty()) continue;
    // Sorting by number puts 9.git before 10.git, which sorting by name would not; readdir
    // promises no order.
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (auto& f : found) out.push_back(std::move(f.second));
    return out;
  }
  return {};
}

OpenedArchive openGitArchive(const std::vector<std::string>& repositories, const std::string& name,
                             const ReaderLimits& limits) {
  OpenedArchive out;
  out.format = ArchiveFormat::kGit;
  std::string why;
  const GitLibrary* git = gitLibrary(&why);
  if (git == nullptr) {
    out.result = ReadResult::failure(ReadError::kBadGit, name, why);
    return out;
  }
  // No repository is opened yet, so a bad one shows up as an error from next(). The reader keeps a
  // reference to *git, which lives in a static.
  out.reader = std::make_unique<GitReader>(*git, repositories, name, limits);
  return out;
}

}  // namespace palimber::archive
