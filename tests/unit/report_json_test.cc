/*
 * Checks toJson in two ways: by parsing its output, for structure and values, and by comparing the
 * exact text where a parser would hide how a number was written. The parser is ordered_json, which
 * keeps keys in the order it reads them, so the order of the columns can be tested; plain json
 * would sort them. hoursTable() is shared by two tests, and one of them replaces its rows.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "report/json_format.h"

namespace palimber::report {
namespace {

using Json = nlohmann::ordered_json;

Table hoursTable() {
  Table t;
  t.report = "hours";
  t.count = "userids";
  t.database = "FORUM.12";
  t.columns = {"hour", "userids", "average", "percent"};
  // The second row stops after two of the four columns, for the check of missing cells.
  t.rows = {{int64_t{0}, int64_t{12}, 0.5, Percent{4.166666666666667}}, {int64_t{1}, int64_t{3}}};
  return t;
}

TEST(ReportJsonTest, OneObjectWithTheReportAndARowObjectPerRowInColumnOrder) {
  const std::string text = toJson(hoursTable());
  EXPECT_EQ(text.back(), '\n');
  const Json j = Json::parse(text);
  ASSERT_TRUE(j.is_object());
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  // The column names are no key of their own; they appear only as the keys of each row.
  EXPECT_EQ(keys, (std::vector<std::string>{"report", "count", "database", "rows"}));
  EXPECT_EQ(j["report"], "hours");
  EXPECT_EQ(j["count"], "userids");
  EXPECT_EQ(j["database"], "FORUM.12");
  ASSERT_EQ(j["rows"].size(), 2u);
  const Json& first = j["rows"][0];
  keys.clear();
  for (const auto& [k, v] : first.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"hour", "userids", "average", "percent"}));
  EXPECT_TRUE(first["userids"].is_number_integer());
  EXPECT_EQ(first["userids"], 12);
  EXPECT_TRUE(first["average"].is_number_float());
  // A percentage is rounded to two decimals in the text, so 4.1666… reads back as 4.17.
  EXPECT_EQ(first["percent"].get<double>(), 4.17);
  // A short row keeps every key; what it lacks is null.
  EXPECT_EQ(j["rows"][1].size(), 4u);
  EXPECT_TRUE(j["rows"][1]["average"].is_null());
}

TEST(ReportJsonTest, NumbersAreWrittenAsTheTableMeansThem) {
  Table t = hoursTable();
  t.rows = {{int64_t{-3}, 400000.0, 27.07f, Percent{27.0700626373291}},
            {int64_t{0}, 2.0, 1.0f / 3, Percent{4.132000000000001}},
            {std::numeric_limits<int64_t>::min(), 1e-7, 0.5, Percent{100}}};
  // Compared as text because 100.00 and 100, or 0.0000001 and 1e-7, would parse to the same
  // number.
  EXPECT_EQ(toJson(t),
            "{\"report\":\"hours\",\"count\":\"userids\",\"database\":\"FORUM.12\",\"rows\":["
            "{\"hour\":-3,\"userids\":400000,\"average\":27.07,\"percent\":27.07},"
            "{\"hour\":0,\"userids\":2,\"average\":0.33333334,\"percent\":4.13},"
            "{\"hour\":-9223372036854775808,\"userids\":0.0000001,\"average\":0.5,"
            "\"percent\":100.00}]}\n");
}

TEST(ReportJsonTest, NumbersReadBackToTheSameValue) {
  // The only float is 0.5f, which a double holds exactly. A value like 0.1f would be written as
  // 0.1 and read back as the double 0.1, which is not the float's value.
  const std::vector<Value> values = {std::numeric_limits<int64_t>::max(),
                                     std::numeric_limits<int64_t>::min(),
                                     int64_t{0},
                                     0.1,
                                     1.0 / 3,
                                     54.215456674473067,
                                     5e-324,
                                     1.7976931348623157e308,
                                     0.5f};
  Table t;
  t.report = "totals";
  t.columns = {"v"};
  for (const Value& v : values) t.rows.push_back({v});
  const Json j = Json::parse(toJson(t));
  ASSERT_EQ(j["rows"].size(), values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    const Json& got = j["rows"][i]["v"];
    if (const auto* n = std::get_if<int64_t>(&values[i])) {
      EXPECT_EQ(got.get<int64_t>(), *n) << got.dump();
    } else {
      // A double without a fraction is written without a point, and a small one would read as an
      // integer. The largest double still passes, as its 309 digits do not fit the parser's 64-bit
      // integers.
      EXPECT_TRUE(got.is_number_float()) << got.dump();
      EXPECT_EQ(got.get<double>(), *numberOf(values[i])) << got.dump();
    }
  }
}

TEST(ReportJsonTest, NonFiniteNumbersAndOddBytesStillGiveValidJson) {
  Table t;
  t.report = "userids";
  t.database = "FORUM.\xFF";
  // The second name ends in a cut-off character, so keys must be repaired like values.
  t.columns = {"name", "n\xC3", "v"};
  // The literal is split because a hex escape takes in every hex digit after it, and the B of
  // "Bob" is one.
  t.rows = {{std::string("\xFF\xFE"
                         "Bob\xC3"),
             std::string("ok"), std::numeric_limits<double>::quiet_NaN()},
            {std::string("Zo\xC3\xAB \x01 \"q\" \\ \ttab"), std::string(""),
             -std::numeric_limits<double>::infinity()},
            {std::string("\x1B]0;title\x07\x1B[41m\xC2\x9B\x9B\x7F\n"), std::string("=1"),
             std::numeric_limits<float>::infinity()}};
  // Declared ahead of the macro, which runs its statement in a block of its own.
  std::string text;
  ASSERT_NO_THROW(text = toJson(t));
  Json j;
  ASSERT_NO_THROW(j = Json::parse(text)) << text;
  EXPECT_EQ(j["database"], "FORUM.\xEF\xBF\xBD");
  EXPECT_EQ(j["rows"][0]["name"],
            "\xEF\xBF\xBD\xEF\xBF\xBD"
            "Bob\xEF\xBF\xBD");
  EXPECT_EQ(j["rows"][0]["n\xEF\xBF\xBD"], "ok");
  EXPECT_TRUE(j["rows"][0]["v"].is_null());
  // No control character in the text nor in what it decodes to, but a tab.
  EXPECT_EQ(j["rows"][1]["name"], "Zo\xC3\xAB \xEF\xBF\xBD \"q\" \\ \ttab");
  // The tab is kept, but as the two characters \t in the text.
  EXPECT_NE(text.find("\\ttab"), std::string::npos) << text;
  EXPECT_TRUE(j["rows"][1]["v"].is_null());
  // After "[41m" five bytes give four marks: C2 9B is one control character in two bytes, while
  // the lone 9B, the 7F and the line feed count one each.
  EXPECT_EQ(j["rows"][2]["name"],
            "\xEF\xBF\xBD]0;title\xEF\xBF\xBD\xEF\xBF\xBD[41m\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(j["rows"][2]["n\xEF\xBF\xBD"], "=1");  // no spreadsheet reads JSON
  EXPECT_TRUE(j["rows"][2]["v"].is_null());
  // The cast matters where char is signed, since bytes from 0x80 up would be negative and so below
  // 0x20. The line feed is let through for the one that ends the text.
  for (char c : text) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\n') << text;
}

}  // namespace
}  // namespace palimber::report
