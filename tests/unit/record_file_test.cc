/*
 * Checks record storage from the byte layout up to the disk: encoded records against fixed bytes,
 * RecordFile over an in-memory file system, BufferedFile with very small windows, and
 * PosixFileSystem in a temporary directory. Expected file contents are mostly built with
 * encoded(), so the other record tests rest on the layout test. Writes can sit in a buffer, which
 * is why the tests close a written file before they compare what the file system holds.
 */
#include "db/record_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "console/fatal_error.h"
#include "core/packed_date.h"
#include "core/posix_file_system.h"
#include "core/userid.h"
#include "db/buffered_file.h"
#include "db/record_format.h"
#include "tests/support/mem_file_system.h"

namespace palimber {
namespace {

using testing::FsOp;
using testing::MemFileSystem;

// The loop variable is unsigned so that a byte from 0x80 up cannot give a negative index; 0x87
// picks digits 8 and 7.
std::string hex(const std::string& bytes) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// The length is passed explicitly because records contain zero bytes, which would end a C string
// early.
std::string encoded(const MessageRecord& r) {
  uint8_t b[kRecordSize];
  encodeRecord(r, b);
  return std::string(reinterpret_cast<char*>(b), kRecordSize);
}

// The defaults are the layout test's date, hour and userid in stored form: 13477 is 0x34A5, 112 is
// 14 * 8 + 0, and 101137029 is 0x06073A85, which equals 12345 * 8192 + 6789.
MessageRecord rec(int32_t msg, PackedDate date = 13477, HourDay hd = 112, UseridNumber u = 101137029) {
  MessageRecord r;
  r.msgNumber = msg;
  r.date = date;
  r.hourDay = hd;
  r.userid = u;
  return r;
}

// msgNumber takes four bytes, date two, hourDay one and userid four. 1234567 is 0x0012D687, so its
// low byte 87 comes first.
TEST(RecordFormatTest, LayoutIsLittleEndianElevenBytes) {
  // 1996/05/05 (a Sunday) at 14 hours by 12345,6789.
  const MessageRecord r = rec(1234567, dateFromNumber(960505), 14 * 8 + 0, useridFromText("12345,6789"));
  EXPECT_EQ(hex(encoded(r)), "87 D6 12 00 A5 34 70 85 3A 07 06");
  // The ends of the ranges: negative values must keep their sign through decoding, while hourDay
  // is unsigned, so 190 is stored as BE and 255 as FF.
  const struct {
    MessageRecord r;
    const char* bytes;
  } cases[] = {
      {rec(-2, -1, 190, -2147483647 - 1), "FE FF FF FF FF FF BE 00 00 00 80"},
      {rec(2147483647, 32671, 255, 2147483647), "FF FF FF 7F 9F 7F FF FF FF FF 7F"},
      {rec(0, 0, 0, 0), "00 00 00 00 00 00 00 00 00 00 00"},
  };
  for (const auto& c : cases) {
    const std::string b = encoded(c.r);
    EXPECT_EQ(hex(b), c.bytes);
    EXPECT_EQ(decodeRecord(reinterpret_cast<const uint8_t*>(b.data())), c.r) << c.bytes;
  }
}

class RecordFileTest : public ::testing::Test {
 protected:
  // The result is null when kRead finds no such file; kReadWrite creates it instead.
  std::unique_ptr<RecordFile> open(const std::string& name, OpenMode mode = OpenMode::kReadWrite) {
    return RecordFile::open(fs, name, mode);
  }
  MemFileSystem fs;
};

TEST_F(RecordFileTest, NumberedAndNextAccess) {
  auto f = open("FORUM.12");
  EXPECT_TRUE(fs.has("FORUM.12"));  // created empty
  EXPECT_EQ(f->recordCount(), 0);
  f->writeNext(rec(10));
  f->writeNext(rec(20));
  f->write(5, rec(50));  // records 3 and 4 read as zeros
  // The numbered write moved the position past record 5, so this becomes record 6.
  f->writeNext(rec(60));
  EXPECT_EQ(f->recordCount(), 6);
  f->close();
  EXPECT_EQ(fs.get("FORUM.12").size(), 66u);
  // Record n starts at byte (n - 1) * 11, so records 3 and 4 fill bytes 22 to 43.
  EXPECT_EQ(fs.get("FORUM.12").substr(22, 22), std::string(22, '\0'));

  f = open("FORUM.12");
  MessageRecord r;
  std::vector<int32_t> seen;
  while (f->readNext(&r)) seen.push_back(r.msgNumber);
  EXPECT_TRUE(f->atEnd());
  EXPECT_EQ(seen, (std::vector<int32_t>{10, 20, 0, 0, 50, 60}));

  EXPECT_TRUE(f->read(2, &r));
  // A successful read clears the end state that the failed readNext above had set.
  EXPECT_FALSE(f->atEnd());
  EXPECT_EQ(r, rec(20));
  ASSERT_TRUE(f->readNext(&r));  // a numbered read moves the position
  EXPECT_EQ(r.msgNumber, 0);
  f->setPosition(6);
  ASSERT_TRUE(f->readNext(&r));
  EXPECT_EQ(r, rec(60));
  EXPECT_FALSE(f->readNext(&r));
  EXPECT_TRUE(f->atEnd());
}

TEST_F(RecordFileTest, PartialLastRecordIsNotCounted) {
  const std::string two = encoded(rec(1)) + encoded(rec(2));
  fs.put("FORUM.12", two + std::string("\x07\x07\x07", 3));
  auto f = open("FORUM.12");
  // 25 bytes are two records of 11 and a tail of 3; length counts the tail, recordCount does not.
  EXPECT_EQ(f->length(), 25u);
  EXPECT_EQ(f->recordCount(), 2);
  MessageRecord r;
  EXPECT_TRUE(f->read(2, &r));
  EXPECT_FALSE(f->read(3, &r));
  EXPECT_TRUE(f->atEnd());
  EXPECT_EQ(r.msgNumber, 0x070707);  // the bytes there, zeros for the rest
  EXPECT_EQ(r.userid, 0);
  // A read wholly past the end still overwrites r, with zeros, so values from the previous read
  // cannot linger.
  EXPECT_FALSE(f->read(100, &r));
  EXPECT_EQ(r, MessageRecord{});
  f->close();
  EXPECT_EQ(fs.get("FORUM.12").size(), 25u);  // reading changes nothing
}

TEST_F(RecordFileTest, OpenModes) {
  fs.put("A", encoded(rec(1)));
  fs.put("B", encoded(rec(1)));
  EXPECT_EQ(open("A")->recordCount(), 1);
  EXPECT_EQ(open("B", OpenMode::kTruncate)->recordCount(), 0);
  EXPECT_EQ(fs.get("B"), "");
  // kRead reports a missing file through a null result and, unlike kReadWrite, must not create it.
  EXPECT_FALSE(open("MISSING", OpenMode::kRead));
  EXPECT_FALSE(fs.has("MISSING"));
}

TEST_F(RecordFileTest, RecordNumbersBelowOneAreFatal) {
  fs.put("FORUM.12", encoded(rec(1)));
  auto f = open("FORUM.12");
  MessageRecord r;
  // Each call is wrapped so that it throws on its own; in one try block the first throw would hide
  // the rest.
  const std::function<void()> calls[] = {
      [&] { f->read(0, &r); },
      [&] { f->read(-1, &r); },
      [&] { f->write(0, rec(2)); },
      [&] { f->setPosition(0); },
  };
  for (const auto& call : calls) {
    try {
      call();
      ADD_FAILURE() << "no fatal error";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.kind, ErrorKind::kBadRecordNumber);
      EXPECT_EQ(errorMessage(e.kind), "Bad record number");
      EXPECT_EQ(e.detail, "FORUM.12");
    }
  }
  // The file stays usable after the errors, and closing it shows that the refused write left
  // nothing in the buffer.
  f->close();
  EXPECT_EQ(fs.get("FORUM.12"), encoded(rec(1)));
}

TEST_F(RecordFileTest, WriteFailureNamesTheFile) {
  auto f = open("FORUM.12");
  // This succeeds because the record only enters the buffer. The fault is set afterwards, so the
  // error surfaces at flush.
  f->writeNext(rec(1));
  fs.fault = [](FsOp op, const std::string& name) {
    return op == FsOp::kWrite ? IoResult::failure(IoStatus::kDiskFull, name) : IoResult::success();
  };
  try {
    f->flush();
    ADD_FAILURE() << "no fatal error";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.kind, ErrorKind::kDiskFull);
    EXPECT_EQ(e.detail, "FORUM.12");
  }
}

