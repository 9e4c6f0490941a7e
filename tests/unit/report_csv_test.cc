#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "report/csv_format.h"

namespace palimber::report {
namespace {

Table oneColumn(Value v) {
  Table t;
  t.report = "userids";
  t.columns = {"v"};
  t.rows = {{std::move(v)}};
  return t;
}

// The single field of the one-row table toCsv writes.
std::string field(Value v) {
  const std::string csv = toCsv(oneColumn(std::move(v)));
  const std::string head = "v\r\n";
  EXPECT_EQ(csv.substr(0, head.size()), head);
  EXPECT_EQ(csv.substr(csv.size() - 2), "\r\n");
  return csv.substr(head.size(), csv.size() - head.size() - 2);
}

#define FFFD "\xEF\xBF\xBD"

TEST(ReportCsvTest, FieldsAreQuotedOnlyWhenTheyMustBe) {
  struct Case {
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"", ""},
      {" blank ends ", " blank ends "},
      {"semi;colon\ttab", "semi;colon\ttab"},
      {"12345,6789", "\"12345,6789\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"Zo\xC3\xAB", "Zo\xC3\xAB"},
  };
  for (const Case& c : cases) EXPECT_EQ(field(std::string(c.text)), c.want) << c.text;
}

// Names as the names file of an imported database may hold them: what a
// spreadsheet would evaluate gets a quote mark in front, and no control
// character or invalid byte comes out.
TEST(ReportCsvTest, HostileTextsAreDefused) {
  struct Case {
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"-2+3", "'-2+3"},
      {"+1", "'+1"},
      {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"=1,2", "\"'=1,2\""},
      {"\t=1", "'\t=1"},
      {"-", "'-"},
      // Only the first character counts.
      {"a=1", "a=1"},
      {" =1", " =1"},
      {"'=1", "'=1"},
      {"1-2", "1-2"},
      // Controls and invalid bytes become U+FFFD, one each; so a line
      // break no longer needs quotes, nor does a CR start a formula.
      {"\x1B]0;title\x07", FFFD "]0;title" FFFD},
      {"red\x1B[41m", "red" FFFD "[41m"},
      {"csi\x9B" "2J", "csi" FFFD "2J"},
      {"c1\xC2\x9B", "c1" FFFD},
      {"del\x7F nul", "del" FFFD " nul"},
      {"two\nlines", "two" FFFD "lines"},
      {"\r=1", FFFD "=1"},
      {"\xFF=1", FFFD "=1"},
      {"cut\xE2\x82", "cut" FFFD FFFD},
  };
  for (const Case& c : cases) EXPECT_EQ(field(std::string(c.text)), c.want) << c.text;
  // A column name is a text cell as well.
  Table t;
  t.columns = {"-x", "=y\x01"};
  EXPECT_EQ(toCsv(t), "'-x,'=y" FFFD "\r\n");
}

TEST(ReportCsvTest, NumbersAreNumbersInFixedNotation) {
  struct Case {
    Value v;
    const char* want;
  };
  const Case cases[] = {
      {int64_t{0}, "0"},
      {int64_t{-5}, "-5"},  // a negative number is no formula
      {int64_t{1234567}, "1234567"},
      {std::numeric_limits<int64_t>::max(), "9223372036854775807"},
      {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
      {2.0, "2"},
      {400000.0, "400000"},
      {1e21, "1000000000000000000000"},
      {0.1, "0.1"},
      {54.25, "54.25"},
      {-0.5, "-0.5"},
      {1.0 / 3, "0.3333333333333333"},
      {1e-7, "0.0000001"},
      {-0.0, "-0"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
      {std::numeric_limits<double>::infinity(), "inf"},
      // Single precision: the float's own shortest text, not its widening's.
      {27.07f, "27.07"},
      {0.1f, "0.1"},
      {1.0f / 3, "0.33333334"},
      {16777216.0f, "16777216"},
      {3e-5f, "0.00003"},
      // Percentages: two decimals, of either precision.
      {Percent{27.07f}, "27.07"},
      {Percent{4.132000000000001}, "4.13"},
      {Percent{100}, "100.00"},
      {Percent{0}, "0.00"},
      {Percent{-2.5}, "-2.50"},
      {Percent{99.996}, "100.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(field(c.v), c.want) << c.want;
  // Of the texts as short as can be, the one nearest to the value: a large
  // double's digits in full.
  EXPECT_EQ(field(1e300).substr(0, 20), "10000000000000000525");
  EXPECT_EQ(field(1e300).size(), 301u);
  // Whatever the value, the text reads back to it, without an exponent.
  for (double d : {1.0 / 3, 2.0 / 3, 54.215456674473067, 5e-324, 1.7976931348623157e308,
                   123456789.12345679, 4.132000000000001, 2.2250738585072014e-308}) {
    const std::string text = field(d);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), d) << text;
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
  }
  for (float f : {1.0f / 3, 27.0700626f, 1e-45f, 3.4028235e38f, 0.3f}) {
    const std::string text = field(f);
    EXPECT_EQ(std::strtof(text.c_str(), nullptr), f) << text;
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
  }
}

TEST(ReportCsvTest, TableHasHeaderRowAndCrLfLinesAndStaysRectangular) {
  Table t;
  t.report = "userids";
  t.count = "messages";
  t.columns = {"userid", "name", "messages"};
  // The row with one value is padded with two empty fields, and the surplus 99 is dropped.
  t.rows = {
      {std::string("12345,6789"), std::string("Ann, \"the\" first"), int64_t{42}},
      {std::string("1,2"), std::string(""), int64_t{7}},
      {std::string("3,4")},                                             // short
      {std::string("5,6"), std::string("x"), int64_t{1}, int64_t{99}},  // one too many
  };
  EXPECT_EQ(toCsv(t),
            "userid,name,messages\r\n"
            "\"12345,6789\",\"Ann, \"\"the\"\" first\",42\r\n"
            "\"1,2\",,7\r\n"
            "\"3,4\",,\r\n"
            "\"5,6\",x,1\r\n");
  t.rows.clear();
  EXPECT_EQ(toCsv(t), "userid,name,messages\r\n");
}

}  // namespace
}  // namespace palimber::report
