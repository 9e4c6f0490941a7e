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

const std::vector<Replacement> kPair = {{"data/{VESKAR}.NDB", "data/FORUM.12"},
                                        {"data/{VESKAR}.NUI", "data/FORUM12.UID"}};
const std::string kRecord = "data/{VESKAR}.CMT";

bool samePair(const std::vector<Replacement>& a, const std::vector<Replacement>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].temp != b[i].temp || a[i].target != b[i].target) return false;
  return true;
}

TEST(CommitRecordTest, RoundTripAndTornRecords) {
  const std::vector<Replacement> odd = {{"a:b\n12:", "9:x"}, {"", "END\n"}, {"{VESKAR}.NDB", "FORUM.12"}};
  for (const auto& files : {kPair, odd}) {
    const std::string bytes = encodeCommitRecord(files);
    std::vector<Replacement> back;
    ASSERT_TRUE(decodeCommitRecord(bytes, &back));
    EXPECT_TRUE(samePair(back, files));
    // A record cut short at any length, or with anything after it, is no
    // commit.
    for (size_t len = 0; len < bytes.size(); ++len)
      EXPECT_FALSE(decodeCommitRecord(bytes.substr(0, len), &back)) << "cut at " << len;
    EXPECT_FALSE(decodeCommitRecord(bytes + "x", &back));
  }
  std::vector<Replacement> back;
  EXPECT_FALSE(decodeCommitRecord(encodeCommitRecord({}), &back));
  EXPECT_FALSE(decodeCommitRecord("", &back));
}

class CommitTest : public ::testing::Test {
 protected:
  CommitTest() {
    fs.addDirectory("data");
    fs.put("data/FORUM.12", "old database");
    fs.put("data/FORUM12.UID", "old list");
    fs.put("data/{VESKAR}.NDB", "new database");
    fs.put("data/{VESKAR}.NUI", "new list");
  }
  bool isOld() const {
    return fs.get("data/FORUM.12") == "old database" && fs.get("data/FORUM12.UID") == "old list";
  }
  bool isNew() const {
    return fs.get("data/FORUM.12") == "new database" && fs.get("data/FORUM12.UID") == "new list" &&
           !fs.has("data/{VESKAR}.NDB") && !fs.has("data/{VESKAR}.NUI");
  }
  MemFileSystem fs;
};

TEST_F(CommitTest, CommitReplacesBothFilesAndRemovesItsRecord) {
  commitReplacements(fs, kRecord, kPair);
  EXPECT_TRUE(isNew());
  EXPECT_FALSE(fs.has(kRecord));
}

TEST_F(CommitTest, RecoveryFinishesACompleteRecord) {
  fs.put(kRecord, encodeCommitRecord(kPair));
  recoverCommit(fs, kRecord);
  EXPECT_TRUE(isNew());
  EXPECT_FALSE(fs.has(kRecord));
}

TEST_F(CommitTest, RecoveryFinishesAfterThePartThatWasDone) {
  fs.put(kRecord, encodeCommitRecord(kPair));
  ASSERT_TRUE(fs.replace("data/{VESKAR}.NDB", "data/FORUM.12").ok());
  recoverCommit(fs, kRecord);
  EXPECT_TRUE(isNew());
  EXPECT_FALSE(fs.has(kRecord));
}

TEST_F(CommitTest, RecoveryDropsAnIncompleteRecord) {
  const std::string full = encodeCommitRecord(kPair);
  fs.put(kRecord, full.substr(0, full.size() - 2));
  recoverCommit(fs, kRecord);
  EXPECT_TRUE(isOld());
  EXPECT_FALSE(fs.has(kRecord));
}

TEST_F(CommitTest, RecoveryWithoutARecordChangesNothing) {
  const int before = fs.operations;
  recoverCommit(fs, kRecord);
  EXPECT_TRUE(isOld());
  EXPECT_EQ(fs.operations, before);
}

// Fail each file operation of a commit in turn; whatever failed, the next
// run's recovery leaves the old pair or the new pair, never a mix.
TEST(CommitFaultTest, EveryFailureLeavesOnePairWhole) {
  for (int failAt = 1;; ++failAt) {
    MemFileSystem fs;
    fs.put("FORUM.12", "old database");
    fs.put("FORUM12.UID", "old list");
    fs.put("{VESKAR}.NDB", "new database");
    fs.put("{VESKAR}.NUI", "new list");
    const std::vector<Replacement> pair = {{"{VESKAR}.NDB", "FORUM.12"}, {"{VESKAR}.NUI", "FORUM12.UID"}};
    int count = 0;
    fs.fault = [&](FsOp, const std::string& name) {
      return ++count == failAt ? IoResult::failure(IoStatus::kIoError, name) : IoResult::success();
    };
    bool completed = true;
    try {
      commitReplacements(fs, "{VESKAR}.CMT", pair);
    } catch (const FatalError& e) {
      completed = false;
      EXPECT_EQ(e.kind, ErrorKind::kDeviceIoError);
    }
    fs.fault = nullptr;
    recoverCommit(fs, "{VESKAR}.CMT");
    const std::string db = fs.get("FORUM.12"), list = fs.get("FORUM12.UID");
    const bool old = db == "old database" && list == "old list";
    const bool now = db == "new database" && list == "new list";
    EXPECT_TRUE(old || now) << "failure at operation " << failAt << ": " << db << " / " << list;
    EXPECT_FALSE(fs.has("{VESKAR}.CMT")) << "failure at operation " << failAt;
    if (completed) {
      EXPECT_TRUE(now);
      EXPECT_GT(failAt, 3);
      break;
    }
  }
}

}  // namespace
}  // namespace palimber