// A small window over a reference string: every read sees what the writes
// before it left, wherever the window stands, and the file ends up equal to
// the reference.
TEST(BufferedFileTest, MixedReadsAndWritesSeeTheWrites) {
  // Requests run from 1 to 30 bytes: a window of 1 or 7 is smaller than many of them, while 64
  // holds the longest.
  for (size_t window : {1u, 7u, 16u, 64u}) {
    MemFileSystem fs;
    std::string model(100, '\0');
    // The starting text is lower case and the writes are upper case, so a mismatch shows whether
    // old or new bytes were returned.
    for (size_t i = 0; i < model.size(); ++i) model[i] = static_cast<char>('a' + i % 26);
    fs.put("F", model);
    std::unique_ptr<BufferedFile> f = BufferedFile::open(fs, "F", OpenMode::kReadWrite, window);
    // Reseeding for each window replays the same sequence of operations, so a failing step can be
    // compared between window sizes.
    uint64_t seed = 12345;
    auto next = [&](uint64_t bound) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      // The low bits of such a generator repeat after short periods, and next(2) would simply
      // alternate; the high bits are used instead.
      return (seed >> 33) % bound;
    };
    for (int step = 0; step < 3000; ++step) {
      const uint64_t offset = next(model.size() + 20);
      const size_t n = 1 + static_cast<size_t>(next(30));
      if (next(2) == 0) {
        std::string bytes(n, '\0');
        for (char& c : bytes) c = static_cast<char>('A' + next(26));
        f->write(offset, bytes.data(), n);
        // A write past the end leaves a gap of zeros: at size 100, 5 bytes at offset 110 give size
        // 115 with bytes 100 to 109 zero.
        if (model.size() < offset + n) model.resize(offset + n, '\0');
        model.replace(offset, n, bytes);
      } else {
        std::string got(n, '?');
        const size_t k = f->read(offset, got.data(), n);
        // Offsets can lie past the end, where the unsigned subtraction would wrap. At size 100, a
        // read of 30 from offset 95 returns 5.
        const size_t want = offset >= model.size() ? 0 : std::min<size_t>(n, model.size() - offset);
        ASSERT_EQ(k, want) << "window " << window << " step " << step;
        if (k > 0) {
          ASSERT_EQ(got.substr(0, k), model.substr(offset, k)) << "window " << window << " step " << step;
        }
      }
      // The length has to count bytes that are still only in the window.
      ASSERT_EQ(f->length(), model.size()) << "window " << window << " step " << step;
    }
    f->close();
    EXPECT_EQ(fs.get("F"), model) << "window " << window;
  }
}

