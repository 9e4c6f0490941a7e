// Standard output that fails (a full disk, a closed pipe) ends the run with
// status 1 and its message on standard error, and leaves every file as it
// was.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/program.h"
#include "db/record_format.h"
#include "tests/support/db_bytes.h"
#include "tests/support/fake_platform.h"

namespace palimber {
namespace {

using testing::FakePlatform;

// A statistics session over a small database: several reports to the
// screen, then Quit, or (withoutQuit) to the end of the input.
struct OutputRun {
  FakePlatform fake;
  int status = -1;

  explicit OutputRun(bool withoutQuit = false) {
    std::vector<MessageRecord> rs;
    for (int i = 1; i <= 40; ++i)
      rs.push_back({i, static_cast<PackedDate>(26 * 512 + 32 + 1 + i % 9),
                    static_cast<HourDay>((i % 24) * 8 + i % 7), 8192 + i % 5 + 1});
    fake.fs.put("FORUM.12", testing::encodeRecords(rs));
    fake.fs.put("FORUM12.UID", testing::encodeUserids({8193, 8194, 8195, 8196, 8197}));
    std::vector<std::string> answers = {"12", "S", "S", "M", "2", "0", "U",
                                        "6",  "0", "T", "Q", "Q"};
    if (withoutQuit) answers.pop_back();
    for (const std::string& a : answers) fake.terminal.feed(a);
  }
  OutputRun& run() {
    status = runProgram(fake.platform, {});
    return *this;
  }
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> out;
    for (const auto& [name, node] : fake.fs.files_) out[name] = node.data;
    return out;
  }
};

TEST(StandardOutputTest, FailedWriteEndsTheRunWithItsMessageOnStandardError) {
  OutputRun whole;
  const std::map<std::string, std::string> filesBefore = whole.files();
  whole.run();
  ASSERT_EQ(0, whole.status);
  EXPECT_EQ("", whole.fake.terminal.errorOutput);
  const std::string& all = whole.fake.terminal.output;
  ASSERT_GT(all.size(), 2000u);
  EXPECT_EQ(filesBefore, whole.files());

  struct Case {
    IoStatus status;
    const char* message;
  };
  const Case cases[] = {{IoStatus::kDiskFull, "palimber: Disk full (standard output)\n"},
                        {IoStatus::kIoError, "palimber: Device I/O error (standard output)\n"}};
  for (const Case& c : cases) {
    // A failure at every stretch of the session: prompts, echoes, reports.
    for (size_t n = 0; n < all.size(); n += 7) {
      SCOPED_TRACE(n);
      OutputRun broken;
      broken.fake.terminal.failAfterBytes = static_cast<int64_t>(n);
      broken.fake.terminal.failStatus = c.status;
      broken.run();
      EXPECT_EQ(1, broken.status);
      EXPECT_EQ(c.message, broken.fake.terminal.errorOutput);
      // Nothing more reached standard output, not even the message.
      EXPECT_EQ(all.substr(0, n), broken.fake.terminal.output);
      EXPECT_EQ(filesBefore, broken.files());
    }
  }
}

// The flush after Quit is the last chance to see a lost report.
TEST(StandardOutputTest, EveryFlushIsCheckedUpToTheLastAfterQuit) {
  OutputRun whole;
  whole.run();
  ASSERT_EQ(0, whole.status);
  const int flushes = whole.fake.terminal.flushes;
  ASSERT_GT(flushes, 3);
  for (int k = 1; k <= flushes; ++k) {
    SCOPED_TRACE(k);
    OutputRun broken;
    broken.fake.terminal.failAtFlush = k;
    broken.run();
    EXPECT_EQ(1, broken.status);
    EXPECT_EQ("palimber: Disk full (standard output)\n", broken.fake.terminal.errorOutput);
  }
  OutputRun last;
  last.fake.terminal.failAtFlush = flushes;
  last.run();
  EXPECT_EQ(whole.fake.terminal.output, last.fake.terminal.output);
}

// Another fatal error is shown on the console as ever; when the console
// cannot take its message either, the message goes to standard error.
TEST(StandardOutputTest, FatalMessageThatCannotBeShownGoesToStandardError) {
  OutputRun whole(true);
  whole.run();
  ASSERT_EQ(1, whole.status);
  EXPECT_EQ("", whole.fake.terminal.errorOutput);
  const std::string& all = whole.fake.terminal.output;
  const std::string tail = "\nInput past end of file\n";
  ASSERT_EQ(all.size() - tail.size(), all.rfind(tail)) << all;
  const size_t messageStart = all.size() - tail.size();
  for (size_t n = messageStart - 3; n < all.size(); ++n) {
    SCOPED_TRACE(n);
    OutputRun broken(true);
    broken.fake.terminal.failAfterBytes = static_cast<int64_t>(n);
    broken.run();
    EXPECT_EQ(1, broken.status);
    EXPECT_EQ(n < messageStart ? "palimber: Disk full (standard output)\n"
                               : "palimber: Input past end of file\n",
              broken.fake.terminal.errorOutput);
  }
  // A terminal that takes the message but cannot flush it has not shown
  // it. The last flush comes after the message was seen.
  const int flushes = whole.fake.terminal.flushes;
  for (int k = 1; k <= flushes; ++k) {
    SCOPED_TRACE(k);
    OutputRun broken(true);
    broken.fake.terminal.failAtFlush = k;
    broken.run();
    EXPECT_EQ(1, broken.status);
    EXPECT_EQ(k < flushes - 1    ? "palimber: Disk full (standard output)\n"
              : k == flushes - 1 ? "palimber: Input past end of file\n"
                                 : "",
              broken.fake.terminal.errorOutput);
  }
}

}  // namespace
}  // namespace palimber
