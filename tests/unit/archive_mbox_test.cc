#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/byte_source.h"
#include "archive/mbox_separator.h"
#include "tests/support/archive_show.h"

namespace palimber::archive {
namespace {

using testing::showMessage;

struct Read {
  std::vector<std::string> messages;      // showMessage of each
  std::vector<std::string> descriptions;  // of the skipped ones
  ReadStatus last = ReadStatus::kEnd;
};

Read readFrom(ByteSource& source, const ReaderLimits& limits) {
  Read out;
  OpenedArchive opened = openArchive(source, ArchiveFormat::kMbox, limits);
  EXPECT_TRUE(opened.result.ok()) << readResultText(opened.result);
  if (!opened.reader) return out;
  ArchiveMessage m;
  uint64_t ordinal = 0;
  while ((out.last = opened.reader->next(m)) == ReadStatus::kMessage) {
    EXPECT_EQ(m.ordinal, ++ordinal);
    out.messages.push_back(showMessage(m));
    if (m.skip != SkipReason::kNone) out.descriptions.push_back(m.description);
    if (out.messages.size() > 100000) break;  // a reader that does not advance
  }
  // The end stays the end.
  EXPECT_EQ(opened.reader->next(m), out.last);
  return out;
}

// Reads `bytes` whole and again in pieces of 1, 2, 3, 5 and 7 bytes: every
// boundary between two reads must give the same messages.
Read readMbox(const std::string& bytes, ReaderLimits limits = {}) {
  auto whole = stringByteSource(bytes, "in.mbox");
  Read first = readFrom(*whole, limits);
  for (size_t piece : {1, 2, 3, 5, 7}) {
    ReaderLimits small = limits;
    small.readBytes = std::min<size_t>(small.readBytes, piece);
    auto source = stringByteSource(bytes, "in.mbox", piece);
    Read again = readFrom(*source, small);
    EXPECT_EQ(again.messages, first.messages) << "in pieces of " << piece;
    EXPECT_EQ(again.descriptions, first.descriptions) << "in pieces of " << piece;
  }
  // Scanned on one thread and parsed on two others from the second message
  // on, and with no thread at all: the same messages in the same order.
  for (int workers : {0, 2}) {
    ReaderLimits threads = limits;
    threads.workers = workers;
    threads.aloneMessages = 1;
    threads.readBytes = std::min<size_t>(threads.readBytes, 3);
    auto source = stringByteSource(bytes, "in.mbox", 3);
    Read again = readFrom(*source, threads);
    EXPECT_EQ(again.messages, first.messages) << workers << " workers";
    EXPECT_EQ(again.descriptions, first.descriptions) << workers << " workers";
    EXPECT_EQ(again.last, first.last) << workers << " workers";
  }
  return first;
}

std::vector<std::string> messagesOf(const std::string& bytes) { return readMbox(bytes).messages; }

const char kFirst[] =
    "From john@example.com Tue Jul  1 10:52:37 2003\n"
    "Message-ID: <1@example.com>\n"
    "Date: Tue, 1 Jul 2003 10:52:37 +0200\n"
    "From: John Smith <John@Example.com>\n"
    "Subject: Hello\n"
    "\n"
    "Body line one.\n";
const char kFirstShown[] = "1@example.com | 2003-07-01 10:52:37 Tue +0200 | john@example.com | John Smith";

// A message with the empty line that ends it; `body` is empty or ends in "\n".
std::string message(const std::string& id, const std::string& day, const std::string& body) {
  return "From x@y Mon Jul  7 09:00:00 2003\nMessage-ID: <" + id + ">\nDate: " + day +
         " Jul 2003 09:00 +0000\nFrom: x@y\n\n" + body + "\n";
}

std::string shown(const std::string& id, const std::string& day) {
  return id + " | 2003-07-" + (day.size() == 1 ? "0" : "") + day + " 09:00:00 " +
         (day == "1" ? "Tue" : day == "2" ? "Wed" : "Thu") + " +0000 | x@y | ";
}

TEST(ArchiveMboxTest, SplitsAtFromLinesAfterAnEmptyLine) {
  const std::string body =
      "Paragraph one.\n"
      ">From here a quoted line: never a separator.\n"
      "From the same paragraph: no empty line before it.\n"
      "\n"
      ">From after an empty line, quoted.\n"
      "\n"
      "From\n"                 // no blank after From
      "\n"
      "From:not a separator\n"
      "\n"
      " From indented\n"
      "\n";
  EXPECT_EQ(messagesOf(message("a", "1", body) + message("b", "2", "x\n") + message("c", "3", "")),
            (std::vector<std::string>{shown("a", "1"), shown("b", "2"), shown("c", "3")}));
  // After an empty line, a line in the separators' form starts a message
  // even inside what was meant as a body; prose does not.
  EXPECT_EQ(messagesOf(message("a", "1", "text\n\nFrom here on\nMore\n")).size(), 1u);
  EXPECT_EQ(messagesOf(message("a", "1", "text\n\nFrom a@b Tue Jul  1 10:00:00 2003\nMore\n")).size(), 2u);
}

TEST(ArchiveMboxTest, SeparatorLineForms) {
  const struct {
    const char* line;
    bool separator;
  } cases[] = {
      {"From john@example.com Tue Jul  1 10:52:37 2003", true},
      {"From john@example.com Tue Jul 1 10:52:37 2003", true},
      {"From john@example.com  Tue Jul 01 10:52 2003", true},
      {"From MAILER-DAEMON Fri Jan 31 23:59:60 1997", true},
      {"From - Mon Jan 01 00:00:00 2024", true},
      {"From john@example.com Tue Jul  1 10:52:37 2003 +0200", true},
      {"From john@example.com Tue Jul  1 10:52:37 PDT 2003", true},
      {"From john@example.com Tue Jul  1 10:52:37 -0700 2003", true},
      {"From john@example.com tue jul  1 10:52:37 2003\r", true},
      {"From john Tue Jul  1 10:52:37 2003 remote from uunet", true},
      {"From john\tTue\tJul 1 10:52:37 2003", true},
      // The list servers' archives.
      {"From john at example.com  Tue Jul  1 10:52:37 2003", true},
      {"From john at example.com Tue Jul  1 10:52:37 2003 +0000", true},
      // Prose, quoted mails with other dates, and damaged lines.
      {"From the user's point of view, nothing changed.", false},
      {"From what I remember, Tue Jul 1 10:52:37 2003", false},
      {"From john@example.com Tue, 1 Jul 2003 10:52:37 +0200", false},
      {"From John Smith Tue Jul  1 10:52:37 2003", false},
      {"From john@example.com", false},
      {"From john@example.com Tue Jul  1 2003", false},
      {"From  Tue Jul  1 10:52:37 2003", false},
      {"From Tue Jul  1 10:52:37 2003", false},
      {"From john@example.com Tue Jul 32 10:52:37 2003", false},
      {"From john@example.com Tue Jul  1 24:00:00 2003", false},
      {"From john@example.com Tue Jul  1 10:5:37 2003", false},
      {"From john@example.com Tue Jul  1 10:52:37 03", false},
      {"From john@example.com Tue Jul  1 10:52:37 2003 and more", false},
      {"From john@example.com Tue Jul  1 10:52:37 2003 +0200 +0200", false},
      {"From john@example.com Tue Juli  1 10:52:37 2003", false},
      {"From john at example.com at Tue Jul  1 10:52:37 2003", false},
      {"From:john@example.com Tue Jul  1 10:52:37 2003", false},
      {">From john@example.com Tue Jul  1 10:52:37 2003", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isSeparatorLine(c.line), c.separator) << c.line;
}

// Bodies as mail archives hold them: "From " lines after empty lines that
// are prose, quoted mails with a date of another form, and quoting of the
// separators' form in the mboxo and mboxrd ways.
TEST(ArchiveMboxTest, BodyLinesStartNoMessage) {
  const std::string body =
      "From the user's point of view, nothing changed.\n"
      "\n"
      "From what I remember the second file.\n"
      "\n"
      "From jane@example.org Tue, 1 Jul 2003 08:00:00 +0200\n"
      "Message-ID: <quoted@example.org>\n"
      "Date: Tue, 1 Jul 2003 08:00:00 +0200\n"
      "From: Jane <jane@example.org>\n"
      "\n"
      "Quoted text.\n"
      "\n"
      ">From jane@example.org Tue Jul  1 08:00:00 2003\n"
      "\n"
      ">>From jane@example.org Tue Jul  1 08:00:00 2003\n"
      "\n"
      "From\n";
  EXPECT_EQ(messagesOf(message("a", "1", body) + message("b", "2", body) + message("c", "3", body)),
            (std::vector<std::string>{shown("a", "1"), shown("b", "2"), shown("c", "3")}));
}

// mboxcl2: a body of Content-Length bytes may hold separator lines.
TEST(ArchiveMboxTest, ContentLengthCoversSeparatorLines) {
  const std::string inner = "From jane@example.org Tue Jul  1 08:00:00 2003\nMessage-ID: <q>\n"
                            "Date: 1 Jul 2003 08:00 +0000\nFrom: jane@example.org\n\nquoted\n";
  const std::string body = "Forwarded:\n\n" + inner + "\nend\n";
  const auto counted = [&](const std::string& id, const std::string& day, size_t length,
                           const std::string& text) {
    return "From x@y Mon Jul  7 09:00:00 2003\nMessage-ID: <" + id + ">\nDate: " + day +
           " Jul 2003 09:00 +0000\nFrom: x@y\nContent-Length: " + std::to_string(length) + "\n\n" +
           text + "\n";
  };
  const std::vector<std::string> two = {shown("a", "1"), shown("b", "2")};
  // Followed by a separator, or by the end, with or without the empty line.
  EXPECT_EQ(messagesOf(counted("a", "1", body.size(), body) + counted("b", "2", body.size(), body)), two);
  EXPECT_EQ(messagesOf(counted("a", "1", body.size(), body) + message("b", "2", "x\n")), two);
  EXPECT_EQ(messagesOf(message("b", "2", "") + counted("a", "1", body.size(), body)),
            (std::vector<std::string>{shown("b", "2"), shown("a", "1")}));
  EXPECT_EQ(messagesOf(counted("a", "1", body.size(), body).substr(0, 1000) + "\n\n\n").size(),
            1u);
  // A length that does not end at a separator is not believed: the body
  // runs to the separator after an empty line, the quoted one here.
  for (size_t wrong : {body.size() - 1, body.size() + 2, body.size() - 4, size_t{5}, size_t{0},
                       body.size() + 1000}) {
    EXPECT_EQ(messagesOf(counted("a", "1", wrong, body) + message("b", "2", "")),
              (std::vector<std::string>{shown("a", "1"), "q | 2003-07-01 08:00:00 Tue +0000 | jane@example.org | ",
                                        shown("b", "2")}))
        << wrong;
  }
  // "12 bytes" is no plain number; nor are longer bodies than the limit trusted.
  std::string words = counted("a", "1", body.size(), body);
  words.replace(words.find(std::to_string(body.size())), std::to_string(body.size()).size(), "12 bytes");
  EXPECT_EQ(messagesOf(words).size(), 2u);
  ReaderLimits limits;
  limits.maxCountedBodyBytes = body.size() - 1;
  EXPECT_EQ(readMbox(counted("a", "1", body.size(), body), limits).messages.size(), 2u);
  limits.maxCountedBodyBytes = body.size();
  EXPECT_EQ(readMbox(counted("a", "1", body.size(), body), limits).messages.size(), 1u);
  // CRLF line ends are counted as written.
  std::string crlf;
  for (char c : body) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  std::string file = counted("a", "1", crlf.size(), crlf) + counted("b", "2", 0, "");
  std::string both;
  for (size_t i = 0; i < file.size(); ++i) {
    if (file[i] == '\n' && (i == 0 || file[i - 1] != '\r')) both += '\r';
    both += file[i];
  }
  EXPECT_EQ(messagesOf(both), two);
}

TEST(ArchiveMboxTest, LineEndsAndFileEdges) {
  std::string crlf;
  for (char c : message("a", "1", "Line\n\nLine\n") + message("b", "2", "x\n")) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  EXPECT_EQ(messagesOf(crlf), (std::vector<std::string>{shown("a", "1"), shown("b", "2")}));
  // An empty line of "\r\n" after an LF line, as mixed files have.
  EXPECT_EQ(messagesOf(message("a", "1", "x\n\r\n") + message("b", "2", "")).size(), 2u);
  EXPECT_EQ(messagesOf(""), std::vector<std::string>{});
  EXPECT_EQ(messagesOf("\n\r\n\n"), std::vector<std::string>{});
  // Blank lines before the first message are passed over.
  EXPECT_EQ(messagesOf("\n\n" + message("a", "1", "")), std::vector<std::string>{shown("a", "1")});
  // One message, no newline at the end of the body, of the headers, of the From line.
  EXPECT_EQ(messagesOf(std::string(kFirst) + "Last line"), std::vector<std::string>{kFirstShown});
  EXPECT_EQ(messagesOf("From x\nMessage-ID: <1@example.com>\nDate: Tue, 1 Jul 2003 10:52:37 "
                       "+0200\nFrom: John Smith <John@Example.com>"),
            std::vector<std::string>{kFirstShown});
  EXPECT_EQ(messagesOf("From x").size(), 1u);
  // Headers right up to the next separator, no body.
  EXPECT_EQ(messagesOf(message("a", "1", "") + message("b", "2", "")).size(), 2u);
}

TEST(ArchiveMboxTest, HeaderFields) {
  const struct {
    const char* headers;  // after the From line, before the empty line
    const char* want;
  } cases[] = {
      {"Message-ID: <1@example.com>\nDate: Tue, 1 Jul 2003 10:52:37 +0200\nFrom: John Smith "
       "<John@Example.com>\n",
       kFirstShown},
      // Names in any case, blanks before the colon, the first of each counts.
      {"MESSAGE-id:<1@example.com>\ndate  : Tue, 1 Jul 2003 10:52:37 +0200\nFROM: John Smith "
       "<John@Example.com>\nDate: Wed, 2 Jul 2003 00:00 +0000\nFrom: other@example.com\n"
       "Message-ID: <2@example.com>\n",
       kFirstShown},
      // Folded fields, with the fold before the value, and ones not read in between.
      {"X-Long: one\n two\n three\nMessage-ID:\n <1@example.com>\nDate: Tue, 1 Jul 2003\n\t10:52:37 "
       "+0200\nFrom: John\n Smith\n <John@Example.com>\nReceived: by host;\n Tue, 1 Jul 2003\n",
       kFirstShown},
      // Ids as written: brackets and blanks go, the rest is kept exactly.
      {"Message-ID:   <  1@example.com  >  (comment)\nDate: Tue, 1 Jul 2003 10:52:37 "
       "+0200\nFrom: John Smith <John@Example.com>\n",
       kFirstShown},
      {"Message-ID: 1@example.com\nDate: Tue, 1 Jul 2003 10:52:37 +0200\nFrom: John Smith "
       "<John@Example.com>\n",
       kFirstShown},
      {"Message-ID: <Case@Example.com>\nDate: Tue, 1 Jul 2003 10:52:37 +0200\nFrom: a@b\n",
       "Case@Example.com | 2003-07-01 10:52:37 Tue +0200 | a@b | "},
      // ">From " lines among the headers are passed over.
      {">From old@host Mon Jun 30 2003\nMessage-ID: <1@example.com>\nDate: Tue, 1 Jul 2003 10:52:37 "
       "+0200\nFrom: John Smith <John@Example.com>\n",
       kFirstShown},
      // No id: the hash of the exact Date, From and Subject values.
      {"Date: Tue, 1 Jul 2003 10:52:37 +0200\nFrom: John <js@example.com>\nSubject: Hello\n",
       "~401e10f135e9fb56f0c311e7ed7a9da8 | 2003-07-01 10:52:37 Tue +0200 | js@example.com | John"},
      {"Message-ID: <>\nDate: Tue, 1 Jul 2003\n 10:52:37 +0200  \nFrom: John\n <js@example.com>\n"
       "Subject:    Hello\n",
       "~401e10f135e9fb56f0c311e7ed7a9da8 | 2003-07-01 10:52:37 Tue +0200 | js@example.com | John"},
      {"Message-ID:\nDate: Tue, 1 Jul 2003 10:52:37 +0200\nFrom: John <js@example.com>\nSubject: "
       "Hello again\n",
       "~9cd00d4ff552362bfd434d3ddc008754 | 2003-07-01 10:52:37 Tue +0200 | js@example.com | John"},
  };
  for (const auto& c : cases) {
    const std::string mbox = std::string("From x\n") + c.headers + "\nBody\n";
    EXPECT_EQ(messagesOf(mbox), std::vector<std::string>{c.want}) << c.headers;
  }
}

TEST(ArchiveMboxTest, SkipReasons) {
  using namespace std::string_literals;
  const struct {
    std::string headers;
    const char* description;
  } cases[] = {
      {"Message-ID: <1@x>\nFrom: a@b\n", "message 1 (id 1@x): no date"},
      {"Message-ID: <1@x>\nDate: yesterday\nFrom: a@b\n", "message 1 (id 1@x): bad date 'yesterday'"},
      {"Message-ID: <1@x>\nDate:\nFrom: a@b\n", "message 1 (id 1@x): bad date ''"},
      // Shown on one line, shortened.
      {"Message-ID: <1@x>\nDate: \x01" + std::string(70, 'x') + "\nFrom: a@b\n",
       "message 1 (id 1@x): bad date '?xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...'"},
      {"Message-ID: <1@x>\nDate: 1 Jul 2003 10:00 +0000\n", "message 1 (id 1@x): no author"},
      {"Message-ID: <1@x>\nDate: 1 Jul 2003 10:00 +0000\nFrom: John Smith\n",
       "message 1 (id 1@x): no author in 'John Smith'"},
      {"Message-ID: <1@x>\nDate: 1 Jul 2003 10:00 +0000\nFrom: a@b\nthis is no header\n",
       "message 1 (id 1@x): malformed: line that is no header field 'this is no header'"},
      {"Message-ID: <1@x>\nDate: 1 Jul 2003 10:00 +0000\nFrom: a@b\nX-Bin\xFF: 1\n",
       "message 1 (id 1@x): malformed: line that is no header field 'X-Bin\xFF: 1'"},
      {"Message-ID: <1@x>\nDate: 1 Jul 2003 10:00 +0000\nFrom: a@b\nX: a\0b\n"s,
       "message 1 (id 1@x): malformed: zero byte in the header block"},
      {" folded first\nMessage-ID: <1@x>\nDate: 1 Jul 2003 10:00 +0000\nFrom: a@b\n",
       "message 1 (id ~0880944c85ab1be95aa07330551e1b4d): malformed: header block starts with a "
       "continuation line"},
      // Fields after the bad line are not read: the id is made from nothing.
      {": no name\nMessage-ID: <1@x>\n",
       "message 1 (id ~0880944c85ab1be95aa07330551e1b4d): malformed: line that is no header field "
       "': no name'"},
  };
  for (const auto& c : cases) {
    const std::string mbox = "From x\n" + c.headers + "\nBody\n\n" + message("next", "2", "");
    Read r = readMbox(mbox);
    ASSERT_EQ(r.messages.size(), 2u) << c.headers;
    EXPECT_EQ(r.descriptions, std::vector<std::string>{c.description}) << c.headers;
    EXPECT_EQ(r.messages[1], shown("next", "2")) << c.headers;
  }
}

TEST(ArchiveMboxTest, HeaderBlockLimit) {
  ReaderLimits limits;
  limits.maxHeaderBytes = 200;
  limits.readBytes = 64;
  const std::string from = "From x\n";
  const std::string fields = "Message-ID: <1@x>\nDate: 1 Jul 2003 10:00 +0000\nFrom: a@b\n";
  const std::string filler(200 - from.size() - fields.size() - 4, 'y');
  // 200 bytes of From line and headers, "X: " and the filler included: still read.
  const std::string exact = from + fields + "X: " + filler + "\n";
  ASSERT_EQ(exact.size(), 200u);
  Read fits = readMbox(exact + "\nbody\n\n" + message("next", "2", ""), limits);
  EXPECT_EQ(fits.messages, (std::vector<std::string>{"1@x | 2003-07-01 10:00:00 Tue +0000 | a@b | ",
                                                     shown("next", "2")}));
  // The empty line after the block is not part of it, "\r\n" neither; nor
  // is the end of the data right at the limit.
  EXPECT_EQ(readMbox(exact + "\r\nbody\n", limits).descriptions, std::vector<std::string>{});
  EXPECT_EQ(readMbox(exact, limits).descriptions, std::vector<std::string>{});
  EXPECT_EQ(readMbox(exact + "Y", limits).descriptions.size(), 1u);
  // One byte more is too long, and so is a single line that never ends.
  const std::string over = from + fields + "X: y" + filler + "\n";
  Read tooLong = readMbox(over + "Y: z\n\nbody\n\n" + message("next", "2", ""), limits);
  EXPECT_EQ(tooLong.descriptions,
            std::vector<std::string>{"message 1 (id 1@x): malformed: header block too long (over 200 bytes)"});
  EXPECT_EQ(tooLong.messages.back(), shown("next", "2"));
  Read endless = readMbox("From x\nX: " + std::string(5000, 'z') + "\n\n" + message("next", "2", ""),
                          limits);
  EXPECT_EQ(endless.messages.size(), 2u);
  EXPECT_EQ(endless.messages.back(), shown("next", "2"));
  // A From line longer than the limit, alone in the file.
  EXPECT_EQ(readMbox("From " + std::string(1000, 'f'), limits).messages.size(), 1u);
}

TEST(ArchiveMboxTest, TextBeforeTheFirstFromLine) {
  // Read as mbox on request: a single message without its From line.
  EXPECT_EQ(messagesOf(std::string(kFirst).substr(std::string(kFirst).find('\n') + 1)),
            std::vector<std::string>{kFirstShown});
  EXPECT_EQ(messagesOf("\n\nDate: 1 Jul 2003 10:00 +0000\nFrom: a@b\n\n" + message("b", "2", "")).size(),
            2u);
  Read junk = readMbox("junk\n\n" + message("b", "2", ""));
  EXPECT_EQ(junk.descriptions.size(), 1u);
  EXPECT_EQ(junk.messages.back(), shown("b", "2"));
}

// Fails after handing out `good` bytes.
class FailingSource : public ByteSource {
 public:
  FailingSource(std::string bytes, size_t good) : bytes_(std::move(bytes)), good_(good) {}
  ReadResult read(char* buf, size_t capacity, size_t* got) override {
    *got = 0;
    if (at_ >= good_) return ReadResult::failure(ReadError::kReadFailed, name_, "Input/output error");
    *got = std::min(capacity, good_ - at_);
    std::copy(bytes_.begin() + static_cast<long>(at_), bytes_.begin() + static_cast<long>(at_ + *got), buf);
    at_ += *got;
    return ReadResult::success();
  }
  const std::string& name() const override { return name_; }

 private:
  std::string bytes_;
  size_t good_;
  size_t at_ = 0;
  std::string name_ = "bad.mbox";
};

TEST(ArchiveMboxTest, ReadErrorAfterSomeMessages) {
  const std::string mbox = message("a", "1", "x\n") + message("b", "2", "y\n") + message("c", "3", "z\n");
  const size_t third = mbox.find("From x@y", mbox.find("Message-ID: <c>") - 40);
  FailingSource source(mbox, third + 3);
  Read r = readFrom(source, ReaderLimits{});
  EXPECT_EQ(r.messages, (std::vector<std::string>{shown("a", "1"), shown("b", "2")}));
  EXPECT_EQ(r.last, ReadStatus::kError);
  FailingSource atOnce(mbox, 0);
  OpenedArchive opened = openArchive(atOnce, std::nullopt);
  EXPECT_EQ(readResultText(opened.result), "bad.mbox: read error (Input/output error)");
  EXPECT_EQ(opened.reader, nullptr);
}

// Cut anywhere, an archive gives the messages before the cut, the one cut
// into (whose fields may have changed), and nothing else.
TEST(ArchiveMboxTest, CutAtEveryLength) {
  const std::string mbox = std::string(kFirst) + "\n" + message("b", "2", "Body\n\nMore\n") +
                           message("c", "3", "") + "\n" + message("d", "1", "x");
  const std::vector<std::string> full = messagesOf(mbox);
  ASSERT_EQ(full.size(), 4u);
  for (size_t n = 0; n <= mbox.size(); ++n) {
    auto source = stringByteSource(mbox.substr(0, n), "cut", 3);
    ReaderLimits limits;
    limits.readBytes = 3;
    Read r = readFrom(*source, limits);
    ASSERT_LE(r.messages.size(), full.size()) << n;
    for (size_t k = 0; k + 1 < r.messages.size(); ++k) ASSERT_EQ(r.messages[k], full[k]) << n;
  }
}

}  // namespace
}  // namespace palimber::archive
