// make_mbox's writer against the readers: what the reader finds in a
// sample archive must be exactly the tally of what the writer put in.
#include <gtest/gtest.h>

#include <string>

#include "archive/archive_reader.h"
#include "archive/byte_source.h"
#include "tools/archive_tally.h"
#include "tools/mbox_sample.h"

namespace palimber::archive_tools {
namespace {

// Reads the bytes back through openArchive and counts the messages with ReaderTally. The result is
// the same kind of text that tallyText makes of the writer's own Tally, so the two can be compared
// as strings. An archive that does not open fails the expectation and yields an empty string.
std::string readTally(const std::string& bytes, size_t piece) {
  auto source = archive::stringByteSource(bytes, "sample", piece);
  archive::ReaderLimits limits;
  // With piece at the largest size_t the minimum keeps the default readBytes; with 4093 the limit
  // drops to 4093 or less.
  limits.readBytes = std::min<size_t>(limits.readBytes, piece);
  archive::OpenedArchive opened = archive::openArchive(*source, std::nullopt, limits);
  EXPECT_TRUE(opened.reader);
  if (!opened.reader) return "";
  ReaderTally tally;
  archive::ArchiveMessage m;
  archive::ReadStatus status;
  while ((status = opened.reader->next(m)) == archive::ReadStatus::kMessage) tally.add(m);
  // The loop stops on anything but kMessage, so this tells a proper end from a failure midway.
  EXPECT_EQ(status, archive::ReadStatus::kEnd);
  return tallyText(tally.tally());
}

TEST(ArchiveRoundTripTest, ReaderFindsWhatTheWriterWrote) {
  const struct {
    const char* what;
    SampleOptions options;
  } cases[] = {
      {"mbox", {3000, 40, 1, false, false, false, true}},
      {"mbox crlf", {2000, 40, 2, false, true, false, true}},
      {"mbox bulk", {500, 10, 3, false, false, true, true}},
      {"mbox clean", {500, 10, 4, false, false, false, false}},
      {"csv", {3000, 40, 1, true, false, false, true}},
      {"csv crlf", {2000, 40, 2, true, true, false, true}},
  };
  for (const auto& c : cases) {
    std::string bytes;
    const Tally wrote = writeSample(c.options, [&](std::string_view s) { bytes.append(s); });
    const std::string want = tallyText(wrote);
    // The sample holds what it should: every kind of skip, and duplicates.
    if (c.options.damage) {
      EXPECT_EQ(wrote.skipped.size(), 4u) << c.what;
      EXPECT_GT(wrote.duplicates, 0u) << c.what;
    }
    EXPECT_EQ(readTally(bytes, static_cast<size_t>(-1)), want) << c.what;
    // 4093 is not a power of two, so piece boundaries drift against any buffer of such a size.
    EXPECT_EQ(readTally(bytes, 4093), want) << c.what;
  }
}

// Every form of one set of messages holds the same messages: the readers
// find in each the tally of the plain mbox file.
TEST(ArchiveRoundTripTest, EveryFormHoldsTheSameMessages) {
  SampleOptions o;
  o.messages = 2000;
  o.authors = 40;
  o.seed = 9;
  o.scripts = true;
  std::string bytes;
  const std::string want = tallyText(writeSample(o, [&](std::string_view s) { bytes.append(s); }));
  for (bool crlf : {false, true}) {
    o.crlf = crlf;
    for (SampleForm form : {SampleForm::kMbox, SampleForm::kMboxrd, SampleForm::kMboxcl2, SampleForm::kListServer}) {
      o.form = form;
      bytes.clear();
      EXPECT_EQ(tallyText(writeSample(o, [&](std::string_view s) { bytes.append(s); })), want);
      EXPECT_EQ(readTally(bytes, 4093), want) << static_cast<int>(form) << " crlf " << crlf;
    }
    // Message files: one write each, read by the reader of message files.
    o.form = SampleForm::kMessages;
    ReaderTally tally;
    archive::ArchiveMessage m;
    writeSample(o, [&](std::string_view s) {
      auto source = archive::stringByteSource(std::string(s), "m.eml");
      archive::OpenedArchive opened = archive::openArchive(*source, archive::ArchiveFormat::kMessage);
      ASSERT_TRUE(opened.reader);
      ASSERT_EQ(opened.reader->next(m), archive::ReadStatus::kMessage);
      tally.add(m);
    });
    EXPECT_EQ(tallyText(tally.tally()), want) << "message files, crlf " << crlf;
  }
}

TEST(ArchiveRoundTripTest, EqualSeedsEqualFiles) {
  SampleOptions o;
  o.messages = 300;
  std::string a, b, c;
  writeSample(o, [&](std::string_view s) { a.append(s); });
  writeSample(o, [&](std::string_view s) { b.append(s); });
  o.seed = 2;
  writeSample(o, [&](std::string_view s) { c.append(s); });
  // Comparing inside EXPECT_TRUE keeps whole archives out of a failure message.
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == c);
}

}  // namespace
}  // namespace palimber::archive_tools
