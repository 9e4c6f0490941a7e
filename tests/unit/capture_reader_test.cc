#include "import/capture_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/packed_date.h"
#include "core/userid.h"
#include "tests/support/mem_file_system.h"
#include "tools/capture_format.h"

namespace palimber {
namespace {

using capture::stamp;
using namespace std::string_literals;

// "number yyyy/mm/dd hour weekday userid": failures show the whole record.
std::string show(const MessageRecord& r) {
  return std::to_string(r.msgNumber) + " " + dateText(r.date) + " " +
         std::to_string(r.hourDay / 8) + " " + std::to_string(r.hourDay % 8) + " " +
         useridText(r.userid);
}

struct Read {
  int16_t section = 12;
  bool cutoffApplies = false;
  PackedDate cutoff = 0;
};

// Through a file's read window and from the bytes in memory, which must
// agree on every input.
std::vector<MessageRecord> readRecords(const std::string& bytes, Read how = {}) {
  testing::MemFileSystem fs;
  fs.put("IN.CAP", bytes);
  std::unique_ptr<BufferedFile> f = BufferedFile::open(fs, "IN.CAP", OpenMode::kRead, 4096);
  std::vector<MessageRecord> out, fromMemory;
  readCapturedFile(*f, how.section, how.cutoffApplies, how.cutoff,
                   [&out](const MessageRecord& r) { out.push_back(r); });
  readCapturedBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), how.section,
                    how.cutoffApplies, how.cutoff,
                    [&fromMemory](const MessageRecord& r) { fromMemory.push_back(r); });
  EXPECT_TRUE(out == fromMemory) << "the file and its bytes in memory read differently";
  return out;
}

std::vector<std::string> read(const std::string& bytes, Read how = {}) {
  std::vector<std::string> out;
  for (const MessageRecord& r : readRecords(bytes, how)) out.push_back(show(r));
  return out;
}

capture::Entry entry(int32_t number, CapturedTimestamp ts, std::string userid) {
  capture::Entry e;
  e.number = number;
  e.stamp = ts;
  e.userid = std::move(userid);
  e.subject = "Re: modem settings";
  e.beforeTrailer = "To: All";
  e.afterTrailer = "Has anyone tried the new driver?";
  return e;
}

// A series of section 12, captured 1996-03-15, with filler in every
// skipped place so that each skip is exercised.
capture::SeriesFile series(std::vector<capture::Entry> entries) {
  capture::SeriesFile f;
  f.header.stamp = stamp(1996, 3, 15, 22, 5, 9);
  f.header.afterStamp = "\x0bSOFTWARE  \x02\x07"s;
  f.section = 12;
  f.afterSection = "\x09Utilities"s;
  f.entries = std::move(entries);
  return f;
}

// starts[k] is the position of entry k; the last element is the file size.
std::vector<int32_t> entryStarts(const capture::SeriesFile& f) {
  std::vector<int32_t> starts;
  for (size_t k = 0; k <= f.entries.size(); ++k) {
    capture::SeriesFile part = f;
    part.entries.resize(k);
    starts.push_back(static_cast<int32_t>(capture::buildSeries(part).size()));
  }
  return starts;
}

capture::SeriesFile threeMessages() {
  return series({entry(1001, stamp(1996, 3, 14, 9), "12345,6789"),
                 entry(1003, stamp(1996, 3, 14, 23), "100000,1"),
                 entry(1002, stamp(1996, 3, 15, 0), "70001,17")});
}

const std::vector<std::string> kThreeMessages = {
    "1001 1996/03/14 9 4 12345,6789",
    "1003 1996/03/14 23 4 100000,1",
    "1002 1996/03/15 0 5 70001,17",
};

capture::SingleFile single() {
  capture::SingleFile f;
  f.header.stamp = stamp(1996, 3, 20, 8);
  f.header.afterStamp = "\x05HELLO";
  f.stamp = stamp(1996, 3, 15, 14, 30);
  f.firstText = "All";
  f.secondText = "Re: printer drivers";
  f.userid = "12345,6789";
  f.afterTexts = "flags";
  f.number = 1234567;
  f.section = 12;
  f.body = "The driver from the vendor's forum works.";
  return f;
}

