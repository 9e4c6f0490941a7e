#include "db/commit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/fatal_error.h"
#include "tests/support/mem_file_system.h"

namespace palimber {
namespace {

using testing::FsOp;
using testing::MemFileSystem;

// Maps each role to the full path it may replace. The lines of a record carry bare file names
// instead, and recovery checks them against these targets.
const CommitTargets kTargets = {{"DB", "data/FORUM.12"}, {"UID", "data/FORUM12.UID"}};
// The record lies in the database's folder under a name made from the database's own, so recovery
// can find it from that path alone.
const std::string kRecord = "data/{VESKAR}.FORUM.12.CMT";
const std::vector<CommitLine> kLines = {{"DB", "FORUM.12", "{VESKAR}.AAAAAAAA.NDB"},
                                        {"UID", "FORUM12.UID", "{VESKAR}.BBBBBBBB.NUI"}};

TEST(CommitRecordTest, RoundTripAndTornRecords) {
  for (bool committed : {false, true}) {
    const std::string bytes = encodeCommitRecord(kLines, committed);
    std::vector<CommitLine> back;
    bool c = !committed;
    ASSERT_TRUE(decodeCommitRecord(bytes, &back, &c));
    EXPECT_EQ(c, committed);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].temp, "{VESKAR}.BBBBBBBB.NUI");
    // A record cut short anywhere is an unfinished one, never a commit.
    for (size_t len = 17; len < bytes.size(); ++len) {
      if (decodeCommitRecord(bytes.substr(0, len), &back, &c)) {
        EXPECT_FALSE(c) << "cut at " << len;
      }
    }
  }
  std::vector<CommitLine> back;
  bool c = false;
  // An empty or torn header: the rebuild died before naming anything.
  EXPECT_TRUE(decodeCommitRecord("", &back, &c));
  EXPECT_TRUE(decodeCommitRecord("PALIMBER COM", &back, &c));
  EXPECT_TRUE(back.empty());
  EXPECT_FALSE(c);
  EXPECT_FALSE(decodeCommitRecord("PALIMBER COMMIT 1\n", &back, &c));
  EXPECT_FALSE(decodeCommitRecord(encodeCommitRecord(kLines, true) + "x", &back, &c));
  EXPECT_FALSE(decodeCommitRecord(encodeCommitRecord({}, true), &back, &c));
  // A file the set drops has no temporary name.
  const std::vector<CommitLine> dropping = {kLines[0], {"IDS", "FORUM12.IDS", "", true}};
  ASSERT_TRUE(decodeCommitRecord(encodeCommitRecord(dropping, true), &back, &c));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_TRUE(back[1].remove);
  EXPECT_EQ(back[1].target, "FORUM12.IDS");
  EXPECT_TRUE(c);
  EXPECT_FALSE(decodeCommitRecord("PALIMBER COMMIT 2\nDEL 3:IDS 11:FORUM12.IDS 3:xyz\n", &back, &c));
}

class CommitTest : public ::testing::Test {
 protected:
  CommitTest() {
    fs.addDirectory("data");
    fs.put("data/FORUM.12", "old database");
    fs.put("data/FORUM12.UID", "old list");
  }
  void putNewFiles() {
    fs.put("data/{VESKAR}.AAAAAAAA.NDB", "new database");
    fs.put("data/{VESKAR}.BBBBBBBB.NUI", "new list");
  }
  // Both files must match, so a mix of old and new is neither isOld() nor isNew().
  bool isOld() const {
    return fs.get("data/FORUM.12") == "old database" && fs.get("data/FORUM12.UID") == "old list";
  }
  bool isNew() const {
    return fs.get("data/FORUM.12") == "new database" && fs.get("data/FORUM12.UID") == "new list";
  }
  void recover() {
    recoverCommit(fs, "data/FORUM.12", kTargets,
                  [this](const std::string& w) { warnings += w + "\n"; });
  }
  // Only the database pair, the record if named, and nothing else.
  bool onlyThePair() const { return fs.names().size() == 2; }
  MemFileSystem fs;
  std::string warnings;
};

