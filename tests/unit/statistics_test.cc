#include "stats/statistics.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/program.h"
#include "db/run_state.h"
#include "core/posix_platform.h"
#include "db/record_format.h"
#include "db/merge_engine.h"
#include "stats/bucket_list.h"
#include "stats/userid_positions.h"
#include "tests/support/db_bytes.h"
#include "tests/support/fake_platform.h"

namespace palimber {
namespace {

using testing::FakePlatform;

constexpr const char* kNoMemory = "Insufficient memory available for requested operation.";

PackedDate packed(int year, int month, int day) {
  return static_cast<PackedDate>((year - 1970) * 512 + month * 32 + day);
}

using testing::encodeRecords;
using testing::encodeUserids;

// Free memory as a list of answers, one per query, then a fixed amount.
class ScriptedMemory : public MemoryProbe {
 public:
  ScriptedMemory(std::vector<int64_t> answers, int64_t after)
      : answers_(answers.begin(), answers.end()), after_(after) {}
  int64_t freeBytes() override {
    ++queries;
    if (answers_.empty()) return after_;
    const int64_t v = answers_.front();
    answers_.pop_front();
    return v;
  }
  int queries = 0;

 private:
  std::deque<int64_t> answers_;
  int64_t after_;
};

// The whole program on an in-memory database FORUM.12 and its list.
struct StatsRun {
  FakePlatform fake;
  std::string console;

  StatsRun(const std::string& db, const std::string& uids) {
    fake.fs.put("FORUM.12", db);
    fake.fs.put("FORUM12.UID", uids);
  }
  int run(const std::vector<std::string>& answers, MemoryProbe* memory = nullptr) {
    for (const std::string& a : answers) fake.terminal.feed(a);
    Platform p{fake.fs, fake.terminal, fake.printer, memory ? *memory : fake.memory, fake.random};
    const int status = runProgram(p, {});
    console = fake.terminal.output;
    return status;
  }
  std::string report() const { return fake.fs.has("STATS.12") ? fake.fs.get("STATS.12") : ""; }
};

// A small database with what real ones hold and damaged ones add: dates
// that return, several weeks, months and years, every hour and weekday
// code including 24 to 31 and 7, userids missing from the list, and a
// partial record at the end.
struct MixedDatabase {
  std::vector<MessageRecord> records;
  std::vector<UseridNumber> userids;
  std::string bytes;

  explicit MixedDatabase(int count = 20000) {
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 8) % n;
    };
    for (int u = 1; u <= 30; ++u) userids.push_back(u * 8192 + u);
    int day = 0;
    // More records than one read of the file takes.
    for (int i = 0; i < count; ++i) {
      MessageRecord r;
      r.msgNumber = 1000 + i * 3;
      if (next(200) == 0) day += static_cast<int>(next(12));
      // Now and then a date from before, as unsorted files have.
      const int d = next(40) == 0 ? day - 3 : day;
      const int month = 10 + std::max(d, 0) / 28;  // from November 1995
      r.date = packed(1995 + month / 12, month % 12 + 1, 1 + std::max(d, 0) % 28);
      r.hourDay = static_cast<HourDay>(next(40) == 0 ? next(256) : next(24) * 8 + next(7));
      r.userid = next(25) == 0 ? 99 * 8192 + static_cast<int>(next(3)) : userids[next(30)];
      records.push_back(r);
    }
    // On a large one, the first records of a userid dated 0, as damaged
    // ones are.
    if (count > 20000) {
      records[0].date = 0;
      records[0].userid = userids[2];
      records[1].date = 0;
      records[1].userid = userids[2];
    }
    bytes = encodeRecords(records) + std::string("\x01\x02\x03", 3);
  }
};

