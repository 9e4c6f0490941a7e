#include "db/file_names.h"

#include <gtest/gtest.h>

#include <string>

namespace palimber {
namespace {

// A name as typed, what the program opens, and the userid list beside it
// when the extension is confirmed as the section.
struct NameCase {
  std::string typed;
  const char* database;
  const char* section;
  const char* useridList;
};

TEST(FileNamesTest, DatabaseAndUseridListNames) {
  const NameCase cases[] = {
      {"forum.12", "FORUM.12", "12", "FORUM12.UID"},
      {"MYFORUM.12", "MYFORUM.12", "12", "MYFORU12.UID"},
      {"AB.12", "AB.12", "12", "AB12.UID"},
      {"FORUM.", "FORUM.", "", "FORUM.UID"},
      {"FORUM.TXT", "FORUM.TXT", "TXT", "FORUMTXT.UID"},
      {"forum.  7", "FORUM.  7", "7", "FORUM7.UID"},
      {"a.b.c", "A.B.C", "B.C", "AB.C.UID"},
      {".12", ".12", "12", "12.UID"},
      {"data/myforum.12", "data/MYFORUM.12", "12", "data/MYFORU12.UID"},
      {"./FORUM.12", "./FORUM.12", "12", "./FORUM12.UID"},
      {"../Old.Dir/sub/verylongname.5", "../Old.Dir/sub/VERYLONGNAME.5", "5",
       "../Old.Dir/sub/VERYLO5.UID"},
      {"/tmp/x.1", "/tmp/X.1", "1", "/tmp/X1.UID"},
      {"\xe9t\xe9.3", "\xe9T\xe9.3", "3", "\xe9T\xe9" "3.UID"},
  };
  for (const NameCase& c : cases) {
    const std::string db = upperCaseFileName(c.typed);
    EXPECT_EQ(db, c.database) << c.typed;
    EXPECT_TRUE(isUsableDatabaseName(db)) << c.typed;
    EXPECT_EQ(extensionText(db), c.section) << c.typed;
    EXPECT_EQ(useridListNameFor(db, extensionText(db)), c.useridList) << c.typed;
  }
  // A section typed at the prompt instead: the base stays, the digits change.
  EXPECT_EQ(useridListNameFor("FORUM.12", "7"), "FORUM7.UID");
  EXPECT_EQ(useridListNameFor("data/MYFORUM.12", "-3"), "data/MYFORU-3.UID");
}

TEST(FileNamesTest, NamesWithoutADotInTheFilePartAreRefused) {
  const std::string refused[] = {"", "FORUM", "data.d/forum", "data/", "./",
                                 std::string("A\0.12", 5), std::string("FORUM.1\0", 8)};
  for (const std::string& n : refused) EXPECT_FALSE(isUsableDatabaseName(n)) << n;
}

TEST(FileNamesTest, WorkAndTemporaryNames) {
  EXPECT_EQ(workFileName(1), "{VESKAR}.1");
  EXPECT_EQ(workFileName(12), "{VESKAR}.12");
  EXPECT_EQ(workFileName(3, "0A1B2C3D"), "{VESKAR}.3.0A1B2C3D");
  // A rebuild's new files lie beside the file each replaces, so that the
  // final renames stay within one folder; lock and record are per database.
  EXPECT_EQ(newFileName("data/FORUM.12", "0A1B2C3D", "DB"), "data/{VESKAR}.0A1B2C3D.NDB");
  EXPECT_EQ(newFileName("x/FORUM12.UID", "0A1B2C3D", "UID"), "x/{VESKAR}.0A1B2C3D.NUI");
  EXPECT_EQ(commitRecordName("data/FORUM.12"), "data/{VESKAR}.FORUM.12.CMT");
  EXPECT_EQ(lockFileName("FORUM.13"), "{VESKAR}.FORUM.13.LCK");
  EXPECT_TRUE(isJournalName(journalName("0A1B2C3D")));
  for (const char* n : {"{VESKAR}.J0A1B2C3", "{VESKAR}.J0a1b2c3d", "{VESKAR}.1", "J0A1B2C3D"})
    EXPECT_FALSE(isJournalName(n)) << n;
  EXPECT_TRUE(isProgramFileName("{VESKAR}.1"));
  for (const char* n : {"{VESKAR}.", "FORUM.12", "../{VESKAR}.1", "a/{VESKAR}.NDB"})
    EXPECT_FALSE(isProgramFileName(n)) << n;
}

}  // namespace
}  // namespace palimber