TEST_F(CommitTest, CommitReplacesBothFilesAndRemovesItsRecord) {
  {
    RebuildCommit commit(fs, "data/FORUM.12");
    std::unique_ptr<File> db, list;
    commit.createFile("DB", "data/FORUM.12", &db);
    commit.createFile("UID", "data/FORUM12.UID", &list);
    ASSERT_TRUE(db->writeAt(0, "new database", 12).ok());
    ASSERT_TRUE(list->writeAt(0, "new list", 8).ok());
    db->close();
    list->close();
    // The new files are written and closed before this call puts them in place of the old ones.
    commit.commit();
  }
  EXPECT_TRUE(isNew());
  EXPECT_TRUE(onlyThePair()) << ::testing::PrintToString(fs.names());
}

TEST_F(CommitTest, AnUnfinishedRebuildLeavesNothingBehind) {
  {
    RebuildCommit commit(fs, "data/FORUM.12");
    // Declared after commit and so destroyed before it: the file is closed by the time the
    // unfinished rebuild removes it.
    std::unique_ptr<File> db;
    commit.createFile("DB", "data/FORUM.12", &db);
    EXPECT_EQ(fs.names().size(), 4u);  // the pair, the record, the new file
  }
  EXPECT_TRUE(isOld());
  EXPECT_TRUE(onlyThePair());
}

TEST_F(CommitTest, RecoveryFinishesACompleteRecord) {
  // Both new files and a committed record are there, as after a stop just before the first
  // replacement.
  putNewFiles();
  fs.put(kRecord, encodeCommitRecord(kLines, true));
  recover();
  EXPECT_TRUE(isNew());
  EXPECT_TRUE(onlyThePair());
  EXPECT_EQ(warnings, "");
}

TEST_F(CommitTest, RecoveryFinishesAfterThePartThatWasDone) {
  putNewFiles();
  fs.put(kRecord, encodeCommitRecord(kLines, true));
  // The first replacement is already done, so its source is gone. Recovery has to take that as
  // finished and go on with the second file.
  ASSERT_TRUE(fs.replace("data/{VESKAR}.AAAAAAAA.NDB", "data/FORUM.12").ok());
  recover();
  EXPECT_TRUE(isNew());
  EXPECT_TRUE(onlyThePair());
}

TEST_F(CommitTest, RecoveryRemovesTheNewFilesOfAnUnfinishedRecord) {
  putNewFiles();
  const std::string full = encodeCommitRecord(kLines, false);
  // Only the first line is still whole, so only its new file may be removed.
  fs.put(kRecord, full.substr(0, full.size() - 3));  // the second line torn
  fs.put("data/{VESKAR}.BBBBBBBB.NUI", "made by somebody else");
  recover();
  EXPECT_TRUE(isOld());
  // The torn line's file was never made by the rebuild: it stays.
  EXPECT_TRUE(fs.has("data/{VESKAR}.BBBBBBBB.NUI"));
  EXPECT_FALSE(fs.has("data/{VESKAR}.AAAAAAAA.NDB"));
  EXPECT_FALSE(fs.has(kRecord));
}

TEST_F(CommitTest, RecordsThatFailTheChecksAreLeftAndReported) {
  // Each record is marked committed and the new files exist, so nothing but the checks on the
  // names can stop recovery from applying it.
  const struct {
    const char* what;
    std::vector<CommitLine> lines;
  } cases[] = {
      {"another target", {{"DB", "OTHER.12", "{VESKAR}.AAAAAAAA.NDB"}}},
      {"a folder in the target", {{"DB", "../FORUM.12", "{VESKAR}.AAAAAAAA.NDB"}}},
      {"a source not of ours", {{"DB", "FORUM.12", "MINE.12"}}},
      {"a source in another folder", {{"DB", "FORUM.12", "../{VESKAR}.AAAAAAAA.NDB"}}},
      {"an unknown role", {{"PASSWD", "FORUM.12", "{VESKAR}.AAAAAAAA.NDB"}}},
  };
  for (const auto& c : cases) {
    MemFileSystem fresh;
    // Starts each case with an empty file system, so that no file or record of the case before is
    // left.
    fs = fresh;
    fs.put("data/FORUM.12", "old database");
    fs.put("data/FORUM12.UID", "old list");
    fs.put("data/MINE.12", "somebody's");
    putNewFiles();
    fs.put(kRecord, encodeCommitRecord(c.lines, true));
    warnings.clear();
    recover();
    EXPECT_TRUE(isOld()) << c.what;
    EXPECT_TRUE(fs.has(kRecord)) << c.what;
    EXPECT_TRUE(fs.has("data/MINE.12")) << c.what;
    EXPECT_NE(warnings.find("not applied"), std::string::npos) << c.what;
  }
}