// Every report of the menu in both counts, with its answers.
struct ReportCase {
  const char* mode;
  std::vector<std::string> answers;
};
const std::vector<ReportCase> kEveryReport = {
    {"M", {"1"}},
    {"M", {"2"}},
    {"M", {"3"}},
    {"M", {"4"}},
    {"M", {"5"}},
    {"M", {"6"}},
    {"M", {"7"}},
    {"M", {"8"}},
    {"M", {"9", "951201", "960215"}},
    {"M", {"9", "960105", "0"}},
    {"M", {"10", "9", "17"}},
    {"U", {"1", "3,3"}},
    {"U", {"2"}},
    {"U", {"3"}},
    {"U", {"4"}},
    {"U", {"5"}},
    {"U", {"6"}},
    {"U", {"7"}},
    {"U", {"8"}},
    {"U", {"9", "0", "960301"}},
    {"U", {"9", "960110", "961231"}},
    {"U", {"10", "0", "23"}},
};

// The whole dialogue for one report, into STATS.12.
std::vector<std::string> answersFor(const ReportCase& c) {
  std::vector<std::string> answers = {"12", "S", "F", c.mode};
  answers.insert(answers.end(), c.answers.begin(), c.answers.end());
  answers.insert(answers.end(), {"0", "Q", "Q"});
  return answers;
}

// Each report, read from memory and read from the file, prints the same.
TEST(StatisticsTest, ReportsFromMemoryAndFromFileAreIdentical) {
  const MixedDatabase db;
  const std::string uids = encodeUserids(db.userids);
  const int64_t loadAmount = static_cast<int64_t>(db.bytes.size()) + 32767;
  for (const ReportCase& c : kEveryReport) {
    const std::vector<std::string> answers = answersFor(c);
    SCOPED_TRACE(std::string(c.mode) + " " + c.answers[0]);

    StatsRun inMemory(db.bytes, uids);
    ASSERT_EQ(0, inMemory.run(answers));
    EXPECT_EQ(std::string::npos, inMemory.console.find(kNoMemory));

    StatsRun fromFile(db.bytes, uids);
    fromFile.fake.memory.bytes = loadAmount;  // equal is not enough
    ASSERT_EQ(0, fromFile.run(answers));
    EXPECT_NE(std::string::npos, fromFile.console.find(kNoMemory));

    EXPECT_GT(inMemory.report().size(), 60u);
    EXPECT_EQ(inMemory.report(), fromFile.report());
  }
}

// A database large enough for pieces: each report made on all cores with
// memory to spare prints what the dialogue's own scan prints when memory
// allows that scan but not the pieces.
TEST(StatisticsTest, ReportsInPiecesPrintWhatTheDialoguesScanPrints) {
  const MixedDatabase db(300000);
  const std::string uids = encodeUserids(db.userids);
  const int64_t loadAmount = static_cast<int64_t>(db.bytes.size()) + 32767;
  for (const ReportCase& c : kEveryReport) {
    const std::vector<std::string> answers = answersFor(c);
    SCOPED_TRACE(std::string(c.mode) + " " + c.answers[0]);

    StatsRun inPieces(db.bytes, uids);
    ASSERT_EQ(0, inPieces.run(answers));
    StatsRun ownScan(db.bytes, uids);
    ownScan.fake.memory.bytes = loadAmount + (4 << 20);
    ASSERT_EQ(0, ownScan.run(answers));
    EXPECT_EQ(std::string::npos, ownScan.console.find(kNoMemory));

    EXPECT_GT(inPieces.report().size(), 60u);
    EXPECT_EQ(inPieces.report(), ownScan.report());
    EXPECT_EQ(inPieces.console, ownScan.console);
  }
}

TEST(StatisticsTest, RefusedLoadReadsTheFileOnEveryInitialisation) {
  // Every record on one date: the summary stays the same however often the
  // pass runs.
  std::vector<MessageRecord> rs;
  for (int i = 1; i <= 7; ++i) rs.push_back({i, packed(1996, 1, 5), 9 * 8 + 5, 8193});
  const std::string db = encodeRecords(rs);
  StatsRun run(db, encodeUserids({8193}));
  run.fake.memory.bytes = static_cast<int64_t>(db.size()) + 32767;
  ASSERT_EQ(0, run.run({"12", "S", "S", "T", "T", "Q", "Q"}));
  const std::string init = std::string("Initializing, please wait...\n") + kNoMemory + "\ndone\n";
  const std::string totals =
      "Total messages: 7    Userids: 1    Days with messages: 1 \n"
      "From 1996/01/05 through 1996/01/05, a period of 1 days\n"
      "Average messages per day    7.00\n\n";
  const std::string prompt = "\nTotals, Message statistics, Userid statistics, or Quit?  TMUQ: ";
  EXPECT_NE(std::string::npos,
            run.console.find(prompt + "T\n" + init + totals + prompt + "T\n" + init + totals +
                             prompt + "Q\n"))
      << run.console;
}

