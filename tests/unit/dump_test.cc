#include "db/dump.h"

#include <gtest/gtest.h>

#include <string>

#include "app/program.h"
#include "tests/support/fake_platform.h"

namespace palimber {
namespace {

using testing::FakePlatform;
using testing::FsOp;

// A dump file that cannot be created or written ends the run with the
// error's message; the database is untouched.
TEST(DumpTest, DumpFileFailuresEndTheRun) {
  struct Case {
    FsOp op;
    IoStatus status;
    const char* message;
  };
  const Case cases[] = {
      {FsOp::kOpen, IoStatus::kPermission, "Permission denied (DUMP.12)"},
      {FsOp::kWrite, IoStatus::kDiskFull, "Disk full (DUMP.12)"},
  };
  for (const Case& c : cases) {
    FakePlatform f;
    const std::string db(33, '\x01');
    f.fs.put("FORUM.12", db);
    f.fs.fault = [&c](FsOp op, const std::string& name) {
      if (op == c.op && name == "DUMP.12") return IoResult::failure(c.status, name);
      return IoResult::success();
    };
    for (const char* line : {"12", "D"}) f.terminal.feed(line);
    EXPECT_EQ(runProgram(f.platform, {}), 1) << c.message;
    const std::string tail = std::string("Database FORUM.12 will be dumped to DUMP.12\n\n") +
                             c.message + "\n";
    ASSERT_GE(f.terminal.output.size(), tail.size());
    EXPECT_EQ(f.terminal.output.substr(f.terminal.output.size() - tail.size()), tail)
        << f.terminal.output;
    EXPECT_EQ(f.fs.get("FORUM.12"), db) << c.message;
  }
}

}  // namespace
}  // namespace palimber
