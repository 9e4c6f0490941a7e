#include <algorithm>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/archive_reader.h"
#include "archive/byte_source.h"
#include "tests/support/archive_show.h"

namespace palimber::archive {
namespace {

using testing::showMessage;

struct Read {
  std::vector<std::string> messages;      // showMessage of each
  std::vector<std::string> descriptions;  // of the skipped ones
  std::string failure;                    // readResultText, when it failed
};

// The messages collected before a failure are kept beside its text, so a test can check both. An
// archive that does not open gives only the failure text.
Read readCsvIn(const std::string& bytes, size_t piece, ReaderLimits limits) {
  Read out;
  auto source = stringByteSource(bytes, "in.csv", piece);
  OpenedArchive opened = openArchive(*source, std::nullopt, limits);
  if (!opened.result.ok()) {
    out.failure = readResultText(opened.result);
    return out;
  }
  EXPECT_EQ(opened.format, ArchiveFormat::kCsv);
  // A format that was not recognised has no reader and is no failure, so the loop below must not
  // be entered.
  if (!opened.reader) return out;
  ArchiveMessage m;
  ReadStatus status;
  while ((status = opened.reader->next(m)) == ReadStatus::kMessage) {
    out.messages.push_back(showMessage(m));
    // Skipped messages are listed in both vectors, so messages counts every row the reader
    // returned.
    if (m.skip != SkipReason::kNone) out.descriptions.push_back(m.description);
  }
  if (status == ReadStatus::kError) out.failure = readResultText(opened.reader->result());
  return out;
}

// Whole, and again two bytes at a time.
Read readCsv(const std::string& bytes, ReaderLimits limits = {}) {
  Read whole = readCsvIn(bytes, static_cast<size_t>(-1), limits);
  limits.readBytes = 2;
  Read pieces = readCsvIn(bytes, 2, limits);
  EXPECT_EQ(pieces.messages, whole.messages);
  EXPECT_EQ(pieces.failure, whole.failure);
  // The file cut into pieces parsed side by side, or in turn: cuts inside
  // the header, inside quoted fields and lines, ahead of a failure.
  for (size_t chunk : {1, 3, 7, 64}) {
    for (int workers : {0, 2}) {
      limits.workers = workers;
      limits.csvChunkBytes = chunk;
      Read threads = readCsvIn(bytes, 2, limits);
      EXPECT_EQ(threads.messages, whole.messages) << workers << " workers, pieces of " << chunk;
      EXPECT_EQ(threads.descriptions, whole.descriptions) << workers << " workers, pieces of " << chunk;
      EXPECT_EQ(threads.failure, whole.failure) << workers << " workers, pieces of " << chunk;
    }
  }
  return whole;
}

std::vector<std::string> rows(const std::string& bytes) { return readCsv(bytes).messages; }

const char kRow[] = "m1 | 2003-07-01 10:52:37 Tue +0200 | john@example.com | John Smith";

TEST(ArchiveCsvTest, ColumnsAndQuoting) {
  const struct {
    const char* csv;
    std::vector<std::string> want;
  } cases[] = {
      {"id,time,author,name\nm1,2003-07-01T10:52:37+02:00,John@Example.com,John Smith\n", {kRow}},
      // Any order, any case, blanks around names, other columns, no name column.
      {" Name ,X,AUTHOR,Time,ID\nJohn Smith,x,John@Example.com,2003-07-01 10:52:37+0200,m1\n", {kRow}},
      {"id,time,author\r\nm1,2003-07-01T10:52:37+02:00,John@Example.com\r\n",
       {"m1 | 2003-07-01 10:52:37 Tue +0200 | john@example.com | "}},
      // Quoted header names, a byte order mark, no newline at the end.
      {"\xEF\xBB\xBF\"id\",\"time\",\"author\",\"name\"\nm1,2003-07-01T10:52:37+02:00,John@Example.com,John Smith",
       {kRow}},
      // Quotes, doubled quotes, commas and line breaks inside quotes.
      {"id,time,author,name\n\"m1\",\"2003-07-01T10:52:37+02:00\",\"John@Example.com\","
       "\"Smith, \"\"JJ\"\"\r\nJohn\"\n",
       {"m1 | 2003-07-01 10:52:37 Tue +0200 | john@example.com | Smith, \"JJ\" John"}},
      {"id,time,author,name\n\"a,b\",2003-07-01T10:52Z,x,\n",
       {"a,b | 2003-07-01 10:52:00 Tue +0000 | x | "}},
      // Blanks around fields go, and blank lines are passed over.
      {"id,time,author,name\n\n  m1 , 2003-07-01T10:52:37+02:00 ,  John@Example.com , John  Smith \n\n",
       {kRow}},
      // A time with no offset is kept as written and says so.
      {"id,time,author\nm2,2003-07-01T10:52:37,a\n",
       {"m2 | 2003-07-01 10:52:37 Tue (no offset) | a | "}},
      // Names: Latin-1 bytes become UTF-8, control characters blanks.
      {"id,time,author,name\nm3,2003-07-01T10:52Z,a,Fran\xE7ois\tD.\n",
       {"m3 | 2003-07-01 10:52:00 Tue +0000 | a | Fran\xC3\xA7ois D."}},
      // Authors are cleaned as names are, before they are the key: control
      // characters blanks, Latin-1 bytes UTF-8 (whose C1 controls are blanks).
      {"id,time,author,name\nm4,2003-07-01T10:52Z,\"C\x1B[41m\x9B@X.org\",\x1B]0;t\x07" "Ann\n"
       "m5,2003-07-01T10:52Z,J\xF6rg@x,\nm6,2003-07-01T10:52Z,\x01\x7F,A\n",
       {"m4 | 2003-07-01 10:52:00 Tue +0000 | c [41m @x.org | ]0;t Ann",
        "m5 | 2003-07-01 10:52:00 Tue +0000 | j\xC3\xB6rg@x | ", "m6 | SKIP no author"}},
      {"id,time,author,name\n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(rows(c.csv), c.want) << c.csv;
}

// One good row comes first, so the descriptions start at message 2: good and skipped rows share
// one numbering. The row without an id can be named by its number alone. The bad date in m8 is
// well formed, but February has no 30th day.
TEST(ArchiveCsvTest, SkipReasons) {
  Read r = readCsv(
      "id,time,author,name\n"
      "m1,2003-07-01T10:52Z,a,A\n"
      "m2,,a,A\n"
      "m3,yesterday,a,A\n"
      "m4,2003-07-01T10:52Z,,A\n"
      ",2003-07-01T10:52Z,a,A\n"
      "m6,2003-07-01T10:52Z,a\n"
      "m7,2003-07-01T10:52Z,a,A,extra\n"
      "m8,2003-02-30T10:52Z,a,A\n"
      "m9,2003-07-01T10:52Z,a,\"never closed\n");
  EXPECT_EQ(r.descriptions, (std::vector<std::string>{
                                "message 2 (id m2): no date",
                                "message 3 (id m3): bad date 'yesterday'",
                                "message 4 (id m4): no author",
                                "message 5: malformed: empty id",
                                "message 6 (id m6): malformed: 3 fields, 4 expected",
                                "message 7 (id m7): malformed: 5 fields, 4 expected",
                                "message 8 (id m8): bad date '2003-02-30T10:52Z'",
                                "message 9 (id m9): malformed: a quoted field not closed at the end of the file",
                            }));
  // Eight rows are skipped and one is good, and all nine are returned.
  EXPECT_EQ(r.messages.size(), 9u);
  // A quote still open at the end of the file costs only its own row and is not a failure of the
  // reading.
  EXPECT_EQ(r.failure, "");
}

TEST(ArchiveCsvTest, Detection) {
  const struct {
    const char* head;
    ArchiveFormat want;
  } cases[] = {
      {"From john@example.com Tue Jul  1 10:52:37 2003\n", ArchiveFormat::kMbox},
      {"From ", ArchiveFormat::kMbox},
      {"id,time,author\n", ArchiveFormat::kCsv},
      {"ID , Time , Author , Name\r\nrest", ArchiveFormat::kCsv},
      {"\xEF\xBB\xBFid,time,author", ArchiveFormat::kCsv},
      {"\"id\",\"time\",\"author\",\"x,y\"\n", ArchiveFormat::kCsv},
      {"author;time;id\n", ArchiveFormat::kNeither},  // not comma-separated
      {"id,time,name\n", ArchiveFormat::kNeither},
      {"id,date,author\n", ArchiveFormat::kNeither},
      {"idx,time,author\n", ArchiveFormat::kNeither},
      {"\nid,time,author\n", ArchiveFormat::kNeither},
      {">From x\n", ArchiveFormat::kNeither},
      // A message file: a header block holding a field every mail has.
      {"From: john@example.com\n", ArchiveFormat::kMessage},
      {"Return-Path: <a@b>\nReceived: from x\n\tby y\nSubject: hi\n\nbody", ArchiveFormat::kMessage},
      {"subject: hi\r\nDATE: 1 Jul 2003 10:00 +0000\r\n\r\n", ArchiveFormat::kMessage},
      {"Subject: hi\nX-Y: 1\nMessage-I", ArchiveFormat::kNeither},  // cut before a known one
      {"Subject: hi\nMessage-ID: <1@x>", ArchiveFormat::kMessage},
      {"Subject: hi\n\nFrom: a@b\n", ArchiveFormat::kNeither},  // in the body
      {"Date: x\nnot a header\n\n", ArchiveFormat::kNeither},
      {" Date: x\n\n", ArchiveFormat::kNeither},
      {"hello: world\n", ArchiveFormat::kNeither},
      {"Da te: x\nFrom: a@b\n", ArchiveFormat::kNeither},
      {"", ArchiveFormat::kNeither},
      {"\x1f\x8b\x08", ArchiveFormat::kNeither},
  };
  for (const auto& c : cases) EXPECT_EQ(detectFormat(c.head), c.want) << c.head;
}

// The same bytes are detected the same whatever sizes the source's reads
// come in: a header line cut by a short read is not taken for a whole one.
TEST(ArchiveCsvTest, DetectionDoesNotDependOnReadSizes) {
  const std::string longLine = "From: a@b\n" + std::string(200, 'M') + "\nmore\n";
  const std::string longFirst = "id,time,author" + std::string(70000, ' ') + "\n1,2,3\n";
  for (const std::string& bytes : {longLine, longFirst, std::string("From: a@b\n")}) {
    std::vector<ArchiveFormat> seen;
    for (size_t piece : {1, 7, 67, 4096, 1 << 16}) {
      auto source = stringByteSource(bytes, "x", piece);
      ReaderLimits limits;
      limits.readBytes = piece;
      seen.push_back(openArchive(*source, std::nullopt, limits).format);
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), seen.back()), 5) << bytes.substr(0, 20);
  }
  // Signatures of several kilobytes may come before the fields every mail has.
  std::string signed_ = "DKIM-Signature: v=1;\n";
  for (int i = 0; i < 100; ++i) signed_ += "\tb=" + std::string(70, 'A') + "\n";
  signed_ += "From: a@b\nDate: Tue, 1 Jul 2003 10:52:37 +0000\n\nbody\n";
  for (size_t piece : {7, 1 << 16}) {
    auto source = stringByteSource(signed_, "x", piece);
    ReaderLimits limits;
    limits.readBytes = piece;
    EXPECT_EQ(openArchive(*source, std::nullopt, limits).format, ArchiveFormat::kMessage) << piece;
  }
}

TEST(ArchiveCsvTest, NotAHeaderFails) {
  // Forced: the first line must still name the columns.
  auto source = stringByteSource("a,b,c\n1,2,3\n", "x.csv");
  // Naming the format skips detection, so the bad header becomes an error with a reason. With
  // detection, similar bytes give an ok result, which is why callers must check the reader as well
  // as the result.
  OpenedArchive opened = openArchive(*source, ArchiveFormat::kCsv);
  EXPECT_EQ(opened.reader, nullptr);
  EXPECT_EQ(readResultText(opened.result),
            "x.csv: bad CSV (the first line names no id, time and author columns)");
  // Detected: neither, and no reader.
  auto other = stringByteSource("a,b,c\n", "x.csv");
  OpenedArchive neither = openArchive(*other, std::nullopt);
  EXPECT_TRUE(neither.result.ok());
  EXPECT_EQ(neither.format, ArchiveFormat::kNeither);
  EXPECT_EQ(neither.reader, nullptr);
}

// Lines inside a quoted field that read as rows of their own when a parse
// starts there: the pieces cut among them are parsed again after the field.
TEST(ArchiveCsvTest, QuotedLinesAcrossPieces) {
  std::string quoted;
  for (int i = 0; i < 20; ++i) quoted += "m" + std::to_string(100 + i) + ",2003-07-01T10:52Z,b,\"\"q\n";
  const Read r = readCsv("id,time,author,name\nm1,2003-07-01T10:52Z,a,\"" + quoted + "end\"\nm2,2003-07-01T10:52Z,c,C\n");
  ASSERT_EQ(r.messages.size(), 2u);
  EXPECT_EQ(r.messages[0].substr(0, 4), "m1 |");
  EXPECT_EQ(r.messages[1], "m2 | 2003-07-01 10:52:00 Tue +0000 | c | C");
  EXPECT_EQ(r.failure, "");
}

TEST(ArchiveCsvTest, OverlongFieldEndsTheReading) {
  ReaderLimits limits;
  limits.maxCsvFieldBytes = 1000;
  Read r = readCsv("id,time,author\nm1,2003-07-01T10:52Z,a\nm2,\"" + std::string(5000, 'x'), limits);
  EXPECT_EQ(r.messages, std::vector<std::string>{"m1 | 2003-07-01 10:52:00 Tue +0000 | a | "});
  EXPECT_EQ(r.failure, "in.csv: bad CSV (a field over 1000 bytes)");
  // Closed, and rows after it: the reading ends there all the same, however
  // the bytes come.
  r = readCsv("id,time,author\nm1,2003-07-01T10:52Z,a\nm2,\"" + std::string(5000, 'x') +
                  "\",a\nm3,2003-07-01T10:52Z,a\n",
              limits);
  EXPECT_EQ(r.messages, std::vector<std::string>{"m1 | 2003-07-01 10:52:00 Tue +0000 | a | "});
  EXPECT_EQ(r.failure, "in.csv: bad CSV (a field over 1000 bytes)");
}

}  // namespace
}  // namespace palimber::archive