TEST(StatisticsTest, ReportCheckGivesUpTheCopyInMemoryFirst) {
  std::vector<MessageRecord> rs = {{1, packed(1996, 1, 1), 9 * 8 + 1, 8193},
                                   {2, packed(1996, 1, 2), 10 * 8 + 2, 8194}};
  StatsRun run(encodeRecords(rs), encodeUserids({8193, 8194}));
  // The load passes; userids per hour is refused until the copy is gone;
  // the next initialisation may not load again.
  ScriptedMemory memory({1 << 20, 4, 1 << 20, 100}, 1 << 20);
  ASSERT_EQ(0, run.run({"12", "S", "F", "U", "2", "0", "T", "Q", "Q"}, &memory));
  EXPECT_EQ(4, memory.queries);
  // Only the second initialisation complains; the report itself ran.
  const std::string second = std::string("TMUQ: T\nInitializing, please wait...\n") + kNoMemory +
                             "\ndone\n";
  EXPECT_NE(std::string::npos, run.console.find(second)) << run.console;
  EXPECT_EQ(run.console.find(kNoMemory), run.console.rfind(kNoMemory));
  EXPECT_NE(std::string::npos, run.report().find("  9        1     0.500  50.00\r\n"));
}

// A refused report table: the message, the headings printed so far, and
// back to the statistics prompt rather than the report menu.
TEST(StatisticsTest, RefusedReportTableEndsTheReport) {
  std::vector<MessageRecord> rs;
  for (int i = 1; i <= 20; ++i)
    rs.push_back({i, packed(1996, 1, 1 + i / 5), static_cast<HourDay>((i % 24) * 8 + 1),
                  8192 + i % 4 + 1});
  const std::string db = encodeRecords(rs);
  const std::string uids = encodeUserids({8193, 8194, 8195, 8196});
  struct Case {
    const char* mode;
    std::vector<std::string> answers;
    int64_t freeBytes;  // the load of 220 + 32767 bytes is refused anyway
    const char* report;  // what STATS.12 holds after its heading
  };
  const std::string heads1 =
      "Messages per userid\r\n\r\n"
      "  Sorted by userid         Sorted by message count\r\n"
      "Userid      Messages        Userid       Messages\r\n\r\n";
  const std::vector<Case> cases = {
      {"U", {"2"}, 16, ""},                                   // 4 x 4 userids
      {"U", {"8"}, 112, ""},                                  // 28 x 4
      {"U", {"3"}, 800, "Userids per day\r\n\r\n   Date     Total\r\n\r\n"},
      {"U", {"5"}, 16, "Userids per month\r\n\r\nMonth      Total\r\n\r\n"},
      {"U", {"9", "0", "0"}, 16, ""},
      {"U", {"10", "0", "23"}, 16, ""},
      {"M", {"1"}, 16, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.answers[0]);
    StatsRun run(db, uids);
    run.fake.memory.bytes = c.freeBytes;
    std::vector<std::string> answers = {"12", "S", "F", c.mode};
    answers.insert(answers.end(), c.answers.begin(), c.answers.end());
    answers.insert(answers.end(), {"Q", "Q"});
    ASSERT_EQ(0, run.run(answers));
    EXPECT_EQ("Statistics for database FORUM.12\r\n\r\n" + std::string(c.report), run.report());
    const std::string tail = std::string(kNoMemory) +
                             "\n\nTotals, Message statistics, Userid statistics, or Quit?  TMUQ: Q\n";
    EXPECT_NE(std::string::npos, run.console.find(tail)) << run.console;
  }

  // Messages per userid may be refused at its finish: headings, no rows.
  StatsRun run(db, uids);
  ScriptedMemory memory({0, 1000, 32}, 1000);  // load, counts, table by count
  ASSERT_EQ(0, run.run({"12", "S", "F", "M", "1", "Q", "Q"}, &memory));
  EXPECT_EQ("Statistics for database FORUM.12\r\n\r\n" + heads1, run.report());
}

