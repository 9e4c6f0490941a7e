// The records report's rows are the same however the records are read:
// from the mapping in runs side by side, from a copy in memory, or block
// by block from the file; a write that fails stops them.
#include "cli/report_records.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "core/worker_pool.h"
#include "db/database.h"
#include "db/run_state.h"
#include "stats/statistics.h"
#include "tests/support/db_bytes.h"
#include "tests/support/fake_platform.h"

namespace palimber {
namespace {

using testing::FakePlatform;

class RecordRowsTest : public ::testing::Test {
 protected:
  RecordRowsTest() : state(fake.platform) {
    std::vector<UseridNumber> users;
    for (int u = 1; u <= 40; ++u) users.push_back(u * 8192 + u);
    // Several runs of rows, the last one short.
    for (int32_t n = 1; n <= 20000; ++n) {
      MessageRecord r;
      r.msgNumber = n * 3;
      r.date = static_cast<PackedDate>((1996 - 1970) * 512 + (1 + n % 12) * 32 + 1 + n % 28);
      r.hourDay = static_cast<HourDay>((n % 24) * 8 + n % 7);
      // Now and then a removed record's userid, which the list lacks.
      r.userid = n % 997 == 0 ? 0 : users[static_cast<size_t>(n) % users.size()];
      records.push_back(r);
    }
    fake.fs.put("FORUM.12", testing::encodeRecords(records));
    fake.fs.put("FORUM12.UID", testing::encodeUserids(users));
    state.databaseName = "FORUM.12";
    state.useridListName = "FORUM12.UID";
    openDatabase(state);
    initialiseStatistics(state, {.summarise = false, .inPieces = true, .useridList = true});
    std::string error;
    EXPECT_TRUE(authors.loadNames(state, &error)) << error;
    authors.join(state);
  }

  // The rows as the test makes them from the records.
  std::string wanted() const {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::string out = "message,date,hour,weekday,userid,address,name\r\n";
    for (const MessageRecord& r : records) {
      char line[96];
      std::snprintf(line, sizeof line, "%d,%04d-%02d-%02d,%d,%s,\"%d,%d\",,\r\n", r.msgNumber, 1970 + r.date / 512,
                    r.date % 512 / 32, r.date % 32, r.hourDay / 8, kDays[r.hourDay % 8], r.userid / 8192,
                    r.userid % 8192);
      out += line;
    }
    return out;
  }

  // The rows, and how many writes they took; the write numbered
  // `failing` (from 1) fails.
  std::string rows(int* writes, int failing = 0, bool* done = nullptr) {
    std::string out;
    *writes = 0;
    const bool finished = recordRows(state, authors, {}, [&](std::string_view bytes) {
      if (++*writes == failing) return false;
      out.append(bytes);
      return true;
    });
    if (done != nullptr) *done = finished;
    return out;
  }

  // The copy in memory instead of the mapping.
  void copyInMemory() {
    state.databaseMapping.reset();
    state.memoryRecords = records;
    state.databaseInMemory = true;
  }

  FakePlatform fake;
  RunState state;
  ReportAuthors authors;
  std::vector<MessageRecord> records;
};

TEST_F(RecordRowsTest, EveryWayOfReadingGivesTheRowsInDatabaseOrder) {
  ASSERT_TRUE(state.databaseMapping != nullptr);
  WorkerPool workers(3);
  state.workers = &workers;
  int writes = 0;
  const std::string want = wanted();
  EXPECT_EQ(rows(&writes), want) << "mapped, on the workers";
  copyInMemory();
  EXPECT_EQ(rows(&writes), want) << "copied, on the workers";
  state.releaseMemoryCopy();
  EXPECT_EQ(rows(&writes), want) << "from the file";
  // Blocks of some hundred kilobytes, not a write per row.
  EXPECT_LT(writes, 10);
}

TEST_F(RecordRowsTest, AFailedWriteStopsTheRows) {
  WorkerPool workers(3);
  state.workers = &workers;
  for (bool mapped : {true, false}) {
    if (!mapped) state.releaseMemoryCopy();
    int writes = 0;
    bool done = true;
    const std::string written = rows(&writes, 2, &done);
    EXPECT_FALSE(done) << mapped;
    // The header, then nothing after the failed write.
    EXPECT_EQ(writes, 2) << mapped;
    EXPECT_EQ(written, "message,date,hour,weekday,userid,address,name\r\n") << mapped;
  }
}

}  // namespace
}  // namespace palimber
