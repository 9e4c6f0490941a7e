// The pack after Remove and the Merge action, stopped at every file
// operation in turn: as a kill would leave the files (everything written
// so far kept), and as the failed run itself leaves them. The next run must
// find every database whole-old or whole-new with its own userid list, and
// the action run again must succeed despite any leftovers.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/program.h"
#include "db/record_format.h"
#include "tests/support/db_bytes.h"
#include "tests/support/fake_platform.h"

namespace palimber {
namespace {

using testing::FakePlatform;
using testing::MemFileSystem;
using Files = std::map<std::string, MemFileSystem::Node>;

struct Rec {
  int32_t msg;
  UseridNumber user;
};

std::string records(const std::vector<Rec>& rs) {
  std::string out;
  for (const Rec& r : rs) {
    MessageRecord m;
    m.msgNumber = r.msg;
    m.date = static_cast<PackedDate>(13345 + r.msg);  // 1996/01/01 on
    m.hourDay = 8;
    m.userid = r.user;
    uint8_t b[kRecordSize];
    encodeRecord(m, b);
    out.append(reinterpret_cast<char*>(b), kRecordSize);
  }
  return out;
}

std::string uidList(const std::vector<UseridNumber>& us) { return testing::encodeUserids(us); }

std::optional<std::string> content(const MemFileSystem& fs, const std::string& name) {
  if (!fs.has(name)) return std::nullopt;
  return fs.get(name);
}

struct Scenario {
  const char* name;
  std::map<std::string, std::string> start;
  std::vector<std::string> answers;  // from the section number to Q
  std::vector<std::string> again;    // the same action, in the next run
  std::function<bool(const MemFileSystem&)> wholeOld;
  std::function<bool(const MemFileSystem&)> wholeNew;
  // The next run opens the database the action rebuilt, which finishes or
  // drops what the stopped rebuild left beside it.
  std::vector<std::string> nextArgs = {};
  std::vector<std::string> next = {"12", "Q"};
};

int runOn(FakePlatform& f, const std::vector<std::string>& answers,
          const std::vector<std::string>& args = {}) {
  for (const std::string& a : answers) f.terminal.feed(a);
  return runProgram(f.platform, args);
}

void sweep(const Scenario& s) {
  for (int stopAt = 1;; ++stopAt) {
    FakePlatform f;
    for (const auto& [name, data] : s.start) f.fs.put(name, data);
    std::optional<Files> atKill;
    int ops = 0;
    f.fs.fault = [&](testing::FsOp, const std::string&) {
      if (++ops != stopAt) return IoResult::success();
      atKill = f.fs.files_;
      return IoResult::failure(IoStatus::kIoError, "stopped");
    };
    const int status = runOn(f, s.answers);
    f.fs.fault = nullptr;
    if (!atKill) {
      EXPECT_EQ(status, 0) << s.name << "\n" << f.terminal.output;
      EXPECT_TRUE(s.wholeNew(f.fs)) << s.name << ": the uninterrupted run";
      return;
    }
    const std::pair<const char*, Files> stops[] = {{"killed", *atKill}, {"failed", f.fs.files_}};
    for (const auto& [how, files] : stops) {
      const std::string where =
          std::string(s.name) + ", " + how + " at operation " + std::to_string(stopAt);
      FakePlatform next;
      next.fs.files_ = files;
      EXPECT_EQ(runOn(next, s.next, s.nextArgs), 0) << where << "\n" << next.terminal.output;
      EXPECT_TRUE(s.wholeOld(next.fs) || s.wholeNew(next.fs)) << where;
      FakePlatform again;
      again.fs.files_ = next.fs.files_;
      EXPECT_EQ(runOn(again, s.again), 0) << where << "\n" << again.terminal.output;
      EXPECT_TRUE(s.wholeNew(again.fs)) << where << ": the action run again";
    }
  }
}

const std::string kOldDb = records({{1, 1}, {2, 2}, {3, 3}, {4, 1}});
const std::string kOldUid = uidList({1, 2, 3});

TEST(RebuildKillTest, PackAfterRemove) {
  sweep({"pack",
         {{"FORUM.12", kOldDb}, {"FORUM12.UID", kOldUid}},
         {"12", "R", "M2", "M3", "Y", "N", "Q"},
         // Records marked before the stop count 0 now and are not packed;
         // the next merge drops them.
         {"12", "R", "M2", "M3", "Y", "N", "M", "Y", "", "Q"},
         [](const MemFileSystem& fs) {
           // Marks written before the pack may stand; nothing else changes.
           const std::optional<std::string> db = content(fs, "FORUM.12");
           if (content(fs, "FORUM12.UID") != kOldUid || !db) return false;
           for (const auto& marks : {std::vector<Rec>{{1, 1}, {2, 2}, {3, 3}, {4, 1}},
                                     std::vector<Rec>{{1, 1}, {2, 0}, {3, 3}, {4, 1}},
                                     std::vector<Rec>{{1, 1}, {2, 0}, {3, 0}, {4, 1}}})
             if (*db == records(marks)) return true;
           return false;
         },
         [](const MemFileSystem& fs) {
           return content(fs, "FORUM.12") == records({{1, 1}, {4, 1}}) &&
                  content(fs, "FORUM12.UID") == uidList({1});
         }});
}

TEST(RebuildKillTest, MergeIntoTheCurrentDatabase) {
  const std::string a = records({{2, 9}, {5, 5}});
  sweep({"merge Y",
         {{"FORUM.12", kOldDb}, {"FORUM12.UID", kOldUid}, {"A.12", a}},
         {"12", "M", "Y", "A.12", "", "Q"},
         {"12", "M", "Y", "A.12", "", "Q"},
         [a](const MemFileSystem& fs) {
           return content(fs, "FORUM.12") == kOldDb && content(fs, "FORUM12.UID") == kOldUid &&
                  content(fs, "A.12") == a;
         },
         [a](const MemFileSystem& fs) {
           return content(fs, "FORUM.12") == records({{1, 1}, {2, 2}, {3, 3}, {4, 1}, {5, 5}}) &&
                  content(fs, "FORUM12.UID") == uidList({1, 2, 3, 5}) &&
                  content(fs, "A.12") == a;
         }});
}

TEST(RebuildKillTest, MergeIntoANewDatabase) {
  const std::string a = records({{2, 9}, {5, 5}});
  auto inputsKept = [a](const MemFileSystem& fs) {
    return content(fs, "FORUM.12") == kOldDb && content(fs, "FORUM12.UID") == kOldUid &&
           content(fs, "A.12") == a;
  };
  sweep({"merge N",
         {{"FORUM.12", kOldDb}, {"FORUM12.UID", kOldUid}, {"A.12", a}},
         {"12", "M", "N", "NEW.12", "Y", "A.12", "FORUM.12", "", "Q"},
         {"12", "M", "N", "NEW.12", "Y", "A.12", "FORUM.12", "", "Q"},
         [inputsKept](const MemFileSystem& fs) {
           return inputsKept(fs) && !fs.has("NEW.12") && !fs.has("NEW12.UID");
         },
         [inputsKept](const MemFileSystem& fs) {
           return inputsKept(fs) &&
                  content(fs, "NEW.12") == records({{1, 1}, {2, 9}, {3, 3}, {4, 1}, {5, 5}}) &&
                  content(fs, "NEW12.UID") == uidList({1, 3, 5, 9});
         },
         // Opens NEW.12; when it is not there, the empty file made for it
         // goes and FORUM.12 is opened instead.
         {"NEW.12"},
         {"Y", "FORUM.12", "Y", "Q"}});
}

}  // namespace
}  // namespace palimber