// The bucket list of userids met grows with the data, not with the userid
// list: an empty list (which fits any database) beside 2,000 distinct
// userids passes the report's own check and is refused at the growth.
TEST(StatisticsTest, RefusedGrowthOfTheBucketListEndsTheReport) {
  std::vector<MessageRecord> rs;
  for (int i = 1; i <= 2000; ++i) rs.push_back({i, packed(1996, 1, 5), 9 * 8 + 5, 8192 * i + 1});
  const std::string db = encodeRecords(rs);
  struct Case {
    std::vector<std::string> answers;
    const char* report;  // what STATS.12 holds after its heading
  };
  const std::vector<Case> cases = {
      {{"3"}, "Userids per day\r\n\r\n   Date     Total\r\n\r\n"},
      {{"4"}, "Userids per week\r\n\r\nWeek ending   Total\r\n\r\n"},
      {{"5"}, "Userids per month\r\n\r\nMonth      Total\r\n\r\n"},
      {{"6"}, "Userids per year\r\n\r\nYear     Total\r\n\r\n"},
      {{"9", "0", "0"}, "Total Userids for date range 1970/00/00 through 1970/00/00"},
      {{"10", "0", "23"}, "Total Userids for time range 00:00:00 through 23:59:59"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers[0]);
    StatsRun run(db, "");
    run.fake.memory.bytes = 10000;  // the load is refused; 16 KiB of table too
    std::vector<std::string> answers = {"12", "S", "F", "U"};
    answers.insert(answers.end(), c.answers.begin(), c.answers.end());
    answers.insert(answers.end(), {"Q", "Q"});
    ASSERT_EQ(0, run.run(answers));
    EXPECT_EQ("Statistics for database FORUM.12\r\n\r\n" + std::string(c.report), run.report());
    const std::string tail = std::string(kNoMemory) +
                             "\n\nTotals, Message statistics, Userid statistics, or Quit?  TMUQ: Q\n";
    EXPECT_NE(std::string::npos, run.console.find(tail)) << run.console;
  }
}

// A growth check that makes room by giving up the copy in memory lets the
// report go on from the file, with the same result.
TEST(StatisticsTest, BucketListGrowthMayGiveUpTheCopyInMemoryMidScan) {
  std::vector<MessageRecord> rs;
  for (int i = 1; i <= 3000; ++i)
    rs.push_back({i, packed(1995 + i / 1000, 1 + i % 12, 1 + i % 28), 9 * 8 + 5,
                  8192 * (i % 1700) + 1});
  const std::string db = encodeRecords(rs);
  const std::vector<std::string> answers = {"12", "S", "F", "U", "6", "0", "Q", "Q"};
  StatsRun reference(db, "");
  ASSERT_EQ(0, reference.run(answers));
  // The load, the report's own check, then the first growth: refused until
  // the copy is given up.
  ScriptedMemory memory({1 << 30, 1 << 30, 0}, 1 << 30);
  StatsRun run(db, "");
  ASSERT_EQ(0, run.run(answers, &memory));
  EXPECT_EQ(std::string::npos, run.console.find(kNoMemory)) << run.console;
  EXPECT_EQ(reference.report(), run.report());
  EXPECT_NE(std::string::npos, run.report().find("1996      1000\r\n")) << run.report();
  EXPECT_GT(memory.queries, 4);
}