TEST(CaptureReaderTest, SeriesYieldsEveryEntryInFileOrder) {
  EXPECT_EQ(read(capture::buildSeries(threeMessages())), kThreeMessages);
}

TEST(CaptureReaderTest, SingleMessageTakesItsDateFromTheMessageNotTheHeader) {
  const std::vector<MessageRecord> got = readRecords(capture::buildSingle(single()));
  ASSERT_EQ(got.size(), 1u);
  // 1996-03-15 at 14 hours, a Friday; 12345,6789.
  EXPECT_EQ(got[0], (MessageRecord{1234567, 13423, 117, 101137029}));
}

TEST(CaptureReaderTest, FilesThatDoNotQualifyYieldNothing) {
  auto withSignature = [](const char* sig) {
    capture::SeriesFile f = threeMessages();
    f.header.signature = sig;
    return capture::buildSeries(f);
  };
  auto seriesOfType = [](int type) {
    capture::SeriesFile f = threeMessages();
    f.header.fileType = type;
    return capture::buildSeries(f);
  };
  capture::SingleFile otherSingle = single();
  otherSingle.section = 13;
  struct Case {
    const char* name;
    std::string bytes;
    int16_t section;
  } cases[] = {
      {"lower case signature", withSignature("vis"), 12},
      {"mixed case signature", withSignature("ViS"), 12},
      {"other signature", withSignature("VIZ"), 12},
      {"type 1", seriesOfType(1), 12},
      {"type 4", seriesOfType(4), 12},
      {"type 0x83", seriesOfType(0x83), 12},
      {"series of another section", capture::buildSeries(threeMessages()), 13},
      {"section byte plus 256", capture::buildSeries(threeMessages()), 12 + 256},
      {"negative section", capture::buildSeries(threeMessages()), -244},
      {"single of another section", capture::buildSingle(otherSingle), 12},
      {"empty file", "", 12},
  };
  for (const Case& c : cases) {
    Read how;
    how.section = c.section;
    EXPECT_TRUE(read(c.bytes, how).empty()) << c.name;
  }
}

TEST(CaptureReaderTest, ThirtyOneBytesAreEnoughThirtyAreNot) {
  // Header, partSkip and the message timestamp fill 24 bytes; everything
  // after them reads as zeros, so section 0 matches.
  capture::SingleFile f;
  f.stamp = stamp(1996, 3, 15, 14);
  std::string bytes = capture::buildSingle(f);
  Read section0;
  section0.section = 0;
  bytes.resize(30);
  EXPECT_TRUE(read(bytes, section0).empty());
  bytes.resize(31);
  EXPECT_EQ(read(bytes, section0), std::vector<std::string>{"0 1996/03/15 14 5 0,0"});
}

TEST(CaptureReaderTest, CutoffLooksAtTheHeaderDateOnly) {
  // Captured 1996-03-15, but holding a message of 1996-04-01.
  capture::SeriesFile later = series({entry(7, stamp(1996, 4, 1, 12), "5,5")});
  const std::string bytes = capture::buildSeries(later);
  const std::vector<std::string> all = {"7 1996/04/01 12 1 5,5"};
  const PackedDate header = 13423;  // 1996/03/15
  struct Case {
    bool applies;
    PackedDate cutoff;
    bool taken;
  } cases[] = {
      {true, header, true},       {true, header + 1, false}, {true, header - 1, true},
      {true, 0, true},            {false, header + 1, true}, {false, 32767, true},
      {true, -32768, true},       {true, 32767, false},
  };
  for (const Case& c : cases) {
    Read how;
    how.cutoffApplies = c.applies;
    how.cutoff = c.cutoff;
    EXPECT_EQ(read(bytes, how), c.taken ? all : std::vector<std::string>{})
        << "applies " << c.applies << " cutoff " << c.cutoff;
  }
}

TEST(CaptureReaderTest, DamagedHeaderDateNeverExcludesTheFile) {
  Read add;
  add.cutoffApplies = true;
  add.cutoff = 13423;
  for (CapturedTimestamp ts : {stamp(2040, 1, 1, 0), stamp(1996, 3, 1, 32),
                               stamp(2225, 255, 255, 255)}) {
    capture::SeriesFile f = threeMessages();
    f.header.stamp = ts;
    EXPECT_EQ(read(capture::buildSeries(f), add), kThreeMessages)
        << int(ts.bytes[5]) << " " << int(ts.bytes[2]);
  }
  // A zero date is a date, and an old one.
  capture::SeriesFile f = threeMessages();
  f.header.stamp = CapturedTimestamp{};
  EXPECT_TRUE(read(capture::buildSeries(f), add).empty());
}