TEST(BufferedFileTest, InPlaceRecordWritesBetweenSequentialReads) {
  // The pattern of marking records while scanning a database.
  MemFileSystem fs;
  std::string db;
  for (int i = 1; i <= 50; ++i) db += encoded(rec(i));
  fs.put("FORUM.12", db);
  // A window of 32 bytes holds two whole records but not three, so it must keep moving, and must
  // save a mark before it does.
  RecordFile f(BufferedFile::open(fs, "FORUM.12", OpenMode::kReadWrite, 32));
  MessageRecord r;
  for (int i = 1; i <= 50; ++i) {
    ASSERT_TRUE(f.read(i, &r));
    if (i % 3 == 0) {
      r.userid = 0;
      f.write(i, r);
    }
  }
  // This pass reads through the open file; the one after close decodes the stored bytes
  // themselves.
  for (int i = 1; i <= 50; ++i) {
    ASSERT_TRUE(f.read(i, &r));
    EXPECT_EQ(r.userid, i % 3 == 0 ? 0 : 101137029) << i;
  }
  f.close();
  for (int i = 1; i <= 50; ++i) {
    const MessageRecord d =
        decodeRecord(reinterpret_cast<const uint8_t*>(fs.get("FORUM.12").data()) + (i - 1) * kRecordSize);
    EXPECT_EQ(d.userid, i % 3 == 0 ? 0 : 101137029) << i;
  }
}