TEST(StatisticsTest, MemoryCheckIsStrict) {
  struct Case {
    int64_t freeBefore, freeAfter, amount;
    bool inMemory, result, inMemoryAfter;
  };
  const Case cases[] = {
      {100, 100, 99, false, true, false},
      {100, 100, 100, false, false, false},  // equal fails
      {100, 100, 99, true, true, true},      // the copy stays when not needed
      {100, 200, 150, true, true, false},    // released, then enough
      {100, 150, 150, true, false, false},   // released, still not enough
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    FakePlatform fake;
    ScriptedMemory memory({c.freeBefore}, c.freeAfter);
    Platform p{fake.fs, fake.terminal, fake.printer, memory, fake.random};
    RunState state(p);
    state.databaseInMemory = c.inMemory;
    if (c.inMemory) state.memoryRecords.resize(3);
    EXPECT_EQ(c.result, checkFreeMemory(state, c.amount));
    state.console.flush();
    EXPECT_EQ(c.inMemoryAfter, state.databaseInMemory);
    EXPECT_EQ(c.inMemoryAfter ? 3u : 0u, state.memoryRecords.size());
    EXPECT_EQ(c.result ? "" : std::string(kNoMemory) + "\n", fake.terminal.output);
  }
}

TEST(StatisticsTest, PrinterGetsTheHeadingAndItsFailureEndsTheRun) {
  std::vector<MessageRecord> rs = {{1, packed(1996, 1, 1), 9 * 8 + 1, 8193}};
  {
    StatsRun run(encodeRecords(rs), encodeUserids({8193}));
    ASSERT_EQ(0, run.run({"12", "S", "P", "T", "Q", "Q"}));
    EXPECT_EQ(
        "Statistics for database FORUM.12\r\n\r\n"
        "Total messages: 1    Userids: 1    Days with messages: 1 \r\n"
        "From 1996/01/01 through 1996/01/01, a period of 1 days\r\n"
        "Average messages per day    1.00\r\n\r\n",
        run.fake.printer.printed);
  }
  {
    StatsRun run(encodeRecords(rs), encodeUserids({8193}));
    run.fake.printer.failOnClose = true;
    EXPECT_EQ(1, run.run({"12", "S", "P", "T", "Q", "Q"}));
    EXPECT_NE(std::string::npos, run.console.find("TMUQ: Q\n\nDevice I/O error"));
  }
}