TEST(CaptureReaderTest, MessagesWithDamagedTimestampsArePassedOver) {
  struct Case {
    CapturedTimestamp ts;
    const char* want;  // nullptr: passed over
  } cases[] = {
      {stamp(2033, 12, 31, 23), "2 2033/12/31 23 6 1,1"},
      {stamp(2034, 1, 1, 0), nullptr},                   // date 32801
      {stamp(2033, 15, 31, 0), "2 2033/15/31 0 0 1,1"},  // date 32767
      {stamp(2034, 0, 0, 0), nullptr},                   // date 32768
      {stamp(1996, 3, 15, 31), "2 1996/03/15 31 5 1,1"},  // hour/weekday 253
      {stamp(1996, 3, 15, 32), nullptr},                   // 261
      {stamp(2225, 255, 255, 255), nullptr},
  };
  for (const Case& c : cases) {
    capture::SeriesFile f = series({entry(1, stamp(1996, 3, 1, 1), "9,9"),
                                    entry(2, c.ts, "1,1"), entry(3, stamp(1996, 3, 1, 2), "9,9")});
    std::vector<std::string> want = {"1 1996/03/01 1 5 9,9"};
    if (c.want) want.push_back(c.want);
    want.push_back("3 1996/03/01 2 5 9,9");
    EXPECT_EQ(read(capture::buildSeries(f)), want) << int(c.ts.bytes[5]) << " " << int(c.ts.bytes[2]);

    capture::SingleFile s = single();
    s.stamp = c.ts;
    EXPECT_EQ(read(capture::buildSingle(s)).size(), c.want ? 1u : 0u);
  }
}

TEST(CaptureReaderTest, RepeatedNumberIsDroppedAndTheWalkGoesOn) {
  capture::SeriesFile f = series({entry(10, stamp(1996, 3, 1, 10), "1,1"),
                                  entry(20, stamp(1996, 3, 2, 10), "2,2"),
                                  entry(30, stamp(1996, 3, 3, 10), "3,3"),
                                  entry(40, stamp(1996, 3, 4, 10), "4,4"),
                                  entry(20, stamp(1996, 3, 5, 10), "5,5"),
                                  entry(60, stamp(1996, 3, 6, 10), "6,6")});
  // The repeat's own timestamp is damaged: it must not matter, since
  // nothing after its number is read.
  f.entries[4].stamp = stamp(2100, 1, 1, 99);
  EXPECT_EQ(read(capture::buildSeries(f)),
            (std::vector<std::string>{"10 1996/03/01 10 5 1,1", "20 1996/03/02 10 6 2,2",
                                      "30 1996/03/03 10 0 3,3", "40 1996/03/04 10 1 4,4",
                                      "60 1996/03/06 10 3 6,6"}));

  // A first entry passed over for its timestamp still takes its number.
  capture::SeriesFile g = series({entry(5, stamp(2100, 1, 1, 1), "1,1"),
                                  entry(5, stamp(1996, 3, 1, 1), "2,2")});
  EXPECT_TRUE(read(capture::buildSeries(g)).empty());
}

TEST(CaptureReaderTest, RepeatsAreFoundAmongManyThousandNumbers) {
  std::vector<capture::Entry> entries;
  for (int i = 0; i < 5000; ++i) entries.push_back(entry(100000 - 7 * i, stamp(1996, 3, 1, 1), "1,1"));
  entries.push_back(entry(100000, stamp(1996, 3, 2, 2), "2,2"));       // the first again
  entries.push_back(entry(100000 - 7 * 4999, stamp(1996, 3, 2, 2), "2,2"));  // the last again
  entries.push_back(entry(-5, stamp(1996, 3, 2, 2), "2,2"));
  const std::vector<MessageRecord> got = readRecords(capture::buildSeries(series(entries)));
  ASSERT_EQ(got.size(), 5001u);
  EXPECT_EQ(got[4999].msgNumber, 100000 - 7 * 4999);
  EXPECT_EQ(show(got[5000]), "-5 1996/03/02 2 6 2,2");
}