TEST_F(CommitTest, HalfOfACommittedPairIsNeverApplied) {
  // The first file is there and the second gone: no rename of ours leaves
  // that, so the record is not applied.
  putNewFiles();
  // Files are replaced in the record's order, so a stop can leave both sources, only the second,
  // or none. The first without the second fits none of these.
  fs.remove("data/{VESKAR}.BBBBBBBB.NUI");
  fs.put(kRecord, encodeCommitRecord(kLines, true));
  recover();
  EXPECT_TRUE(isOld());
  EXPECT_TRUE(fs.has(kRecord));
  EXPECT_NE(warnings.find("not whole"), std::string::npos);
}

// A set that no longer has one of its files: the file goes with the commit,
// after every new file is in place, and only then.
TEST_F(CommitTest, FilesTheNewSetDropsGoWithTheCommit) {
  const CommitTargets targets = {{"DB", "data/FORUM.12"}, {"UID", "data/FORUM12.UID"},
                                 {"NAMES", "data/FORUM12.NAM"}};
  const std::vector<CommitLine> lines = {kLines[0], kLines[1], {"NAMES", "FORUM12.NAM", "", true}};
  auto recoverSet = [&] {
    recoverCommit(fs, "data/FORUM.12", targets, [this](const std::string& w) { warnings += w + "\n"; });
  };
  // Unfinished: the old set, names file and all.
  fs.put("data/FORUM12.NAM", "old names");
  putNewFiles();
  fs.put(kRecord, encodeCommitRecord(lines, false));
  recoverSet();
  EXPECT_TRUE(isOld());
  EXPECT_TRUE(fs.has("data/FORUM12.NAM"));
  // Committed, killed after the first rename: finished, names file gone.
  putNewFiles();
  fs.put(kRecord, encodeCommitRecord(lines, true));
  ASSERT_TRUE(fs.replace("data/{VESKAR}.AAAAAAAA.NDB", "data/FORUM.12").ok());
  recoverSet();
  EXPECT_TRUE(isNew());
  EXPECT_FALSE(fs.has("data/FORUM12.NAM"));
  EXPECT_TRUE(onlyThePair()) << ::testing::PrintToString(fs.names());
  EXPECT_EQ(warnings, "");
  // Committed, killed after every rename and removal but the record's.
  fs.put(kRecord, encodeCommitRecord(lines, true));
  recoverSet();
  EXPECT_TRUE(isNew());
  EXPECT_TRUE(onlyThePair());
  // The whole commit in one run.
  fs.put("data/FORUM12.NAM", "old names");
  {
    RebuildCommit commit(fs, "data/FORUM.12");
    std::unique_ptr<File> db;
    commit.createFile("DB", "data/FORUM.12", &db);
    ASSERT_TRUE(db->writeAt(0, "newer", 5).ok());
    db->close();
    commit.removeFile("NAMES", "data/FORUM12.NAM");
    commit.commit();
  }
  EXPECT_EQ(fs.get("data/FORUM.12"), "newer");
  EXPECT_FALSE(fs.has("data/FORUM12.NAM"));
  EXPECT_TRUE(onlyThePair());
}