// A userid list longer than the database or out of order gives way to the
// database's own userids: the reports count as with that list, the console
// says so once, and the file is left as it was. A list that fits is used
// as it stands.
TEST(StatisticsTest, UseridListThatDoesNotFitTheDatabaseIsRebuiltFromIt) {
  std::vector<MessageRecord> rs;
  for (int i = 1; i <= 20; ++i)
    rs.push_back({i, packed(1995 + i / 8, 1 + i % 12, 1 + i % 28),
                  static_cast<HourDay>((i % 24) * 8 + i % 7), i == 7 ? 0 : 8192 + i % 5 + 1});
  const std::string db = encodeRecords(rs);
  const std::vector<UseridNumber> own = {8193, 8194, 8195, 8196, 8197};
  const std::vector<std::string> answers = {"12", "S", "S", "T", "U", "6", "0", "M", "1", "0",
                                            "Q", "S", "S", "U", "2", "0", "Q", "Q"};
  StatsRun reference(db, encodeUserids(own));
  ASSERT_EQ(0, reference.run(answers));
  const std::string line =
      "Userid list FORUM12.UID does not fit the database; using the database's userids.\n";
  // The line stands between the two halves of the one initialisation.
  const std::string init = "Initializing, please wait...";
  const size_t at = reference.console.find(init + "done\n");
  ASSERT_NE(std::string::npos, at);
  ASSERT_EQ(at, reference.console.rfind(init));
  std::string rebuilt = reference.console;
  rebuilt.insert(at + init.size(), "\n" + line);

  std::vector<UseridNumber> longest(20);
  for (int i = 0; i < 20; ++i) longest[static_cast<size_t>(i)] = 8180 + i;
  std::vector<UseridNumber> tooLong = longest;
  tooLong.push_back(8200);
  struct Case {
    const char* what;
    std::string list;
    bool fits;
  };
  const Case cases[] = {
      {"one entry more than records", encodeUserids(tooLong), false},
      {"unsorted", encodeUserids({8193, 8195, 8194, 8196, 8197}), false},
      {"a userid twice", encodeUserids({8193, 8194, 8195, 8195, 8196, 8197}), false},
      {"the largest first, as unsigned", encodeUserids({8193, 8197, -1}), false},
      {"as many entries as records", encodeUserids(longest), true},
      {"a partial entry beyond them", encodeUserids(longest) + "\x01\x02", true},
      {"negative before positive", encodeUserids({-5, 8193, 8194, 8195, 8196, 8197}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StatsRun run(db, c.list);
    ASSERT_EQ(0, run.run(answers));
    if (c.fits) {
      EXPECT_EQ(std::string::npos, run.console.find(line)) << run.console;
    } else {
      EXPECT_EQ(rebuilt, run.console);
    }
    EXPECT_EQ(c.list, run.fake.fs.get("FORUM12.UID"));
  }

  // Collecting the database's userids takes a table of its own; refused,
  // the list stays empty.
  StatsRun refused(db, encodeUserids({8193, 8193}));
  ScriptedMemory memory({0}, 1 << 30);
  ASSERT_EQ(0, refused.run({"12", "S", "S", "T", "Q", "Q"}, &memory));
  EXPECT_NE(std::string::npos,
            refused.console.find(init + "\n" + line + kNoMemory +
                                 "\ndone\nTotal messages: 20    Userids: 0 "))
      << refused.console;
}

// The bucket list counts what a sorted list of distinct userids would
// hold, period after period, for any userids; in one period thousands that
// share their low bits, so that the table grows, and each growth past the
// first few kilobytes is asked for with the bytes of the grown table.
TEST(BucketListTest, CountsDistinctUseridsPerPeriod) {
  std::vector<int64_t> asked;
  BucketList bucket([&asked](int64_t bytes) {
    asked.push_back(bytes);
    return true;
  });
  const std::vector<UseridNumber> pool = {3, 8, 20, 21, 500, 70000, 0, -5, INT32_MIN, INT32_MAX};
  uint32_t seed = 7;
  for (int period = 0; period < 50; ++period) {
    std::set<UseridNumber> want;
    const int inserts = period == 20 ? 9000 : period % 7 * 5;
    for (int i = 0; i < inserts; ++i) {
      seed = seed * 1103515245u + 12345u;
      const UseridNumber u = period == 20 ? static_cast<UseridNumber>((seed >> 8) % 3000) * 8192
                                          : pool[(seed >> 8) % pool.size()];
      ASSERT_TRUE(bucket.insert(u));
      want.insert(u);
    }
    EXPECT_EQ(static_cast<int64_t>(want.size()), bucket.entryCount()) << "period " << period;
    bucket.empty();
    EXPECT_EQ(0, bucket.entryCount());
  }
  EXPECT_EQ((std::vector<int64_t>{16 << 10, 32 << 10, 64 << 10}), asked);
}

// A refused growth refuses that userid alone: the ones already in the table
// still count, and nothing else changes.
TEST(BucketListTest, RefusedGrowthLeavesTheTableAsItWas) {
  int checks = 0;
  BucketList bucket([&checks](int64_t bytes) {
    ++checks;
    EXPECT_EQ(16 << 10, bytes);
    return false;
  });
  for (UseridNumber u = 1; u <= 512; ++u) ASSERT_TRUE(bucket.insert(u)) << u;
  EXPECT_EQ(0, checks);
  EXPECT_FALSE(bucket.insert(513));
  EXPECT_EQ(1, checks);
  EXPECT_EQ(512, bucket.entryCount());
  bucket.empty();
  EXPECT_TRUE(bucket.insert(7));
  EXPECT_TRUE(bucket.insert(7));
  EXPECT_EQ(1, bucket.entryCount());
}

}  // namespace
}  // namespace palimber