// Every multiple of 65,536 that 32 bits hold: numbers that agree in all
// their low bits, which once sent every number into one chain of the set.
TEST(CaptureReaderTest, NumbersSharingTheirLowBitsAreReadInLinearTime) {
  std::vector<capture::Entry> entries;
  for (int64_t k = 0; k < 65536; ++k) {
    capture::Entry e;
    e.number = static_cast<int32_t>((k - 32768) * 65536);
    e.stamp = stamp(1996, 3, 1, static_cast<int>(k % 24));
    e.userid = "1,1";
    entries.push_back(e);
  }
  entries.push_back(entries[12345]);  // a repeat is still found
  entries.back().userid = "2,2";
  const std::vector<MessageRecord> got = readRecords(capture::buildSeries(series(entries)));
  ASSERT_EQ(got.size(), 65536u);
  for (size_t k = 0; k < got.size(); ++k) {
    ASSERT_EQ(got[k].msgNumber, entries[k].number) << k;
    ASSERT_EQ(got[k].userid, 8193) << k;
  }
}

TEST(CaptureReaderTest, WalkEndsOnlyWhenTheNextRecordSkipIsOutsideTheFile) {
  const std::string whole = capture::buildSeries(series(
      {entry(1, stamp(1996, 3, 1, 1), "1,1"), entry(2, stamp(1996, 3, 1, 2), "2,2")}));
  capture::SeriesFile f = series({entry(1, stamp(1996, 3, 1, 1), "1,1"),
                                  entry(2, stamp(1996, 3, 1, 2), "2,2")});
  f.entries[1].afterTrailer.clear();  // the last trailer ends the file
  const std::string exact = capture::buildSeries(f);
  const std::vector<std::string> two = {"1 1996/03/01 1 5 1,1", "2 1996/03/01 2 5 2,2"};
  // Two bytes more are the recordSkip of an entry whose every other field
  // lies past the end and reads as zero.
  EXPECT_EQ(read(exact + "\x05\x05"s).at(2), "0 1970/00/00 0 0 0,0");
  struct Case {
    std::string bytes;
    size_t records;
  } cases[] = {
      {whole, 2}, {exact, 2}, {exact + "\x05"s, 2}, {exact + "\x05\x00"s, 3}, {exact + "\x05\x00\x07"s, 3},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> got = read(c.bytes);
    EXPECT_EQ(got.size(), c.records) << c.bytes.size();
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 2), two) << c.bytes.size();
  }
}

TEST(CaptureReaderTest, FirstEntryOutsideTheFileYieldsNothing) {
  const std::string bytes = capture::buildSeries(threeMessages());
  const int32_t p = 16 + static_cast<int32_t>(threeMessages().header.afterStamp.size()) + 2;
  const int32_t length = static_cast<int32_t>(bytes.size());
  for (int32_t r : {length, length - 1, length + 1000, -1, p - 32768}) {
    capture::SeriesFile f = threeMessages();
    f.partSkip = r - p;
    EXPECT_TRUE(read(capture::buildSeries(f)).empty()) << "entry at " << r;
  }
}

TEST(CaptureReaderTest, AuthorTextsAreTakenAsTheyAre) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"12345,6789", "12345,6789"},     {"0,0", "0,0"},  // handed on; the merge drops it
      {"", "0,0"},                      {"0001,0002", "1,2"},
      {"1,8192", "2,0"},                {" 12345 , 8500 ", "12346,308"},
      {"7,8,9", "7,8"},                 {"12345,", "12345,0"},
      {",5", "0,5"},                    {"12345", "12345,0"},
      {"12345,6789x", "12345,6789"},    {"-1,0", "-1,0"},
      {"262143,8191", "262143,8191"},   {"262144,0", "0,0"},
      {"999999999,999999999", "0,0"},   {"1234567890,1", "0,0"},
  };
  std::vector<capture::Entry> entries;
  std::vector<std::string> want;
  for (const Case& c : cases) {
    const int32_t n = static_cast<int32_t>(entries.size()) + 1;
    entries.push_back(entry(n, stamp(1996, 3, 1, 1), c.text));
    want.push_back(std::to_string(n) + " 1996/03/01 1 5 " + c.want);
    // The reader and the general conversion agree.
    EXPECT_EQ(useridText(useridFromText(c.text)), c.want) << c.text;
  }
  entries[2].subject.clear();
  EXPECT_EQ(read(capture::buildSeries(series(entries))), want);
}

