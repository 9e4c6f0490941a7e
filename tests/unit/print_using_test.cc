/*
 * Checks formatted printing, in which a template's fields are filled from a list of items: & takes
 * a text of any length, and a run of # takes a number set to the right. Most tests print into a
 * string channel and compare the text, covering rounding, numbers too wide for their field, tabs
 * and reuse of the template. The last test builds lines directly in a string and requires the same
 * bytes as a channel without a width.
 */
#include <gtest/gtest.h>

#include <string>

#include "console/channel.h"
#include "console/fatal_error.h"
#include "console/print.h"
#include "tests/support/string_channel.h"

namespace palimber {
namespace {

using testing::StringChannel;

// kKeep leaves the line open, so the expected texts need no line break at the end.
std::string using1(std::string_view tmpl, std::initializer_list<UsingItem> items) {
  StringChannel c;
  printUsing(c, tmpl, items, LineEnd::kKeep);
  return c.text();
}

// Everything outside the fields is copied as it stands, and an empty text for a closing & prints
// nothing. 1234 / 30 = 41.133 fills the seven places of ####.## as "  41.13".
TEST(PrintUsingTest, TheProgramsTemplates) {
  const struct {
    std::string got;
    const char* want;
  } cases[] = {
      {using1("########  &   &   &  &", {123456, "1996/01/05", "09", "Fri", "12345,6789"}),
       "  123456  1996/01/05   09   Fri  12345,6789"},
      {using1("& ####.##&", {"Average messages per day", 1234.0 / 30, ""}),
       "Average messages per day   41.13"},
      {using1("&   &  ####", {"12345,6789", "Mon", 42}), "12345,6789   Mon    42"},
      {using1("&  #####", {"96/01/05", 5}), "96/01/05      5"},
      {using1("&  #####&", {"96/01/05", 5, "*"}), "96/01/05      5*"},
      {using1("&    #####", {"1996", 1234}), "1996     1234"},
      {using1("&    #####&", {"1996", 1234, "!"}), "1996     1234!"},
      {using1("&&&   ######", {"96", "/", "01", 5}), "96/01        5"},
      {using1("&&&   ######&", {"96", "/", "01", 5, "x"}), "96/01        5x"},
      {using1("&   #######", {"Jan", 7}), "Jan         7"},
      {using1("&   #######&", {"Jan", 7, "."}), "Jan         7."},
      {using1("& ###### & ######", {"From", 1, "to", 22}), "From      1 to     22"},
      {using1("###   ######  ####.###  ##.##", {7, 120, 4.5, 12.345}),
       "  7      120     4.500  12.35"},
      {using1("&   #######   ###.##", {"Mon", 12, 25.0}), "Mon        12    25.00"},
      {using1("###   ####   ####   ####   ####   ####   ####   ####", {23, 1, 2, 3, 4, 5, 6, 7}),
       " 23      1      2      3      4      5      6      7"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// The minus sign uses up one place, so -100 does not fit ###. A number that does not fit is
// printed in full behind a %. Width is judged after rounding: 99.999 becomes 100.00, six
// characters for the five of ##.##.
TEST(PrintUsingTest, NumberFields) {
  const struct {
    const char* tmpl;
    double v;
    const char* want;
  } cases[] = {
      {"###", 7, "  7"},
      {"###", -7, " -7"},
      {"###", 999, "999"},
      {"###", 1000, "%1000"},
      {"###", -100, "%-100"},
      {"#####", 1234567, "%1234567"},
      {"#####", 1e20, "%100000000000000000000"},
      {"##.##", 0.5, " 0.50"},
      {"####.##", 0.5, "   0.50"},
      {"####.##", -0.5, "  -0.50"},
      {"##.##", 99.99, "99.99"},
      {"##.##", 99.999, "%100.00"},  // rounding makes it too wide
      {"##.##", 100, "%100.00"},
      {"###.##", -99.5, "-99.50"},
      // Rounding as printf does, on the exact binary value.
      {"###", 2.5, "  2"},
      {"###", 3.5, "  4"},
      {"###", -2.5, " -2"},
      {"###", 0.5, "  0"},
      {"###", 1.5, "  2"},
      {"##.##", 0.125, " 0.12"},   // an exact tie: to the even digit
      {"##.##", 0.375, " 0.38"},
      {"##.##", 12.345, "12.35"},  // just above the tie in binary
      {"##.##", 1.005, " 1.00"},   // just below it
      {"##.##", 2.675, " 2.67"},
      {"####.###", 4.5, "   4.500"},
      // Nothing that rounds to zero shows a minus sign.
      {"###", -0.4, "  0"},
      {"###", -0.0, "  0"},
      {"##.##", -0.001, " 0.00"},
      {"##.##", -0.004, " 0.00"},
      {"##.##", -0.005, "-0.01"},  // binary value just past the tie
      {"##.##", -0.006, "-0.01"},
  };
  for (const auto& c : cases) EXPECT_EQ(using1(c.tmpl, {c.v}), c.want) << c.tmpl << " " << c.v;
}

// %1234567 takes eight characters in a field of six, so "b" and what follows stand two columns
// further right.
TEST(PrintUsingTest, OverflowMovesTheRestOfTheLine) {
  EXPECT_EQ(using1("&  #####", {"abc", 1234567}), "abc  %1234567");
  EXPECT_EQ(using1("& ###### & ######", {"a", 1234567, "b", 2}), "a %1234567 b      2");
}

// After the last item the fixed characters up to the next field are still printed, which is why
// "c" is followed by two blanks.
TEST(PrintUsingTest, TemplateStartsAgainForFurtherItems) {
  EXPECT_EQ(using1("&  #####", {"a", 1, "b", 2, "c"}), "a      1b      2c  ");
  EXPECT_EQ(using1(" ## ", {1, 2, 3}), "  1   2   3 ");
}

// Columns count from 1, so Tab{10} leaves nine characters before the next item. In the second
// line, 20 letters and two blanks are already past column 14, so the tab starts a new line and
// puts 13 blanks there.
TEST(PrintUsingTest, TabActsAfterTheCharactersThatFollowAField) {
  StringChannel c;
  printUsing(c, "### ", {1, Tab{10}, 2});
  printUsing(c, "&  #####", {"abcdefghijklmnopqrst", Tab{14}, 5});
  EXPECT_EQ(c.text(), "  1      " "  2 \n"
                      "abcdefghijklmnopqrst  \n" + std::string(13, ' ') + "    5\n");
}

// The line break item and the normal line end each give one "\n". Width 0 means no limit: the 100
// characters stay on one line.
TEST(PrintUsingTest, LineBreakItemAndLineEnd) {
  StringChannel c;
  printUsing(c, "& ####.##&", {"Average messages per day", 2.0, "\r\n"});
  EXPECT_EQ(c.text(), "Average messages per day    2.00\n\n");
  StringChannel text(0);
  printUsing(text, "&", {std::string(100, 'x')});
  EXPECT_EQ(text.text(), std::string(100, 'x') + "\n");
}

// A text meets a number field. ADD_FAILURE catches the case where printing returns normally, which
// would otherwise pass unnoticed.
TEST(PrintUsingTest, AnItemOfTheWrongKindIsAFunctionCallError) {
  StringChannel c;
  try {
    printUsing(c, "###", {"text"});
    ADD_FAILURE() << "no fatal error";
  } catch (const FatalError& e) {
    EXPECT_EQ(errorMessage(e.kind), "Illegal function call");
  }
}

// The lines made without a channel are the bytes printUsing gives a
// channel without a width: tabs behind the column, numbers that do not fit,
// a line break inside a text, more items than fields.
void expectSameLine(std::string_view tmpl, std::initializer_list<UsingItem> items) {
  // With both line ends, since a tab that starts a new line writes the line end in the middle of
  // the text too.
  for (const std::string lineEnd : {"\n", "\r\n"}) {
    StringChannel channel(0, lineEnd);
    printUsing(channel, tmpl, items);
    std::string made;
    appendUsingLine(made, lineEnd, tmpl, items);
    EXPECT_EQ(made, channel.text()) << tmpl;
  }
}

// longId has 15 characters, so Tab{14} after it is already behind the column. Other lines use tab
// columns of 0 and -4, a seven-digit number in six places, and five items for two fields.
TEST(PrintUsingTest, LinesMadeWithoutAChannelAreTheSame) {
  const std::string lineBreak(kLineBreak);
  const std::string longId = "123456789012345";
  const std::string broken = "break" + lineBreak + "here";
  expectSameLine("& ###### & ######", {"1,1", Tab{14}, 5, Tab{29}, "7,7", Tab{43}, 12});
  expectSameLine("& ###### & ######", {"1,1", Tab{14}, 1234567, Tab{29}, "7,7", Tab{43}, -3});
  expectSameLine("& ###### & ######", {longId, Tab{14}, 5, Tab{29}, longId, Tab{43}, 9});
  expectSameLine("& ###### & ######", {"262143,8191", Tab{14}, 999999});
  expectSameLine("& ###### & ######", {"a", Tab{0}, 1, Tab{-4}, "b", Tab{3}, 2});
  expectSameLine("& ######", {"a", 1, "b", 2, "c"});
  expectSameLine("&  ####.##&", {"x", 3.14159, lineBreak});
  expectSameLine("Hour &: ##.# !", {broken, 99.95});
  expectSameLine("###   ######  ####.###  ##.##", {7, 123456, 1.0f / 3, 100.0});
}

}  // namespace
}  // namespace palimber
