/*
 * Checks how printed items are laid out on a channel, and where a report goes once its channel is
 * chosen. The first tests print into memory with a given width and line end, then compare the text
 * and sometimes the column. The fixture asks for the report channel and opens screen, printer and
 * file on fake devices. The last tests run the whole program on typed answers, following the
 * printer from the menu to the exit code. Output is read only after its channel was flushed,
 * closed or destroyed.
 */
#include "console/channel.h"

#include <gtest/gtest.h>

#include <string>

#include "app/program.h"
#include "db/run_state.h"
#include "console/fatal_error.h"
#include "console/print.h"
#include "console/report_channel.h"
#include "db/record_format.h"
#include "tests/support/fake_platform.h"
#include "tests/support/string_channel.h"

namespace palimber {
namespace {

using testing::FakePlatform;

using testing::StringChannel;

// As an item of print() this ends the line with the channel's own line end, so on a "\n" channel
// no "\r" shows up.
const std::string kLineBreak = "\r\n";

TEST(PrintTest, NumbersCarryASignPositionAndATrailingBlank) {
  StringChannel c(80);
  // A number takes a blank or a minus sign, its digits and one blank: 7 gives " 7 " and -7 gives
  // "-7 ".
  print(c, {"a", 7, "b"});
  print(c, {"a", -7, "b"});
  print(c, {"Sorting work file", 3, "..."});
  print(c, {"Total:", int64_t{1234}, "messages"});
  print(c, {0, int16_t{-32768}}, LineEnd::kKeep);
  // Columns count from 1: " 0 " and "-32768 " fill 3 + 7 = 10 positions, so the next one is 11.
  EXPECT_EQ(c.column(), 11);
  EXPECT_EQ(c.text(),
            "a 7 b\n"
            "a-7 b\n"
            "Sorting work file 3 ...\n"
            "Total: 1234 messages\n"
            " 0 -32768 ");
}

TEST(PrintTest, LineBreakEndsTheLine) {
  StringChannel c(80);
  // The closing item breaks the line and print() then ends it again, which makes the empty line
  // after the text.
  print(c, {kLineBreak, "Invalid response.", kLineBreak});
  print(c, {"x"}, LineEnd::kKeep);
  print(c, {kLineBreak}, LineEnd::kKeep);
  print(c, {"one", kLineBreak, "two"});
  print(c, {""});
  EXPECT_EQ(c.text(), "\nInvalid response.\n\nx\none\ntwo\n\n");
}

TEST(PrintTest, ItemsThatDoNotFitStartTheNextLine) {
  const std::string s70(70, 'a'), s10(10, 'b'), s11(11, 'c'), s200(200, 'd');
  StringChannel c(80);
  print(c, {s70, s10});  // ends exactly at column 80
  print(c, {s70, s11});  // one too many: moved
  print(c, {s200});      // at column 1 nothing is moved; full lines go on
  print(c, {"x", s200}, LineEnd::kKeep);
  // 200 characters are 80 + 80 + 40, so the next free column is 41.
  EXPECT_EQ(c.column(), 41);
  EXPECT_EQ(c.text(), s70 + s10 + "\n" +
                          s70 + "\n" + s11 + "\n" +
                          std::string(80, 'd') + "\n" + std::string(80, 'd') + "\n" + std::string(40, 'd') + "\n" +
                          "x\n" + std::string(80, 'd') + "\n" + std::string(80, 'd') + "\n" + std::string(40, 'd'));
}

TEST(PrintTest, NumberItemsFollowTheSameRule) {
  StringChannel c(80);
  print(c, {std::string(75, '.'), 12345});  // " 12345 " needs 7 positions, 5 are left
  EXPECT_EQ(c.text(), std::string(75, '.') + "\n 12345 \n");
}

TEST(PrintTest, TextFilesHaveNoWidth) {
  StringChannel c(0, "\r\n");
  const std::string s200(200, 'x');
  // Width 0 turns wrapping off: all 400 characters stay on one line.
  print(c, {s200, s200});
  print(c, {"a", kLineBreak, "b"});
  EXPECT_EQ(c.text(), s200 + s200 + "\r\na\r\nb\r\n");
}

TEST(PrintTest, TabPositions) {
  StringChannel c(80);
  print(c, {"abc"}, LineEnd::kKeep);
  // "abc" leaves the column at 4, so 14 - 4 = 10 blanks are written.
  c.tab(14);  // before the column: blanks up to it
  print(c, {"x"}, LineEnd::kKeep);
  c.tab(15);  // at the column: nothing
  print(c, {"y"}, LineEnd::kKeep);
  c.endLine();
  print(c, {std::string(19, 'z')}, LineEnd::kKeep);
  EXPECT_EQ(c.column(), 20);
  c.tab(14);  // past it: a new line and 13 blanks
  print(c, {"w"});
  EXPECT_EQ(c.text(), "abc" + std::string(10, ' ') + "xy\n" + std::string(19, 'z') + "\n" +
                          std::string(13, ' ') + "w\n");
}

// Found by fuzzing: a tab to a column past the width waited forever for
// the wrap to let it get there.
TEST(PrintTest, TabPastTheWidthCountsFromTheLineStart) {
  StringChannel c(80);
  print(c, {"ab"}, LineEnd::kKeep);
  // 90 - 80 = 10, and from column 3 that takes 7 blanks.
  c.tab(90);  // column 10 of the line
  print(c, {"x"});
  // At the start of a line a tab to 0 adds neither a blank nor a new line.
  c.tab(0);
  print(c, {"y"});
  EXPECT_EQ(c.text(), "ab" + std::string(7, ' ') + "x\ny\n");
}

TEST(PrintTest, ConsoleAndPrinterLineEnds) {
  FakePlatform fake;
  {
    TerminalChannel console(fake.terminal);
    print(console, {"one", kLineBreak, "two"});
    print(console, {std::string(81, 'x')});
  }
  EXPECT_EQ(fake.terminal.output, "one\ntwo\n" + std::string(80, 'x') + "\nx\n");

  std::unique_ptr<Device> d;
  ASSERT_TRUE(fake.printer.open(&d).ok());
  DeviceChannel printer(std::move(d));
  print(printer, {"one", kLineBreak, "two"});
  print(printer, {std::string(81, 'x')});
  printer.close();
  EXPECT_EQ(fake.printer.printed, "one\r\ntwo\r\n" + std::string(80, 'x') + "\r\nx\r\n");
}

// The report channel question and the three channels it opens.
class ReportChannelTest : public ::testing::Test {
 protected:
  ReportChannelTest() : state(fake.platform) { state.sectionText = "12"; }
  std::string console() {
    state.console.flush();
    return fake.terminal.output;
  }
  // Must stay declared before state, which is built from fake.platform and has to be destroyed
  // first.
  FakePlatform fake;
  RunState state;
};

TEST_F(ReportChannelTest, AsksUntilSPOrF) {
  // The first three answers are refused, "SP" too because just one letter counts; each refusal
  // prints the message and asks again. The lower-case "s" is accepted.
  for (const char* a : {"x", "", "SP", "s"}) fake.terminal.feed(a);
  ReportChannelChoice c = chooseReportChannel(state.console, state.sectionText);
  EXPECT_EQ(c.name, "SCRN:");
  EXPECT_EQ(c.kind, ReportChannelKind::kScreen);
  const std::string q = "Output to Screen, Printer, or File STATS.12?  SPF: ";
  const std::string no = "Invalid response. Please enter S, P, or F.\n";
  EXPECT_EQ(console(), q + "x\n" + no + q + "\n" + no + q + "SP\n" + no + q + "s\n");

  // Blanks around the letter and its case do not matter.
  fake.terminal.feed(" p ");
  c = chooseReportChannel(state.console, state.sectionText);
  EXPECT_EQ(c.name, "LPT1:");
  EXPECT_EQ(c.kind, ReportChannelKind::kPrinter);
  fake.terminal.feed("F");
  c = chooseReportChannel(state.console, state.sectionText);
  EXPECT_EQ(c.name, "STATS.12");
  EXPECT_EQ(c.kind, ReportChannelKind::kFile);
}

TEST_F(ReportChannelTest, ScreenSharesTheConsoleInOrder) {
  // This is a second channel on the terminal that state.console also writes to. The lines must
  // come out in the order of the print() calls, with no flush in between.
  std::unique_ptr<Channel> screen = openReportChannel(state.platform, {"SCRN:", ReportChannelKind::kScreen});
  print(state.console, {"console 1"});
  print(*screen, {"screen 1"});
  print(state.console, {"console 2"});
  print(*screen, {"screen", 2}, LineEnd::kKeep);
  state.console.flush();
  screen->close();
  EXPECT_EQ(fake.terminal.output, "console 1\nscreen 1\nconsole 2\nscreen 2 ");
}

TEST_F(ReportChannelTest, PrinterGetsCrLfLines) {
  std::unique_ptr<Channel> p = openReportChannel(state.platform, {"LPT1:", ReportChannelKind::kPrinter});
  print(*p, {"Statistics for database ", "FORUM.12", kLineBreak});
  p->close();
  EXPECT_EQ(fake.printer.printed, "Statistics for database FORUM.12\r\n\r\n");
}

TEST_F(ReportChannelTest, PrinterFailures) {
  fake.printer.available = false;
  try {
    openReportChannel(state.platform, {"LPT1:", ReportChannelKind::kPrinter});
    ADD_FAILURE() << "no fatal error";
  } catch (const FatalError& e) {
    EXPECT_EQ(errorMessage(e.kind), "Device unavailable");
  }
  fake.printer.available = true;
  fake.printer.failOnClose = true;
  // Opening and printing succeed here, so they stand outside the try; the device's error comes out
  // of close().
  std::unique_ptr<Channel> p = openReportChannel(state.platform, {"LPT1:", ReportChannelKind::kPrinter});
  print(*p, {"x"});
  try {
    p->close();
    ADD_FAILURE() << "no fatal error";
  } catch (const FatalError& e) {
    EXPECT_EQ(errorMessage(e.kind), "Device I/O error");
  }
}

TEST_F(ReportChannelTest, FileIsCreatedAnewWithCrLfAndNoWidth) {
  fake.fs.put("STATS.12", "an earlier report that is longer than the new one\r\n");
  std::unique_ptr<Channel> f = openReportChannel(state.platform, {"STATS.12", ReportChannelKind::kFile});
  // 100 characters would wrap on an 80-column channel; in the file they stay on one line.
  print(*f, {std::string(100, 'x'), kLineBreak});
  f->close();
  EXPECT_EQ(fake.fs.get("STATS.12"), std::string(100, 'x') + "\r\n\r\n");
}

// The printer from the menu on: the program pipes the report to the printer
// and reports a printer that cannot be reached.
std::string oneRecord() {
  MessageRecord r;
  r.msgNumber = 5;
  r.date = 13477;
  r.hourDay = 112;
  // This is 12345 * 8192 + 6789, a value the dump line tests use as well.
  r.userid = 101137029;
  uint8_t b[kRecordSize];
  encodeRecord(r, b);
  // The length is passed because the record holds zero bytes, at which a plain C string would end.
  return std::string(reinterpret_cast<char*>(b), kRecordSize);
}

TEST(PrinterRunTest, StatisticsOnThePrinter) {
  FakePlatform f;
  f.fs.put("FORUM.12", oneRecord());
  // Q follows the choice of the printer at once, so only the heading and its empty line are
  // printed.
  for (const char* a : {"12", "S", "P", "Q", "Q"}) f.terminal.feed(a);
  EXPECT_EQ(runProgram(f.platform, {}), 0);
  EXPECT_EQ(f.printer.printed, "Statistics for database FORUM.12\r\n\r\n");
}

TEST(PrinterRunTest, UnreachablePrinterEndsTheRun) {
  FakePlatform f;
  f.fs.put("FORUM.12", oneRecord());
  f.printer.available = false;
  // The run ends at P, so both Q answers stay unread and the message is the last output.
  for (const char* a : {"12", "S", "P", "Q", "Q"}) f.terminal.feed(a);
  EXPECT_EQ(runProgram(f.platform, {}), 1);
  const std::string tail = "STATS.12?  SPF: P\n\nDevice unavailable (LPT1:)\n";
  // Without this check a shorter output would make the unsigned subtraction below wrap around.
  ASSERT_GE(f.terminal.output.size(), tail.size());
  EXPECT_EQ(f.terminal.output.substr(f.terminal.output.size() - tail.size()), tail) << f.terminal.output;
  EXPECT_EQ(f.fs.get("FORUM.12"), oneRecord());
}

}  // namespace
}  // namespace palimber