// The real disk: what each refusal of the file system tells the user.
TEST(PosixFileSystemTest, FailuresCarryTheirMessages) {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array.
  char pattern[] = "/tmp/palimber-fs-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  PosixFileSystem fs;
  auto message = [](const IoResult& r) { return std::string(errorMessage(errorKindOf(r.status))); };
  std::unique_ptr<File> f;
  ASSERT_TRUE(fs.open(dir + "/A.12", OpenMode::kReadWrite, &f).ok());
  ASSERT_TRUE(f->writeAt(0, "abc", 3).ok());
  ASSERT_TRUE(f->close().ok());
  ASSERT_TRUE(fs.open(dir + "/B.12", OpenMode::kTruncate, &f).ok());
  ASSERT_TRUE(f->close().ok());

  IoResult r = fs.renameNoReplace(dir + "/A.12", dir + "/B.12");
  EXPECT_EQ(message(r), "File already exists");
  // The result names the target that was in the way, not the source.
  EXPECT_EQ(r.path, dir + "/B.12");
  EXPECT_EQ(std::filesystem::file_size(dir + "/A.12"), 3u);  // nothing moved
  EXPECT_TRUE(fs.renameNoReplace(dir + "/A.12", dir + "/C.12").ok());
  EXPECT_EQ(fs.typeOf(dir + "/A.12"), FileType::kNone);
  EXPECT_EQ(std::filesystem::file_size(dir + "/C.12"), 3u);

  EXPECT_EQ(message(fs.open(dir + "/MISSING", OpenMode::kRead, &f)), "File not found");
  EXPECT_EQ(message(fs.open(dir + "/nodir/X.12", OpenMode::kReadWrite, &f)), "Path not found");
  EXPECT_EQ(message(fs.open(dir, OpenMode::kReadWrite, &f)), "Path/File access error");
  // The explicit length keeps the zero byte inside the name; a C string would stop after the A.
  EXPECT_EQ(message(fs.open(std::string("A\0.12", 5), OpenMode::kReadWrite, &f)), "Bad file name");
  EXPECT_EQ(message(fs.remove(dir + "/MISSING")), "File not found");
  std::filesystem::remove_all(dir);
}

// A mapping whose pages were let go reads the same bytes again, in the
// range given and at its ends; the whole of it, and past its end, too.
TEST(PosixFileSystemTest, ReleasedMappedPagesReadTheSame) {
  char pattern[] = "/tmp/palimber-map-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  PosixFileSystem fs;
  std::string bytes(5 * 4096 + 123, '\0');
  // 7 * 4096 is a multiple of 256, so without the second term each 4096-byte block would be
  // identical and a mixed-up page would go unnoticed.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
  std::unique_ptr<File> f;
  ASSERT_TRUE(fs.open(dir + "/M.12", OpenMode::kReadWrite, &f).ok());
  ASSERT_TRUE(f->writeAt(0, bytes.data(), bytes.size()).ok());
  ASSERT_TRUE(f->close().ok());
  for (MapUse use : {MapUse::kOneReader, MapUse::kPieces}) {
    std::unique_ptr<MappedFile> m;
    ASSERT_TRUE(fs.map(dir + "/M.12", use, &m).ok());
    auto same = [&] { return std::string(reinterpret_cast<const char*>(m->data()), m->size()) == bytes; };
    ASSERT_TRUE(same());
    // With 4096-byte pages, this range of bytes 100 to 8341 begins and ends in the middle of a
    // page.
    m->release(100, 2 * 4096 + 50);
    EXPECT_TRUE(same());
    m->release(0, bytes.size() + 10000);
    EXPECT_TRUE(same());
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace palimber
