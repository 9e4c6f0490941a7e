/*
 * Draws report tables with toSvg and reads the result back as XML, so that XPath queries can check
 * titles, axis texts, fills, tooltips, bar heights and circle radii. Small builders make the
 * tables, some with names full of markup characters, and everyChart joins them with the sample
 * tables for the rules common to the charts. Other tests use hand-made tables whose counts give
 * sizes that are easy to work out.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "report/chart_model.h"
#include "report/svg_chart.h"
#include "tests/browser/sample_report.h"
#include "tests/unit/report_xml.h"

namespace palimber::report {
namespace {

using testing::el;
using testing::XmlDoc;

// Userids whose names try to break out of the markup, hold bytes that are
// not UTF-8 or controls, or are very long.
Table hostileUserids() {
  Table t;
  t.report = "userids";
  t.count = "messages";
  t.database = "FORUM.<&\"'>";
  t.columns = {"userid", "name", "messages"};
  // Each row tries something different: closing the text element, bytes that XML can't hold, sheer
  // length, and "]]>", which may not stand unescaped in XML text.
  t.rows = {{std::string("1,1"), std::string("</text><script>1"), int64_t{50}},
            {std::string("2,2"), std::string("\xFF\xFE\x01\x1b[31m"), int64_t{40}},
            {std::string("3,3"), std::string(200, 'W'), int64_t{30}},
            {std::string("4,4]]>"), std::string("a & b <c>"), int64_t{1}}};
  return t;
}

// A year of the authors over time by month and the calendar of its days.
std::vector<Table> overTime() {
  Table authors;
  authors.report = "authors-over-time";
  authors.count = "userids";
  authors.database = "FORUM.<&\"'>";
  authors.columns = {"month", "active", "new", "returning", "staying", "leavers", "provisional"};
  Table calendar;
  calendar.report = "calendar";
  calendar.count = "messages";
  calendar.database = authors.database;
  calendar.columns = {"date", "weekday", "messages"};
  for (int64_t m = 0; m < 12; ++m) {
    // The parts add up to the active authors in each month: 5 new + 3 returning + (12 + m) staying
    // = 20 + m. The last three months, October to December, are provisional.
    authors.rows.push_back({"2024-" + std::string(m < 9 ? "0" : "") + std::to_string(m + 1), 20 + m,
                            int64_t{5}, int64_t{3}, 12 + m, int64_t{4}, std::string(m > 8 ? "yes" : "no")});
    // The squares run from 0 in January to 121 in December, so the calendar gets an empty day as
    // well as widely spread counts.
    calendar.rows.push_back({"2024-" + std::string(m < 9 ? "0" : "") + std::to_string(m + 1) + "-15",
                             std::string("Mon"), m * m});
  }
  return {authors, calendar};
}

std::vector<Table> everyChart() {
  std::vector<Table> out = testing::sampleTables().charts;
  out.push_back(hostileUserids());
  // The loop keeps the returned vector alive until it ends, so its tables can be moved out instead
  // of copied.
  for (Table& t : overTime()) out.push_back(std::move(t));
  return out;
}

// Gives a text the drawing must contain. Bars and timelines take it from the chart model, which
// ties the SVG to the model; the other kinds have fixed words, and for the calendar, which is
// checked for no count scale, it is the "Messages a day:" text.
std::string axisTitleOf(const Table& t) {
  switch (chartKind(t.report)) {
    case ChartKind::kCategories:
      return categoryChart(t).axisTitle;
    case ChartKind::kTimeline:
      return timeline(t).axisTitle;
    case ChartKind::kPunchCard:
      return "Hour of day";
    case ChartKind::kAuthorsOverTime:
      return "Month";
    case ChartKind::kCalendar:
      return "Messages a day:";
    default:
      return "Messages per userid";
  }
}

TEST(ReportSvgTest, EveryChartIsSelfContainedWellFormedSvgWithTitleAndAxes) {
  for (const Table& t : everyChart()) {
    const std::string name = t.report + "/" + t.count;
    const std::string svg = toSvg(t);
    // Queries on a document that didn't parse would say nothing, so the ASSERT below ends the test
    // there and prints the markup.
    const XmlDoc doc(svg);
    ASSERT_TRUE(doc.ok()) << name << "\n" << svg;
    EXPECT_EQ(doc.count("/" + el("svg")), 1u) << name;
    const std::string viewBox = doc.first("/" + el("svg") + "/@viewBox");
    EXPECT_TRUE(viewBox.starts_with("0 0 ")) << name << ": " << viewBox;
    EXPECT_EQ(doc.first("/" + el("svg") + "/" + el("title")),
              chartTitle(t) + " \xE2\x80\x94 " + t.database)
        << name;
    const std::vector<std::string> texts = doc.all("//" + el("text"));
    // Compares whole text elements, so the "0" looked for as the start of the scale can't be found
    // inside a "100".
    const auto has = [&texts](const std::string& s) {
      return std::find(texts.begin(), texts.end(), s) != texts.end();
    };
    EXPECT_TRUE(has(axisTitleOf(t))) << name;
    if (t.report == "hours-by-weekday") {
      // The counts are in the size of the marks: the legend says which.
      EXPECT_TRUE(has("Weekday")) << name;
      EXPECT_TRUE(has(t.count == "userids" ? "Circle area: userids" : "Circle area: messages"))
          << name;
    } else if (t.report == "authors-over-time") {
      EXPECT_TRUE(has("Active authors")) << name;
      EXPECT_TRUE(has("0")) << name << ": no count scale";
    } else if (t.report != "calendar") {
      EXPECT_TRUE(has(t.report == "userids" ? "Userids" : countNoun(t))) << name;
      EXPECT_TRUE(has("0")) << name << ": no count scale";
    }
    EXPECT_TRUE(has(chartTitle(t))) << name << ": no visible heading";
    // Nothing that runs, nothing from outside.
    EXPECT_EQ(doc.count("//" + el("script")), 0u) << name;
    EXPECT_EQ(doc.count("//" + el("image") + "|//" + el("foreignObject") + "|//" + el("use")), 0u)
        << name;
    // Matching by local name catches href under any prefix, xlink:href included. Only references
    // within the document itself, "#...", pass.
    for (const std::string& href : doc.all("//@*[local-name()='href']"))
      EXPECT_TRUE(href.starts_with("#")) << name << ": " << href;
    // These look at the raw text because CSS inside a style or an attribute is no element of its
    // own. The last one also shows that the "<script>" in a hostile name was escaped.
    EXPECT_EQ(svg.find("url("), std::string::npos) << name;
    EXPECT_EQ(svg.find("@import"), std::string::npos) << name;
    EXPECT_EQ(svg.find("<script"), std::string::npos) << name;
    // Black and white: every drawn mark is dark or white, or a light fill
    // under a dark line. (The charts of parts and shades order their fills
    // by darkness: their own tests.)
    if (t.report == "authors-over-time" || t.report == "calendar") continue;
    // For a "#rrggbb" colour, fill[1] is the high digit of red: "#333333" passes as dark,
    // "#999999" doesn't. Green and blue are not looked at.
    for (const std::string& fill : doc.all("//@fill"))
      EXPECT_TRUE(fill == "#ffffff" || fill == "none" || fill == "#c5d0dc" || fill[1] <= '5')
          << name << ": " << fill;
  }
}

// The isolates that keep a name's direction to itself.
const std::string kFsi = "\xE2\x81\xA8";
// U+2069, which closes the isolate that U+2068 above opens. Each takes three bytes in UTF-8.
const std::string kPdi = "\xE2\x81\xA9";

TEST(ReportSvgTest, BusiestLabelsIsolateTheNameAndSayTheUseridOnce) {
  struct Case {
    const char* name;
    // The whole label expected. In the second case the literal is split before "Ann" because a hex
    // escape takes in all hex digits that follow, and A is one.
    const char* want;
  };
  // An Arabic name: the userid stays after it, on its right, in any script.
  const Case kCases[] = {
      {"\xD9\x85\xD8\xB1\xD9\x8A\xD9\x85", "\xE2\x81\xA8\xD9\x85\xD8\xB1\xD9\x8A\xD9\x85\xE2\x81\xA9 (7,1)"},
      {"Ann", "\xE2\x81\xA8" "Ann\xE2\x81\xA9 (7,1)"},
      {"7,1", "7,1"},  // a page that may show no name labels by userid
      {"", "7,1"},
  };
  for (const Case& c : kCases) {
    Table t;
    t.report = "userids";
    t.count = "messages";
    t.columns = {"userid", "name", "messages"};
    t.rows = {{std::string("7,1"), std::string(c.name), int64_t{5}}};
    const std::vector<std::string> texts = XmlDoc(toSvg(t)).all("//" + el("text"));
    EXPECT_NE(std::find(texts.begin(), texts.end(), c.want), texts.end()) << c.name;
  }
}

TEST(ReportSvgTest, HostileNamesComeOutAsTextNotMarkup) {
  const Table t = hostileUserids();
  const XmlDoc doc(toSvg(t));
  ASSERT_TRUE(doc.ok());
  const std::vector<std::string> texts = doc.all("//" + el("text"));
  // The parser undoes the escaping, so finding the name unchanged within a single text element
  // shows that none of it was read as markup.
  EXPECT_NE(std::find(texts.begin(), texts.end(), kFsi + "</text><script>1" + kPdi + " (1,1)"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), kFsi + "a & b <c>" + kPdi + " (4,4]]>)"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "FORUM.<&\"'>"), texts.end());
  // The long name is cut; the odd bytes are replaced.
  for (const std::string& s : texts) {
    // The limit is in bytes and holds for the whole text: a name's label also carries six bytes of
    // isolates and the userid in brackets.
    EXPECT_LE(s.size(), 46u) << s;
    EXPECT_EQ(s.find('\x1b'), std::string::npos);
  }
}

// The bar of each row: its tooltip text and height.
std::vector<std::pair<std::string, double>> bars(const std::string& svg) {
  // Tooltips and heights come from two queries and are paired by position. Both ask for rects with
  // a title, so a rect without one, such as a background, can't shift the pairs.
  const XmlDoc doc(svg);
  std::vector<std::pair<std::string, double>> out;
  const std::vector<std::string> tips = doc.all("//" + el("rect") + "/" + el("title"));
  const std::vector<std::string> heights =
      doc.all("//" + el("rect") + "[" + el("title") + "]/@height");
  for (size_t i = 0; i < tips.size() && i < heights.size(); ++i)
    out.emplace_back(tips[i], std::stod(heights[i]));
  return out;
}

TEST(ReportSvgTest, BarHeightsFollowTheCountsOnTheScale) {
  Table t;
  t.report = "hours";
  t.count = "messages";
  t.database = "FORUM.12";
  t.columns = {"hour", "messages", "average", "percent"};
  for (int64_t h = 0; h < kHours; ++h)
    t.rows.push_back({h, h == 20 ? int64_t{100} : h == 3 ? int64_t{1} : int64_t{50}, 0.0, 0.0});
  const auto got = bars(toSvg(t));
  ASSERT_EQ(got.size(), 24u);
  EXPECT_EQ(got[20].first, "Hour 20: 100 messages");
  EXPECT_EQ(got[3].first, "Hour 03: 1 message");
  // The scale runs to 100: the plot is 250 high.
  EXPECT_DOUBLE_EQ(got[20].second, 250);
  // Heights are in proportion to the counts: 50 / 100 * 250 = 125, and a single message gives 250
  // / 100 = 2.5.
  EXPECT_DOUBLE_EQ(got[0].second, 125);
  EXPECT_DOUBLE_EQ(got[3].second, 2.5);
}

// Leaves out the rows skipFrom to skipTo, counted from 0 with both ends included. The defaults of
// -1 leave out none, as every i is above -1.
Table days(int count, int skipFrom = -1, int skipTo = -1) {
  Table t;
  t.report = "days";
  t.count = "userids";
  t.database = "FORUM.3";
  t.columns = {"date", "userids"};
  int64_t first = 0;
  dayNumberOf("2023-01-01", first);
  for (int i = 0; i < count; ++i)
    if (i < skipFrom || i > skipTo) t.rows.push_back({dateText(first + i), int64_t{10}});
  return t;
}

TEST(ReportSvgTest, FewDaysAreBarsAndManyALineThatDropsToZeroAcrossGaps) {
  const auto few = bars(toSvg(days(30)));
  ASSERT_EQ(few.size(), 30u);
  EXPECT_EQ(few[0].first, "2023-01-01: 10 userids");

  // 500 days fit the width as points, not as bars.
  const XmlDoc doc(toSvg(days(500, 200, 209)));
  ASSERT_TRUE(doc.ok());
  EXPECT_EQ(doc.count("//" + el("rect") + "[@height > 0 and " + el("title") + " and @fill != '#ffffff']"), 0u);
  // The area, the line, and the moving average over its halo, in the plot
  // and in the legend.
  EXPECT_EQ(doc.count("//" + el("path")), 6u);
  // A point for each day, the ten without a row at zero.
  const std::vector<std::string> values = doc.all("//*[@data-period]/@data-value");
  // The table has 490 rows, so the count of 500 shows that the gap was filled in.
  ASSERT_EQ(values.size(), 500u);
  for (size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(values[i], i >= 200 && i <= 209 ? "0" : "10") << i;
  // XPath counts from 1, so [201] is index 200, the first missing day: 200 days after 2023-01-01.
  // After "//" the position is counted within a parent, so the points must be siblings.
  EXPECT_EQ(doc.first("//*[@data-period][201]/@data-period"), "2023-07-20");
}

TEST(ReportSvgTest, PunchCardCircleAreaFollowsTheCount) {
  Table t;
  t.report = "hours-by-weekday";
  t.count = "messages";
  t.database = "FORUM.12";
  t.columns = {"hour", "weekday", "messages"};
  // All 168 cells have a row, but only two have a count. The tooltips expected below therefore
  // also show that a zero draws no titled circle.
  for (int64_t h = 0; h < kHours; ++h)
    for (int d = 0; d < kWeekdays; ++d)
      t.rows.push_back({h, std::string(kWeekdayNames[static_cast<size_t>(d)]),
                        h == 9 && d == 1   ? int64_t{400}
                        : h == 9 && d == 2 ? int64_t{100}
                                           : int64_t{0}});
  const XmlDoc doc(toSvg(t));
  ASSERT_TRUE(doc.ok());
  EXPECT_EQ(doc.all("//" + el("circle") + "/" + el("title")),
            (std::vector<std::string>{"Mon 09:00: 400 messages", "Tue 09:00: 100 messages"}));
  // Only circles with a tooltip are cells; asking for the title keeps others, such as those of a
  // legend, out of the ratio. The radius goes with the square root of the count: sqrt(100 / 400) =
  // 0.5.
  const std::vector<std::string> r = doc.all("//" + el("circle") + "[" + el("title") + "]/@r");
  ASSERT_EQ(r.size(), 2u);
  // A quarter of the count, half the radius.
  EXPECT_NEAR(std::stod(r[1]) / std::stod(r[0]), 0.5, 0.01);
}

// These tables have neither rows nor columns, so drawing must not depend on finding a column. A
// report without a chart gives an empty string, not an empty SVG.
TEST(ReportSvgTest, EmptyTablesDrawTheFrameAndReportsWithoutAChartNothing) {
  for (const char* report : {"hours", "weekdays", "days", "years", "hours-by-weekday", "userids",
                             "authors-over-time", "calendar"}) {
    Table t;
    t.report = report;
    t.count = "messages";
    const XmlDoc doc(toSvg(t));
    ASSERT_TRUE(doc.ok()) << report;
    const std::vector<std::string> texts = doc.all("//" + el("text"));
    EXPECT_NE(std::find(texts.begin(), texts.end(), "No data"), texts.end()) << report;
  }
  Table totals;
  totals.report = "totals";
  EXPECT_EQ(toSvg(totals), "");
}

TEST(ReportSvgTest, WithoutHeadingOnlyTheTitleElementNamesTheChart) {
  const Table t = testing::sampleTables().charts.front();
  const XmlDoc doc(toSvg(t, SvgOptions{.heading = false}));
  ASSERT_TRUE(doc.ok());
  const std::vector<std::string> texts = doc.all("//" + el("text"));
  EXPECT_EQ(std::find(texts.begin(), texts.end(), chartTitle(t)), texts.end());
  // Tooltips are title elements too, so the chart's own title has to come before them in the
  // document to be the first.
  EXPECT_EQ(doc.first("//" + el("title")), chartTitle(t) + " \xE2\x80\x94 FORUM.12");
}

}  // namespace
}  // namespace palimber::report
