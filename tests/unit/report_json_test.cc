/*
 * Parses what toJson writes and compares values, so the layout of the text hardly matters. The
 * ordered variant of the JSON type keeps keys as they come in the text, which the checks of key
 * order depend on. The tests cover the shape of the object, numbers at the limits of their types,
 * and input that JSON cannot hold as it is.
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

// The second row has two of the four values, to show how missing cells are filled.
Table hoursTable() {
  Table t;
  t.report = "hours";
  t.count = "userids";
  t.database = "FORUM.12";
  t.columns = {"hour", "userids", "average", "percent"};
  t.rows = {{int64_t{0}, int64_t{12}, 0.5, 4.166666666666667}, {int64_t{1}, int64_t{3}}};
  return t;
}

TEST(ReportJsonTest, OneObjectWithTheReportAndARowObjectPerRowInColumnOrder) {
  const std::string text = toJson(hoursTable());
  EXPECT_EQ(text.back(), '\n');
  const Json j = Json::parse(text);
  ASSERT_TRUE(j.is_object());
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"report", "count", "database", "rows"}));
  EXPECT_EQ(j["report"], "hours");
  EXPECT_EQ(j["count"], "userids");
  EXPECT_EQ(j["database"], "FORUM.12");
  ASSERT_EQ(j["rows"].size(), 2u);
  const Json& first = j["rows"][0];
  keys.clear();
  for (const auto& [k, v] : first.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"hour", "userids", "average", "percent"}));
  // Whole counts and averages must stay apart by type, not just by value: the parser reads 12 as
  // an integer and 0.5 as a float.
  EXPECT_TRUE(first["userids"].is_number_integer());
  EXPECT_EQ(first["userids"], 12);
  EXPECT_TRUE(first["average"].is_number_float());
  EXPECT_EQ(first["percent"].get<double>(), 4.166666666666667);
  // A short row keeps every key; what it lacks is null.
  EXPECT_EQ(j["rows"][1].size(), 4u);
  EXPECT_TRUE(j["rows"][1]["average"].is_null());
}

TEST(ReportJsonTest, NumbersReadBackToTheSameValue) {
  const std::vector<Value> values = {std::numeric_limits<int64_t>::max(),
                                     std::numeric_limits<int64_t>::min(),
                                     int64_t{0},
                                     0.1,
                                     1.0 / 3,
                                     54.215456674473067,
                                     5e-324,
                                     1.7976931348623157e308,
                                     2.0};
  Table t;
  t.report = "totals";
  t.columns = {"v"};
  // One row per value, so row i of the output belongs to values[i].
  for (const Value& v : values) t.rows.push_back({v});
  const Json j = Json::parse(toJson(t));
  ASSERT_EQ(j["rows"].size(), values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    const Json& got = j["rows"][i]["v"];
    if (const auto* n = std::get_if<int64_t>(&values[i])) {
      EXPECT_EQ(got.get<int64_t>(), *n) << got.dump();
    } else {
      // This makes 2.0 a real case: a bare 2 in the text would parse as an integer and fail here
      // although the value is equal.
      EXPECT_TRUE(got.is_number_float()) << got.dump();
      EXPECT_EQ(got.get<double>(), std::get<double>(values[i])) << got.dump();
    }
  }
}

TEST(ReportJsonTest, NonFiniteNumbersAndOddBytesStillGiveValidJson) {
  Table t;
  t.report = "userids";
  t.database = "FORUM.\xFF";
  t.columns = {"name", "n\xC3", "v"};
  // FF, FE and the C3 with no byte after it are three separate errors, hence three replacement
  // characters below. The literal is split because B is a hex digit and would be read as part of
  // the escape before it.
  t.rows = {{std::string("\xFF\xFE"
                         "Bob\xC3"),
             std::string("ok"), std::numeric_limits<double>::quiet_NaN()},
            {std::string("Zo\xC3\xAB \x01 \"q\" \\"), std::string(""),
             -std::numeric_limits<double>::infinity()}};
  std::string text;
  // Bytes that are not UTF-8 must neither throw here nor spoil the parse that follows.
  ASSERT_NO_THROW(text = toJson(t));
  Json j;
  ASSERT_NO_THROW(j = Json::parse(text)) << text;
  EXPECT_EQ(j["database"], "FORUM.\xEF\xBF\xBD");
  EXPECT_EQ(j["rows"][0]["name"],
            "\xEF\xBF\xBD\xEF\xBF\xBD"
            "Bob\xEF\xBF\xBD");
  // Column names are cleaned like values, so the key has to be looked up in its replaced form.
  EXPECT_EQ(j["rows"][0]["n\xEF\xBF\xBD"], "ok");
  // JSON has no spelling for NaN or the infinities; both become null, and the key stays.
  EXPECT_TRUE(j["rows"][0]["v"].is_null());
  EXPECT_EQ(j["rows"][1]["name"], "Zo\xC3\xAB \x01 \"q\" \\");
  EXPECT_TRUE(j["rows"][1]["v"].is_null());
}

}  // namespace
}  // namespace palimber::report