TEST(CaptureReaderTest, FieldsPastTheEndReadAsZeroOrShort) {
  const capture::SeriesFile f = series(
      {entry(1, stamp(1996, 3, 1, 1), "1,1"), entry(0x01020304, stamp(1996, 3, 2, 3), "12345,6789")});
  const std::string bytes = capture::buildSeries(f);
  const size_t userid = bytes.rfind("12345,6789");
  const size_t second = entryStarts(f)[1];
  struct Case {
    size_t length;
    const char* second;
  } cases[] = {
      {userid + 8, "16909060 1996/03/02 3 6 12345,67"},  // counted text cut short
      {userid, "16909060 1996/03/02 3 6 0,0"},           // only its length byte
      {second + 19 + 6, "16909060 1996/03/02 3 6 0,0"},  // ends after the timestamp
      {second + 4, "772 1970/00/00 0 0 0,0"},            // half a number, no timestamp
  };
  for (const Case& c : cases) {
    const std::vector<std::string> got = read(bytes.substr(0, c.length));
    ASSERT_EQ(got.size(), 2u) << c.length;
    EXPECT_EQ(got[0], "1 1996/03/01 1 5 1,1");
    EXPECT_EQ(got[1], c.second) << c.length;
  }
}

TEST(CaptureReaderTest, SkipsThatDoNotMoveForwardEndTheWalk) {
  auto three = [] {
    return series({entry(1, stamp(1996, 3, 1, 1), "1,1"), entry(2, stamp(1996, 3, 1, 2), "2,2"),
                   entry(3, stamp(1996, 3, 1, 3), "3,3")});
  };
  const std::vector<std::string> first = {"1 1996/03/01 1 5 1,1"};
  const std::vector<std::string> firstTwo = {"1 1996/03/01 1 5 1,1", "2 1996/03/01 2 5 2,2"};

  // Back to the first entry: a loop without the guard.
  capture::SeriesFile back = three();
  const std::vector<int32_t> starts = entryStarts(back);
  const int32_t r0 = starts[0], r1 = starts[1];
  const int32_t t1 = starts[2] - 2 - static_cast<int32_t>(back.entries[1].afterTrailer.size());
  back.entries[1].trailerSkip = r0 - (t1 + 2);
  EXPECT_EQ(read(capture::buildSeries(back)), firstTwo);

  // Onto its own start.
  capture::SeriesFile self = three();
  self.entries[1].trailerSkip = r1 - (t1 + 2);
  EXPECT_EQ(read(capture::buildSeries(self)), firstTwo);

  // A trailer before the start of the file.
  capture::SeriesFile before = three();
  before.entries[0].recordSkip = -r0 - 1;
  EXPECT_EQ(read(capture::buildSeries(before)), first);

  // A trailer far back whose skip still leads forward is followed: the
  // first entry's trailer is the second entry's, so the walk goes to the third.
  capture::SeriesFile shared = three();
  shared.entries[0].recordSkip = t1 - r0;
  EXPECT_EQ(read(capture::buildSeries(shared)),
            (std::vector<std::string>{"1 1996/03/01 1 5 1,1", "3 1996/03/01 3 5 3,3"}));

  // The second part or the message block before the start of the file;
  // section 0 would match the zeros found there.
  capture::SeriesFile header = three();
  header.header.headerSkip = -10;
  EXPECT_TRUE(read(capture::buildSeries(header)).empty());
  Read section0;
  section0.section = 0;
  for (int32_t headerSkip : {7 + 6, -20}) {
    capture::SingleFile q = single();
    q.section = 0;
    q.header.headerSkip = headerSkip;
    q.partSkip = -1000;
    EXPECT_TRUE(read(capture::buildSingle(q), section0).empty()) << headerSkip;
  }
}

TEST(CaptureReaderTest, ChainOfTinySkipsEndsAtTheEndOfTheFile) {
  // Zero skips step two bytes at a time through a megabyte of zeros; every
  // entry has the number 0, so only the first is taken.
  capture::SeriesFile f = series({});
  std::string bytes = capture::buildSeries(f) + std::string(1 << 20, '\0');
  const std::vector<std::string> got = read(bytes);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], "0 1970/00/00 0 0 0,0");
}

