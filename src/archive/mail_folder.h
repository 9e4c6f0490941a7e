// The message files of a Maildir (its cur/ and new/, never tmp/; with
// Maildir++ subfolders) or of a folder of message files (.eml), in an order
// that does not depend on the file system, so that two runs read alike.
#pragma once

#include <string>
#include <vector>

#include "archive/byte_source.h"

namespace palimber::archive {

enum class FolderKind { kMaildir, kMessageFiles };

struct FolderEntry {
  std::string path;   // to open: the folder's path joined with `where`, or a link's target
  std::string where;  // below the folder: "cur/1700000000.x:2,S", ".Sub/new/y", "a/b.eml"
  // Not to be read, and why: a link out of the folder, no plain file, a
  // subfolder that cannot be listed. Each is a message that cannot be read.
  std::string unreadable;
};

struct FolderListing {
  std::vector<FolderEntry> entries;
  ReadResult result;  // the folder itself cannot be listed
};

// Whether `path` is a Maildir: a folder with the folders cur and new.
bool isMaildir(const std::string& path);

// The entries of the Maildir or folder at `root`. A Maildir's are those of
// cur/ and new/ together, sorted by name (in bytes; cur/ first for equal
// names), then with `recursive` those of each Maildir++ subfolder (".Name"
// holding cur and new), in the order of their names. A folder of message
// files gives its plain files in the order of their names, and with
// `recursive` its subfolders' in their place in that order. Names starting
// with "." are passed over but for Maildir++ subfolders. A symbolic link to
// a file is followed only when it leads to a place inside `root`; links to
// folders are not followed at all (one could lead back up).
FolderListing listMailFolder(const std::string& root, FolderKind kind, bool recursive);

}  // namespace palimber::archive
