// Message files, Maildirs and folders of message files: one message per
// file, in the order of the names whatever the file system's, tmp/ never,
// links followed only inside the folder, files that cannot be read named.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/archive_path.h"
#include "archive/folder_reader.h"
#include "archive/mail_folder.h"
#include "archive/message_file_reader.h"
#include "tests/support/archive_show.h"

namespace palimber::archive {
namespace {

namespace fs = std::filesystem;
using testing::showMessage;

// The body opens with a line in the form of an mbox separator, so a reader that split message
// files as it splits an mbox would give two messages. The hour is written without padding: 9 gives
// "9:00 +0000".
std::string mail(const std::string& id, int hour) {
  return "Message-ID: <" + id + ">\nDate: 1 Jul 2003 " + std::to_string(hour) +
         ":00 +0000\nFrom: A <a@x.org>\n\nFrom a@x Tue Jul  1 10:00:00 2003\nbody\n";
}

std::string shown(const std::string& id, int hour) {
  return id + " | 2003-07-01 " + (hour < 10 ? "0" : "") + std::to_string(hour) + ":00:00 Tue +0000 | a@x.org | A";
}

// Every message of `reader`: shown, with where it was and any description.
std::vector<std::string> readAll(ArchiveReader& reader) {
  std::vector<std::string> out;
  ArchiveMessage m;
  // An error ends the loop just as the end does and leaves no trace in the result, so callers
  // check the number of lines as well as their text.
  while (reader.next(m) == ReadStatus::kMessage) {
    // A message file read by itself has an empty `where`, which is why the expected lines of such
    // files begin "1 : ".
    std::string line = std::to_string(m.ordinal) + " " + m.where + ": " + showMessage(m);
    if (!m.description.empty()) line += " (" + m.description + ")";
    out.push_back(line);
  }
  return out;
}

// Forces the message format, so that even empty bytes get a reader instead of being detected as no
// archive.
std::vector<std::string> readFile(const std::string& bytes, size_t piece) {
  auto source = stringByteSource(bytes, "a.eml", piece);
  ReaderLimits limits;
  // Small pieces shrink the reader's own reads too, so cuts fall at every layer; a large piece
  // leaves the default read size alone.
  limits.readBytes = std::min<size_t>(piece, limits.readBytes);
  // Low enough for the last cases of MessageFileIsOneMessage to reach it: "X: ", 196 letters and
  // the newline make 3 + 196 + 1 = 200 bytes and fit, while 197 letters make 201 and do not.
  limits.maxHeaderBytes = 200;
  OpenedArchive opened = openArchive(*source, ArchiveFormat::kMessage, limits);
  EXPECT_TRUE(opened.reader);
  // Without a reader the result is empty, so the caller's size check fails instead of a null
  // reader being used.
  return opened.reader ? readAll(*opened.reader) : std::vector<std::string>{};
}

TEST(ArchiveFolderTest, MessageFileIsOneMessage) {
  // Also the id expected when the block starts with an empty line: the header ends there, and the
  // Date after it is body.
  const std::string kEmpty = syntheticId("", "", "");  // the id of a message of no fields
  const struct {
    std::string bytes;
    std::string want;
  } cases[] = {
      // The body is never read, "From " lines in it or not.
      {mail("1@x", 9), "1 : " + shown("1@x", 9)},
      {"From a@x Tue Jul  1 10:00:00 2003\r\n" + mail("1@x", 9), "1 : " + shown("1@x", 9)},
      {"Message-ID: <2@x>\nDate: 1 Jul 2003 9:00 +0000\nFrom: A <a@x.org>", "1 : " + shown("2@x", 9)},
      {"", "1 : " + kEmpty + " | SKIP no date (message 1 (id " + kEmpty + "): no date)"},
      {"\nDate: 1 Jul 2003 9:00 +0000\n", "1 : " + kEmpty + " | SKIP no date (message 1 (id " + kEmpty + "): no date)"},
      {"Date: 1 Jul 2003 9:00 +0000\nno header\n\n",
       "1 : " + syntheticId("1 Jul 2003 9:00 +0000", "", "") + " | SKIP malformed (message 1 (id " + syntheticId("1 Jul 2003 9:00 +0000", "", "") + "): "
       "malformed: line that is no header field 'no header')"},
      // 200 bytes of header block at most, the empty line not counted.
      {"X: " + std::string(196, 'y') + "\n\n", "1 : " + kEmpty + " | SKIP no date"},
      {"X: " + std::string(197, 'y') + "\n\n", "1 : " + kEmpty + " | SKIP malformed"},
      {"X: " + std::string(5000, 'y'), "1 : " + kEmpty + " | SKIP malformed"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> whole = readFile(c.bytes, 1 << 20);
    ASSERT_EQ(whole.size(), 1u) << c.bytes;
    // Only the beginning is compared, so a case may leave out the description, as the last three
    // do. The comparison with `whole` below covers the full text.
    EXPECT_EQ(whole[0].substr(0, c.want.size()), c.want) << c.bytes;
    for (size_t piece : {1, 2, 3, 7}) EXPECT_EQ(readFile(c.bytes, piece), whole) << piece << " " << c.bytes;
  }
}

class TempFolder {
 public:
  TempFolder() {
    // A writable array, because mkdtemp puts the name it chose in place of the X's.
    char name[] = "/tmp/palimber-folder-XXXXXX";
    root_ = ::mkdtemp(name);
  }
  // Links are removed as links, not followed, so their targets outside the folder are left alone.
  ~TempFolder() { fs::remove_all(root_); }
  const std::string& root() const { return root_; }
  std::string path(const std::string& rel) const { return root_ + "/" + rel; }
  void file(const std::string& rel, const std::string& bytes) const {
    fs::create_directories(fs::path(path(rel)).parent_path());
    // The unnamed stream is closed at the end of the statement, so the bytes are in the file
    // before a test reads it.
    std::ofstream(path(rel), std::ios::binary) << bytes;
  }
  // The target is stored as written: a relative one is resolved from the folder the link is in,
  // not from the root, and it need not exist.
  void link(const std::string& target, const std::string& rel) const {
    fs::create_directories(fs::path(path(rel)).parent_path());
    fs::create_symlink(target, path(rel));
  }

 private:
  std::string root_;
};

// Marks an entry that cannot be read with its reason, as in "h-fifo.eml ! not a plain file".
std::vector<std::string> listed(const FolderListing& l) {
  std::vector<std::string> out;
  for (const FolderEntry& e : l.entries) out.push_back(e.where + (e.unreadable.empty() ? "" : " ! " + e.unreadable));
  return out;
}

TEST(ArchiveFolderTest, MaildirInNameOrder) {
  TempFolder t;
  // Made in an order of their own: the listing sorts by name over cur/ and new/.
  t.file("Maildir/new/30.c", mail("3@x", 3));
  t.file("Maildir/cur/10.a:2,S", mail("1@x", 1));
  t.file("Maildir/tmp/15.tmp", mail("9@x", 9));
  t.file("Maildir/cur/40.d:2,RS", mail("4@x", 4));
  t.file("Maildir/new/20.b", mail("2@x", 2));
  t.file("Maildir/cur/.hidden", mail("8@x", 8));
  t.file("Maildir/cur/20.b", mail("2@x", 2));  // the same name in cur/ comes first
  t.file("Maildir/dovecot.index", "binary");
  // Has both cur/ and new/, so it counts as a subfolder; .NoMaildir below lacks new/ and its
  // message must not appear.
  t.file("Maildir/.Sub/cur/05.s:2,S", mail("5@x", 5));
  t.file("Maildir/.Sub/new/x", "");
  t.file("Maildir/.NoMaildir/cur/06", mail("6@x", 6));
  // A folder inside cur/ is no message and must not be listed.
  fs::create_directories(t.path("Maildir/cur/folder"));
  const std::string md = t.path("Maildir");
  EXPECT_TRUE(isMaildir(md));
  EXPECT_FALSE(isMaildir(t.path("Maildir/.NoMaildir")));
  const std::vector<std::string> top = {"cur/10.a:2,S", "cur/20.b", "new/20.b", "new/30.c", "cur/40.d:2,RS"};
  EXPECT_EQ(listed(listMailFolder(md, FolderKind::kMaildir, false)), top);
  std::vector<std::string> all = top;
  // Subfolders follow all the messages of the folder above them: 05.s comes after 40.d although
  // its name sorts first.
  all.insert(all.end(), {".Sub/cur/05.s:2,S", ".Sub/new/x"});
  EXPECT_EQ(listed(listMailFolder(md, FolderKind::kMaildir, true)), all);

  PathOptions o;
  o.recursive = true;
  OpenedArchive opened = openArchivePath(md, o);
  ASSERT_TRUE(opened.reader);
  EXPECT_EQ(opened.format, ArchiveFormat::kMaildir);
  const std::vector<std::string> got = readAll(*opened.reader);
  // Five messages at the top and two in .Sub; the ordinals run on from one folder to the next. The
  // empty file .Sub/new/x still counts as a message, a skipped one.
  ASSERT_EQ(got.size(), 7u);
  EXPECT_EQ(got[0], "1 cur/10.a:2,S: " + shown("1@x", 1));
  EXPECT_EQ(got[4], "5 cur/40.d:2,RS: " + shown("4@x", 4));
  EXPECT_EQ(got[5], "6 .Sub/cur/05.s:2,S: " + shown("5@x", 5));
  EXPECT_EQ(got[6], "7 .Sub/new/x: " + syntheticId("", "", "") + " | SKIP no date (message 7 in .Sub/new/x (id " +
                        syntheticId("", "", "") + "): no date)");
}

TEST(ArchiveFolderTest, LinksAndFilesThatCannotBeRead) {
  TempFolder t;
  // Lies beside mail/, not in it, so links to it lead out of the folder being read.
  t.file("secret", mail("secret@x", 1));
  t.file("mail/a.eml", mail("1@x", 1));
  t.file("mail/sub/b.eml", mail("2@x", 2));
  t.link("a.eml", "mail/c-inside.eml");
  t.link("../secret", "mail/d-outside.eml");
  t.link(t.path("secret"), "mail/e-absolute.eml");
  t.link("missing", "mail/f-dangling.eml");
  // Leads back to mail/ itself. Following it while recursing would list the same files again under
  // longer and longer paths, so neither the listing nor the recursive reading may show it.
  t.link(".", "mail/g-loop");
  // Opening a FIFO to read waits for a writer, so a reader that opened this one would hang the
  // test.
  ASSERT_EQ(::mkfifo(t.path("mail/h-fifo.eml").c_str(), 0600), 0);
  t.file("mail/i-bad.eml.gz", "\x1f\x8b\x08\x00 not gzip");
  t.file("mail/.j-hidden.eml", mail("3@x", 3));
  // The damaged gzip file carries no mark here: its contents fail only when it is read, further
  // down.
  EXPECT_EQ(listed(listMailFolder(t.path("mail"), FolderKind::kMessageFiles, false)),
            (std::vector<std::string>{"a.eml", "c-inside.eml", "d-outside.eml ! a link out of the folder",
                                      "e-absolute.eml ! a link out of the folder",
                                      "f-dangling.eml ! a link that leads nowhere (No such file or directory)",
                                      "h-fifo.eml ! not a plain file", "i-bad.eml.gz"}));
  // Detected as a folder of message files; subfolders with recursive.
  PathOptions o;
  o.recursive = true;
  OpenedArchive opened = openArchivePath(t.path("mail"), o);
  ASSERT_TRUE(opened.reader);
  EXPECT_EQ(opened.format, ArchiveFormat::kMessage);
  const std::vector<std::string> got = readAll(*opened.reader);
  // The seven entries listed above and sub/b.eml. Unreadable ones keep their place and ordinal as
  // skipped messages, and the reading goes on after them.
  ASSERT_EQ(got.size(), 8u);
  EXPECT_EQ(got[0], "1 a.eml: " + shown("1@x", 1));
  EXPECT_EQ(got[1], "2 c-inside.eml: " + shown("1@x", 1));
  EXPECT_EQ(got[2], "3 d-outside.eml:  | SKIP unreadable (message 3 in d-outside.eml: unreadable: a link out of the folder)");
  EXPECT_EQ(got[5], "6 h-fifo.eml:  | SKIP unreadable (message 6 in h-fifo.eml: unreadable: not a plain file)");
  // Cut at the start of the description, whose exact wording after "bad gzip data" is left open.
  EXPECT_EQ(got[6].substr(0, got[6].find(" (")), "7 i-bad.eml.gz:  | SKIP unreadable");
  EXPECT_NE(got[6].find("unreadable: bad gzip data"), std::string::npos) << got[6];
  EXPECT_EQ(got[7], "8 sub/b.eml: " + shown("2@x", 2));
  // A file that cannot be opened (where permissions hold: not for root).
  if (::geteuid() != 0) {
    ::chmod(t.path("mail/a.eml").c_str(), 0);
    OpenedArchive again = openArchivePath(t.path("mail"), {});
    EXPECT_EQ(readAll(*again.reader)[0],
              "1 a.eml:  | SKIP unreadable (message 1 in a.eml: unreadable: cannot open (Permission denied))");
  }
}

TEST(ArchiveFolderTest, FormatsForcedOnPaths) {
  TempFolder t;
  t.file("Maildir/cur/1", mail("1@x", 1));
  // Hidden, so no message; it is there to make new/ exist, without which the folder is no Maildir.
  t.file("Maildir/new/.keep", "");
  t.file("one.eml", mail("1@x", 1));
  const auto opened = [&](const std::string& rel, std::optional<ArchiveFormat> forced) {
    PathOptions o;
    o.forced = forced;
    OpenedArchive a = openArchivePath(t.path(rel), o);
    // Gives the format's name when there is a reader, otherwise the error without the temporary
    // root and its slash, which differ from run to run.
    return a.reader ? std::string(formatName(a.format)) : readResultText(a.result).substr(t.root().size() + 1);
  };
  EXPECT_EQ(opened("Maildir", std::nullopt), "maildir");
  EXPECT_EQ(opened("Maildir", ArchiveFormat::kMessage), "eml");  // cur and new then are subfolders
  EXPECT_EQ(opened("one.eml", std::nullopt), "eml");
  // A forced mbox accepts a file with no From line before its headers, so the name is the forced
  // one and not the detected "eml".
  EXPECT_EQ(opened("one.eml", ArchiveFormat::kMbox), "mbox");
  EXPECT_EQ(opened("Maildir/cur", ArchiveFormat::kMaildir),
            "Maildir/cur: no mail archive (no Maildir: it lacks the folders cur and new)");
  EXPECT_EQ(opened("Maildir", ArchiveFormat::kCsv), "Maildir: no mail archive (a folder, no csv file)");
  EXPECT_EQ(opened("Maildir", ArchiveFormat::kGit),
            "Maildir: no mail archive (a folder that is no git repository and holds no epochs 0.git, 1.git, ...)");
  EXPECT_EQ(opened("one.eml", ArchiveFormat::kGit), "one.eml: no mail archive (a file, no git folder)");
  EXPECT_EQ(opened("missing", std::nullopt), "missing: cannot open (No such file or directory)");
}

}  // namespace
}  // namespace palimber::archive
