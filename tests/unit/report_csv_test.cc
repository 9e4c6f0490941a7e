/*
 * Checks the CSV writer against literal expected text. The quoting and number cases send one value
 * through a one-column, one-row table and look at what stands between the header line and the
 * closing CR LF. The last test compares a whole table, with rows shorter and longer than its
 * column list.
 */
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
  // Cut by length, not by looking for a line end, so a field that holds CR or LF itself comes back
  // whole.
  return csv.substr(head.size(), csv.size() - head.size() - 2);
}

TEST(ReportCsvTest, FieldsAreQuotedOnlyWhenTheyMustBe) {
  struct Case {
    const char* text;
    const char* want;
  };
  // A comma, a double quote, CR or LF brings quotes; outer blanks, semicolons, tabs and UTF-8
  // letters do not. Inner quotes are doubled, so a lone quote becomes four characters.
  const Case cases[] = {
      {"plain", "plain"},
      {"", ""},
      {" blank ends ", " blank ends "},
      {"semi;colon\ttab", "semi;colon\ttab"},
      {"12345,6789", "\"12345,6789\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
      {"Zo\xC3\xAB", "Zo\xC3\xAB"},
  };
  for (const Case& c : cases) EXPECT_EQ(field(std::string(c.text)), c.want) << c.text;
}

TEST(ReportCsvTest, NumbersArePlainDigitsAndDoublesReadBackExactly) {
  struct Case {
    Value v;
    const char* want;
  };
  // A double with a whole value loses its point, 2.0 giving 2, while negative zero keeps its sign.
  const Case cases[] = {
      {int64_t{0}, "0"},
      {int64_t{-5}, "-5"},
      {int64_t{1234567}, "1234567"},
      {std::numeric_limits<int64_t>::max(), "9223372036854775807"},
      {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
      {2.0, "2"},
      {0.1, "0.1"},
      {54.25, "54.25"},
      {1.0 / 3, "0.3333333333333333"},
      {1e300, "1e+300"},
      {-0.0, "-0"},
  };
  for (const Case& c : cases) EXPECT_EQ(field(c.v), c.want) << c.want;
  // The smallest subnormal and the largest finite double are among these. Equality is exact, with
  // no tolerance.
  for (double d :
       {1.0 / 3, 2.0 / 3, 54.215456674473067, 5e-324, 1.7976931348623157e308, 123456789.12345679})
    EXPECT_EQ(std::strtod(field(d).c_str(), nullptr), d) << field(d);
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
