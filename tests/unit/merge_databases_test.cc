#include "db/merge_databases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/program.h"
#include "tests/support/fake_platform.h"

namespace palimber {
namespace {

using testing::FakePlatform;

// A named file that cannot be read ends the run with its message before
// anything is replaced, and leaves no temporary file.
TEST(MergeDatabasesTest, UnreadableInputEndsTheRunAndKeepsTheDatabase) {
  FakePlatform f;
  const std::string db(22, '\x01'), uid("\x01\x01\x01\x01", 4), a(11, '\x02');
  f.fs.put("FORUM.12", db);
  f.fs.put("FORUM12.UID", uid);
  f.fs.put("A.12", a);
  f.fs.put("SECRET.12", std::string(11, '\x03'));
  f.fs.fault = [](testing::FsOp op, const std::string& name) {
    if (op == testing::FsOp::kOpen && name == "SECRET.12")
      return IoResult::failure(IoStatus::kPermission, name);
    return IoResult::success();
  };
  for (const char* line : {"12", "M", "Y", "A.12", "SECRET.12", ""}) f.terminal.feed(line);
  EXPECT_EQ(runProgram(f.platform, {}), 1);
  // The failure comes right after the name that caused it.
  const std::string tail = "Enter file name to merge: SECRET.12\n\nPermission denied (SECRET.12)\n";
  ASSERT_GE(f.terminal.output.size(), tail.size());
  EXPECT_EQ(f.terminal.output.substr(f.terminal.output.size() - tail.size()), tail)
      << f.terminal.output;
  EXPECT_EQ(f.fs.get("FORUM.12"), db);
  EXPECT_EQ(f.fs.get("FORUM12.UID"), uid);
  EXPECT_EQ(f.fs.get("A.12"), a);
  EXPECT_EQ(f.fs.names(), (std::vector<std::string>{"A.12", "FORUM.12", "FORUM12.UID", "SECRET.12"}));
}

}  // namespace
}  // namespace palimber