// Records of the whole file that lie entirely within its first `length`
// bytes must come out unchanged and in order; the cut entry may add one
// damaged record at the end.
TEST(CaptureReaderTest, FileCutAtEveryLengthYieldsAPrefix) {
  const capture::SeriesFile f = threeMessages();
  const std::string bytes = capture::buildSeries(f);
  std::vector<size_t> complete;  // length that holds the first k+1 entries
  for (size_t k = 1; k <= f.entries.size(); ++k) {
    capture::SeriesFile part = f;
    part.entries.resize(k);
    complete.push_back(capture::buildSeries(part).size());
  }
  for (size_t length = 0; length <= bytes.size(); ++length) {
    const std::vector<std::string> got = read(bytes.substr(0, length));
    size_t whole = 0;
    while (whole < complete.size() && complete[whole] <= length) ++whole;
    ASSERT_GE(got.size(), whole) << length;
    ASSERT_LE(got.size(), std::min(whole + 1, kThreeMessages.size())) << length;
    for (size_t i = 0; i < whole; ++i) EXPECT_EQ(got[i], kThreeMessages[i]) << length;
  }
}

TEST(CaptureReaderTest, ChangedHeaderBytesNeverBreakTheReader) {
  // Every value in each of the first 40 bytes: header, partSkip, section
  // byte and the filler before the first entry.
  const capture::SeriesFile f = threeMessages();
  const std::string bytes = capture::buildSeries(f);
  const size_t s = 16 + f.header.afterStamp.size();
  const size_t p = s + 2;
  ASSERT_GT(static_cast<size_t>(entryStarts(f)[0]), 40u);
  for (size_t at = 0; at < 40; ++at) {
    for (int value = 0; value < 256; ++value) {
      std::string damaged = bytes;
      damaged[at] = static_cast<char>(value);
      const std::vector<std::string> got = read(damaged);
      if (damaged == bytes) {
        EXPECT_EQ(got, kThreeMessages) << at;
      } else if (at <= 2 || at == p || (at == 9 && value != 2)) {
        EXPECT_TRUE(got.empty()) << "byte " << at << " = " << value;  // signature, section, type
      } else if (at == 9 || at == 7 || at == 8 || at == s || at == s + 1) {
        // A skip, or the series read as one message: the reader lands
        // anywhere, but each record comes from a position of its own.
        EXPECT_LE(got.size(), damaged.size()) << "byte " << at << " = " << value;
      } else {
        // Bytes not read, the header timestamp without a cut-off, filler.
        EXPECT_EQ(got, kThreeMessages) << "byte " << at << " = " << value;
      }
    }
  }
}

TEST(CaptureReaderTest, RandomBytesNeverBreakTheReader) {
  uint64_t seed = 0x5EED1996;
  auto next = [&seed] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(seed >> 33);
  };
  const std::string good = capture::buildSeries(threeMessages());
  const std::string goodSingle = capture::buildSingle(single());
  for (int i = 0; i < 4000; ++i) {
    std::string bytes = (i % 2 ? good : goodSingle);
    // A few changed bytes, sometimes a cut, sometimes random growth.
    const int changes = 1 + static_cast<int>(next() % 8);
    for (int c = 0; c < changes; ++c) bytes[next() % bytes.size()] = static_cast<char>(next());
    if (next() % 4 == 0) bytes.resize(next() % (bytes.size() + 1));
    if (next() % 4 == 0)
      for (int n = next() % 200; n > 0; --n) bytes += static_cast<char>(next());
    if (i % 10 == 0) {  // wholly random, keeping a readable header now and then
      bytes.assign(next() % 300, '\0');
      for (char& b : bytes) b = static_cast<char>(next());
      if (bytes.size() >= 10 && next() % 2) {
        bytes.replace(0, 3, "VIS");
        bytes[9] = static_cast<char>(2 + next() % 2);
      }
    }
    Read how;
    how.section = static_cast<int16_t>(next() % 4 == 0 ? next() % 256 : 12);
    // Every taken entry starts at a distinct position past the header.
    EXPECT_LE(read(bytes, how).size(), bytes.size()) << "iteration " << i;
  }
}

}  // namespace
}  // namespace palimber