namespace palimber {
namespace {

// The lookups answer as the halving search does on a sorted list, for
// present and absent userids, at every table size up to a few thousand
// entries and for lists holding a userid twice: userids far apart (a hash
// table) and close together (a table by offset), with aliases inside and
// outside the list's span.
TEST(UseridPositionsTest, AgreesWithTheSortedSearch) {
  uint32_t seed = 99;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int32_t>(seed);
  };
  struct Spread {
    const char* name;
    std::function<UseridNumber(size_t)> userid;
  };
  const std::vector<Spread> spreads = {
      {"far apart", [&](size_t i) { return i % 3 == 0 ? next() % 20000 : next(); }},
      {"consecutive", [](size_t i) { return static_cast<UseridNumber>(8192000 + i); }},
      {"with gaps", [&](size_t i) { return static_cast<UseridNumber>(3 * i + (next() & 1)); }},
      {"around zero", [](size_t i) { return static_cast<UseridNumber>(i) - 40; }},
      {"at the top", [](size_t i) { return static_cast<UseridNumber>(INT32_MAX - i); }},
      {"at the bottom", [](size_t i) { return static_cast<UseridNumber>(INT32_MIN + i); }},
  };
  for (const Spread& spread : spreads) {
    for (size_t size : {0u, 1u, 2u, 3u, 4u, 5u, 63u, 64u, 65u, 1000u, 4096u}) {
      for (int variant = 0; variant < 3; ++variant) {
        std::vector<UseridNumber> list;
        for (size_t i = 0; i < size; ++i) list.push_back(spread.userid(i));
        if (variant == 1 && size > 2) list[1] = list[2];
        std::sort(list.begin(), list.end());
        // Variant 2: two userids not in the list count at positions of it.
        std::vector<UseridAlias> aliases;
        // The userid `d` from `u`, where there is one.
        auto beside = [](UseridNumber u, int64_t d, std::vector<UseridNumber>* out) {
          const int64_t v = int64_t{u} + d;
          if (v >= INT32_MIN && v <= INT32_MAX) out->push_back(static_cast<UseridNumber>(v));
        };
        if (variant == 2 && size > 2) {
          std::vector<UseridNumber> outside;
          beside(list.front(), -1, &outside);
          beside(list.back(), 5, &outside);
          beside(list.front(), -7, &outside);
          for (UseridNumber u : outside)
            if (!std::binary_search(list.begin(), list.end(), u) &&
                std::none_of(aliases.begin(), aliases.end(), [&](const UseridAlias& a) { return a.userid == u; }))
              aliases.push_back({u, 2});
          std::sort(aliases.begin(), aliases.end(),
                    [](const UseridAlias& a, const UseridAlias& b) { return a.userid < b.userid; });
        }
        const UseridPositions positions(list, aliases);
        std::vector<UseridNumber> keys = list;
        for (int i = 0; i < 2000; ++i) keys.push_back(i % 2 ? next() % 20000 : next());
        for (UseridNumber u : list) {
          beside(u, -1, &keys);
          beside(u, 1, &keys);
        }
        keys.insert(keys.end(), {0, -1, INT32_MIN, INT32_MAX});
        std::vector<int64_t> many(keys.size());
        positions.findMany(keys.data(), keys.size(), many.data());
        for (size_t i = 0; i < keys.size(); ++i) {
          const UseridNumber k = keys[i];
          int64_t expected = findUseridIndex(list, k);
          for (const UseridAlias& a : aliases)
            if (expected == 0 && a.userid == k) expected = a.position;
          ASSERT_EQ(expected, positions.find(k)) << spread.name << " " << size << " " << k;
          ASSERT_EQ(expected, many[i]) << spread.name << " " << size << " " << k;
        }
      }
    }
  }
}

}  // namespace
}  // namespace palimber

namespace palimber {
namespace {

// Lowering the address-space limit lowers the free memory the statistics
// see, so that the refusals can be reached from outside the program.
TEST(SystemMemoryProbeTest, AddressSpaceLimitBoundsTheFreeMemory) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::ifstream statm("/proc/self/statm");
    int64_t pages = 0;
    statm >> pages;
    const int64_t used = pages * ::sysconf(_SC_PAGESIZE);
    const int64_t room = 64 << 20;
    struct rlimit rl;
    rl.rlim_cur = rl.rlim_max = static_cast<rlim_t>(used + room);
    if (::setrlimit(RLIMIT_AS, &rl) != 0) ::_exit(2);
    SystemMemoryProbe probe;
    const int64_t free = probe.freeBytes();
    ::_exit(free > room / 2 && free <= room ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
}

}  // namespace
}  // namespace palimber