// A reader that may not finish another run's commit reads one whole set:
// the old one for an unfinished record, the committed one otherwise, each
// file where it lies at that moment.
TEST_F(CommitTest, AReaderFindsTheLastCommittedSet) {
  const CommitTargets targets = {{"DB", "data/FORUM.12"}, {"UID", "data/FORUM12.UID"},
                                 {"NAMES", "data/FORUM12.NAM"}};
  const std::vector<CommitLine> lines = {kLines[0], kLines[1], {"NAMES", "FORUM12.NAM", "", true}};
  fs.put("data/FORUM12.NAM", "old names");
  putNewFiles();
  CommitTargets read;
  std::string why;
  fs.put(kRecord, encodeCommitRecord(lines, false));
  ASSERT_TRUE(committedSet(fs, "data/FORUM.12", targets, &read, &why));
  EXPECT_EQ(read, targets);

  fs.put(kRecord, encodeCommitRecord(lines, true));
  ASSERT_TRUE(fs.replace("data/{VESKAR}.AAAAAAAA.NDB", "data/FORUM.12").ok());
  const std::vector<std::string> before = fs.names();
  ASSERT_TRUE(committedSet(fs, "data/FORUM.12", targets, &read, &why));
  EXPECT_EQ(read, (CommitTargets{{"DB", "data/FORUM.12"},
                                 {"UID", "data/{VESKAR}.BBBBBBBB.NUI"},
                                 {"NAMES", ""}}));
  EXPECT_EQ(fs.names(), before);
  EXPECT_EQ(fs.get("data/FORUM12.NAM"), "old names");

  fs.put(kRecord, "PALIMBER COMMIT 2\nNEW 2:DB 8:OTHER.12 21:{VESKAR}.AAAAAAAA.NDB\nCOMMIT\n");
  EXPECT_FALSE(committedSet(fs, "data/FORUM.12", targets, &read, &why));
  EXPECT_NE(why.find("OTHER.12"), std::string::npos) << why;
}

TEST_F(CommitTest, RecoveryWithoutARecordChangesNothing) {
  const int before = fs.operations;
  recover();
  EXPECT_TRUE(isOld());
  // Looking for a record that is not there must not add to the count of file operations.
  EXPECT_EQ(fs.operations, before);
}

// Fail each file operation of a rebuild in turn; whatever failed, the next
// run's recovery leaves the old pair or the new pair, never a mix, and no
// file of the rebuild behind.
TEST(CommitFaultTest, EveryFailureLeavesOnePairWhole) {
  // Each round starts afresh and fails one operation later than the last, until a rebuild gets
  // through without an error.
  for (int failAt = 1;; ++failAt) {
    MemFileSystem fs;
    fs.put("FORUM.12", "old database");
    fs.put("FORUM12.UID", "old list");
    int count = 0;
    fs.fault = [&](FsOp, const std::string& name) {
      // Just one operation fails; later ones succeed again, so the clean-up after the error can do
      // its work.
      return ++count == failAt ? IoResult::failure(IoStatus::kIoError, name) : IoResult::success();
    };
    bool completed = true;
    try {
      // Lives inside the try, so its destructor has run before the catch block is entered and
      // before recovery starts.
      RebuildCommit commit(fs, "FORUM.12");
      std::unique_ptr<File> db, list;
      commit.createFile("DB", "FORUM.12", &db);
      commit.createFile("UID", "FORUM12.UID", &list);
      // check() turns a failed result into the FatalError caught below; without it the failure
      // would pass unnoticed.
      check(db->writeAt(0, "new database", 12));
      check(list->writeAt(0, "new list", 8));
      check(db->sync());
      check(list->sync());
      check(db->close());
      check(list->close());
      commit.commit();
    } catch (const FatalError& e) {
      completed = false;
      EXPECT_EQ(e.kind, ErrorKind::kDeviceIoError);
    }
    // Recovery runs without faults, as on the next start of the program, and a warning from it
    // fails the test.
    fs.fault = nullptr;
    recoverCommit(fs, "FORUM.12", {{"DB", "FORUM.12"}, {"UID", "FORUM12.UID"}},
                  [](const std::string& w) { ADD_FAILURE() << w; });
    const std::string db = fs.get("FORUM.12"), list = fs.get("FORUM12.UID");
    const bool old = db == "old database" && list == "old list";
    const bool now = db == "new database" && list == "new list";
    EXPECT_TRUE(old || now) << "failure at operation " << failAt << ": " << db << " / " << list;
    EXPECT_EQ(fs.names().size(), 2u) << "failure at operation " << failAt << ": "
                                     << ::testing::PrintToString(fs.names());
    if (completed) {
      EXPECT_TRUE(now);
      // Had the fault function never been called, the first round would complete and the test
      // would prove nothing.
      EXPECT_GT(failAt, 3);
      break;
    }
  }
}

}  // namespace
}  // namespace palimber
