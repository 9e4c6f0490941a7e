#include "db/dump.h"

#include <gtest/gtest.h>

#include <string>

#include "app/program.h"
#include "console/print.h"
#include "console/string_channel.h"
#include "core/packed_date.h"
#include "core/text.h"
#include "core/userid.h"
#include "db/record_format.h"
#include "tests/support/db_bytes.h"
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

// A database larger than one block of lines: every record is there once, in
// file order, as the template prints it, the lines meeting at the blocks'
// seams as anywhere else, and a partial record at the end is not dumped.
TEST(DumpTest, EveryRecordInFileOrderAcrossBlocks) {
  const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  FakePlatform f;
  std::vector<MessageRecord> records;
  StringChannel want(0, "\r\n");
  print(want, {"Dump of file FORUM.12", "\r\n"});
  print(want, {" Message     Date     Hour  Day    From", "\r\n"});
  for (int32_t i = 0; i < 140000; ++i) {
    const MessageRecord r{i * 7 - 5, static_cast<PackedDate>(13345 + i % 900),
                          static_cast<HourDay>(i % 256), (i % 3000) * 8192 + i % 7};
    records.push_back(r);
    const int weekday = weekdayOfHourDay(r.hourDay);
    printUsing(want, "########  &   &   &  &",
               {r.msgNumber, dateText(r.date), twoDigitText(hourOf(r.hourDay)),
                weekday < 7 ? kDays[weekday] : "???", useridText(r.userid)});
  }
  const std::string db = testing::encodeRecords(records);
  f.fs.put("FORUM.12", db + db.substr(0, 5));
  for (const char* line : {"12", "D", "Q"}) f.terminal.feed(line);
  ASSERT_EQ(runProgram(f.platform, {}), 0) << f.terminal.output;
  EXPECT_TRUE(f.fs.get("DUMP.12") == want.text());
}

}  // namespace
}  // namespace palimber
