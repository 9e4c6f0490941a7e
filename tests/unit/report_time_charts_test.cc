// The charts of change over time read back: every mark's number is the
// number of its row (or the average of its rows, drawn coarser), in SVG and
// on the terminal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "report/chart_model.h"
#include "report/svg_chart.h"
#include "report/term_chart.h"
#include "tests/unit/report_xml.h"

namespace palimber::report {
namespace {

using testing::el;
using testing::XmlDoc;

int64_t dayOf(const char* date) {
  int64_t d = 0;
  EXPECT_TRUE(dayNumberOf(date, d)) << date;
  return d;
}

int weekday(int64_t d) { return static_cast<int>(((d + 4) % 7 + 7) % 7); }

Table table(const char* report, std::vector<std::string> columns, std::vector<std::vector<Value>> rows,
            const char* count = "messages") {
  Table t;
  t.report = report;
  t.count = count;
  t.database = "LIST.1";
  t.columns = std::move(columns);
  t.rows = std::move(rows);
  return t;
}

// The marks that carry data-KEY, in document order: their attributes by
// name without "data-" ("period", "value", "fill", "y", ...), and their
// tooltip as "title".
std::vector<std::map<std::string, std::string>> marks(const std::string& svg, const std::string& key) {
  std::vector<std::map<std::string, std::string>> out;
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
      xmlReadMemory(svg.data(), static_cast<int>(svg.size()), "chart.svg", "UTF-8", XML_PARSE_NONET),
      xmlFreeDoc);
  if (!doc) return out;
  std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> ctx(xmlXPathNewContext(doc.get()),
                                                                        xmlXPathFreeContext);
  const std::string xpath = "//*[@data-" + key + "]";
  std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> found(
      xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath.c_str()), ctx.get()), xmlXPathFreeObject);
  if (!found || found->nodesetval == nullptr) return out;
  for (int i = 0; i < found->nodesetval->nodeNr; ++i) {
    std::map<std::string, std::string> m;
    const xmlNode* node = found->nodesetval->nodeTab[i];
    for (const xmlAttr* a = node->properties; a != nullptr; a = a->next) {
      std::string name = reinterpret_cast<const char*>(a->name);
      if (name.starts_with("data-")) name = name.substr(5);
      xmlChar* value = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(a));
      m[name] = reinterpret_cast<const char*>(value);
      xmlFree(value);
    }
    for (const xmlNode* c = node->children; c != nullptr; c = c->next)
      if (c->type == XML_ELEMENT_NODE && std::string(reinterpret_cast<const char*>(c->name)) == "title") {
        xmlChar* value = xmlNodeGetContent(c);
        m["title"] = reinterpret_cast<const char*>(value);
        xmlFree(value);
      }
    out.push_back(std::move(m));
  }
  return out;
}

bool hasText(const XmlDoc& doc, const std::string& text) {
  const std::vector<std::string> texts = doc.all("//" + el("text"));
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Relative luminance of "#rrggbb": lower is darker.
double luminance(const std::string& fill) {
  const auto c = [&](size_t at) { return std::stoi(fill.substr(at, 2), nullptr, 16) / 255.0; };
  return 0.2126 * c(1) + 0.7152 * c(3) + 0.0722 * c(5);
}

TEST(ReportTimeChartsTest, EveryPeriodHasAMarkWithItsRowsValueAndTooltipsGroupThousands) {
  struct Case {
    const char* report;
    const char* column;
    std::vector<std::string> labels;   // the rows, one left out where a period has none
    std::vector<std::string> periods;  // what the marks are: every period from first to last
  };
  std::vector<std::string> manyDays, manyPeriods;
  for (int64_t d = dayOf("2023-01-01"); d < dayOf("2023-01-01") + 500; ++d) {
    manyPeriods.push_back(dateText(d));
    if (d != dayOf("2023-03-01")) manyDays.push_back(dateText(d));
  }
  const Case cases[] = {
      {"days", "date", {"2024-02-27", "2024-02-28", "2024-03-01"}, {"2024-02-27", "2024-02-28", "2024-02-29", "2024-03-01"}},
      {"days", "date", manyDays, manyPeriods},  // a line: too many for bars
      // A week is labelled with its last message's date, drawn at its Saturday.
      {"weeks", "week_ending", {"2024-01-03", "2024-01-11", "2024-01-27"},
       {"2024-01-06", "2024-01-13", "2024-01-20", "2024-01-27"}},
      {"months", "month", {"2023-11", "2024-01"}, {"2023-11", "2023-12", "2024-01"}},
      {"years", "year", {"1999", "2001", "2002"}, {"1999", "2000", "2001", "2002"}},
  };
  for (const Case& c : cases) {
    for (const char* count : {"messages", "userids"}) {
      std::vector<std::vector<Value>> rows;
      std::map<std::string, int64_t> want;
      for (size_t i = 0; i < c.labels.size(); ++i) {
        const int64_t v = i == 1 ? 12345 : static_cast<int64_t>(i + 7);
        rows.push_back({c.report == std::string("years") ? Value(int64_t{std::stoll(c.labels[i])})
                                                          : Value(c.labels[i]),
                        v});
        want[c.report == std::string("weeks") ? c.periods[i == 2 ? 3 : i] : c.labels[i]] = v;
      }
      const std::string name = std::string(c.report) + "/" + count + "/" + std::to_string(rows.size());
      const std::string svg = toSvg(table(c.report, {c.column, count}, rows, count));
      ASSERT_TRUE(XmlDoc(svg).ok()) << name;
      const auto got = marks(svg, "period");
      ASSERT_EQ(got.size(), c.periods.size()) << name;
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].at("period"), c.periods[i]) << name;
        const auto it = want.find(c.periods[i]);
        EXPECT_EQ(got[i].at("value"), it == want.end() ? "0" : std::to_string(it->second)) << name << " " << c.periods[i];
        if (it != want.end() && it->second == 12345) {
          const std::string& title = got[i].at("title");
          EXPECT_EQ(title.substr(0, title.find(';')), c.periods[i] + ": 12,345 " + count) << name;
        }
      }
    }
  }
}

// `days` rows from 2023-01-01 of a value that climbs and dips by weekday.
Table longDays(int days) {
  std::vector<std::vector<Value>> rows;
  for (int i = 0; i < days; ++i) {
    const int64_t d = dayOf("2023-01-01") + i;
    rows.push_back({dateText(d), int64_t{10 + i / 30 + (weekday(d) == 0 ? 0 : 7)}});
  }
  return table("days", {"date", "messages"}, rows);
}

TEST(ReportTimeChartsTest, LongSpansAreDrawnAsTheAverageOfTheNextCoarserPeriodAndSaySo) {
  const Table t = longDays(1096);  // three years: too many days, 157 weeks fit
  // Each week's average day, and the 12-week average of those, here by hand.
  std::vector<std::pair<int64_t, std::vector<double>>> weeks;
  for (const std::vector<Value>& row : t.rows) {
    const int64_t d = dayOf(std::get<std::string>(row[0]).c_str());
    const int64_t saturday = d + 6 - weekday(d);
    if (weeks.empty() || weeks.back().first != saturday) weeks.push_back({saturday, {}});
    weeks.back().second.push_back(static_cast<double>(std::get<int64_t>(row[1])));
  }
  const std::string svg = toSvg(t);
  const XmlDoc doc(svg);
  ASSERT_TRUE(doc.ok());
  const auto got = marks(svg, "period");
  ASSERT_EQ(got.size(), weeks.size());
  double window = 0;
  for (size_t i = 0; i < weeks.size(); ++i) {
    double sum = 0;
    for (double v : weeks[i].second) sum += v;
    const double mean = sum / static_cast<double>(weeks[i].second.size());
    EXPECT_EQ(got[i].at("period"), dateText(weeks[i].first));
    EXPECT_NEAR(std::stod(got[i].at("value")), mean, 1e-9) << i;
    // 2023-01-01 is a Sunday; the last week, to 2026-01-03, ends past the
    // data's last day (the last row's): partial, and no average over it.
    const bool partial = i + 1 == weeks.size();
    EXPECT_EQ(got[i].count("partial") == 1, partial) << i;
    window += mean - (i >= 12 ? [&] {
      double s = 0;
      for (double v : weeks[i - 12].second) s += v;
      return s / static_cast<double>(weeks[i - 12].second.size());
    }() : 0.0);
    if (i >= 11 && !partial)
      EXPECT_NEAR(std::stod(got[i].at("average")), window / 12, 1e-9) << i;
    else
      EXPECT_EQ(got[i].count("average"), 0u) << i;
  }
  EXPECT_TRUE(hasText(doc, "Messages per day, by week"));
  EXPECT_TRUE(hasText(doc, "Week ending"));
  EXPECT_TRUE(hasText(doc, "Messages per day, average of each week"));
  EXPECT_TRUE(hasText(doc, "12-week average"));
  EXPECT_TRUE(hasText(doc, "Too many days to draw one by one: each bar is the average day of a week."));
  EXPECT_EQ(got[20].at("title").substr(0, got[20].at("title").find(';')),
            got[20].at("period") + ": 20 messages a day on average")  // (14 + 6 * 21) / 7
      << got[20].at("title");

  // Twenty years of weeks are months; of days, months too (weeks would not fit).
  for (const auto& [report, days] : {std::pair{"weeks", 7300}, std::pair{"days", 7300}}) {
    std::vector<std::vector<Value>> rows;
    for (int i = 0; i < days; i += report == std::string("weeks") ? 7 : 1)
      rows.push_back({dateText(dayOf("2005-01-01") + i), int64_t{3}});
    const XmlDoc many(toSvg(table(report, {report == std::string("weeks") ? "week_ending" : "date", "messages"}, rows)));
    EXPECT_TRUE(hasText(many, report == std::string("weeks") ? "Messages per week, by month" : "Messages per day, by month"))
        << report;
    EXPECT_EQ(many.count("//*[@data-period]"), 240u) << report;
    EXPECT_TRUE(hasText(many, "6-month average")) << report;
  }
}

TEST(ReportTimeChartsTest, APeriodOnlyPartlyInsideTheSpanIsLighterWithANote) {
  std::vector<std::vector<Value>> rows;
  for (int m = 1; m <= 12; ++m) rows.push_back({"2024-" + std::string(m < 10 ? "0" : "") + std::to_string(m), int64_t{100}});
  const Table t = table("months", {"month", "messages"}, rows);
  SvgOptions options;
  options.span = DateSpan{dayOf("2024-01-15"), dayOf("2024-12-31")};
  const std::string svg = toSvg(t, options);
  const XmlDoc doc(svg);
  const auto got = marks(svg, "period");
  ASSERT_EQ(got.size(), 12u);
  EXPECT_EQ(got[0].at("partial"), "yes");
  EXPECT_NE(got[0].at("fill"), got[1].at("fill"));
  EXPECT_GT(luminance(got[0].at("fill")), luminance(got[1].at("fill")));
  for (size_t i = 1; i < 12; ++i) EXPECT_EQ(got[i].count("partial"), 0u);
  // No 6-month window holds January until July's.
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(got[i].count("average"), 0u) << i;
  EXPECT_EQ(got[6].at("average"), "100");
  EXPECT_TRUE(hasText(doc, "2024-01 is only partly inside the data (2024-01-15 to 2024-12-31): drawn lighter."));
  EXPECT_TRUE(hasText(doc, "only partly inside the data"));
  // The span unknown, nothing is marked.
  EXPECT_EQ(XmlDoc(toSvg(t)).count("//*[@data-partial]"), 0u);
}

Table authorsOverTime(const char* column, std::vector<std::vector<Value>> rows) {
  return table("authors-over-time",
               {column, "active", "new", "returning", "staying", "leavers", "provisional"}, std::move(rows),
               "userids");
}

TEST(ReportTimeChartsTest, AuthorsOverTimeStackTheActiveAndDrawTheLeaversBelowTheAxis) {
  const std::string no = "no", yes = "yes";
  const Table t = authorsOverTime(
      "month", {{std::string("2024-01"), int64_t{10}, int64_t{10}, int64_t{0}, int64_t{0}, int64_t{2}, no},
                {std::string("2024-02"), int64_t{12}, int64_t{4}, int64_t{1}, int64_t{7}, int64_t{3}, no},
                // March has no row: nobody wrote.
                {std::string("2024-04"), int64_t{9}, int64_t{2}, int64_t{5}, int64_t{2}, int64_t{4}, yes},
                {std::string("2024-05"), int64_t{1234}, int64_t{234}, int64_t{500}, int64_t{500}, int64_t{9}, yes}});
  const std::string svg = toSvg(t);
  const XmlDoc doc(svg);
  ASSERT_TRUE(doc.ok());
  EXPECT_TRUE(hasText(doc, "Authors per month"));
  const auto got = marks(svg, "series");
  // Per period, the parts of the stack add up to the active authors; the
  // leavers are under the provisional name where the row says so.
  std::map<std::string, std::map<std::string, double>> byPeriod;
  for (const auto& m : got) byPeriod[m.at("period")][m.at("series")] = std::stod(m.at("value"));
  EXPECT_EQ(byPeriod.count("2024-03"), 0u);
  for (const std::vector<Value>& row : t.rows) {
    const auto& parts = byPeriod[std::get<std::string>(row[0])];
    const auto part = [&](const char* s) { return parts.count(s) ? parts.at(s) : 0.0; };
    EXPECT_EQ(part("new") + part("returning") + part("staying"), std::get<int64_t>(row[1]));
    EXPECT_EQ(part("new"), std::get<int64_t>(row[2]));
    EXPECT_EQ(part(std::get<std::string>(row[6]) == "yes" ? "provisional" : "leavers"), std::get<int64_t>(row[5]));
    EXPECT_EQ(part(std::get<std::string>(row[6]) == "yes" ? "leavers" : "provisional"), 0);
  }
  // Staying at the axis, returning on it, new on top; the leavers hang below.
  const std::vector<std::map<std::string, std::string>> may(got.end() - 4, got.end());
  ASSERT_EQ(may[0].at("series"), "staying");
  EXPECT_NEAR(std::stod(may[1].at("y")) + std::stod(may[1].at("height")), std::stod(may[0].at("y")), 0.11);
  EXPECT_NEAR(std::stod(may[2].at("y")) + std::stod(may[2].at("height")), std::stod(may[1].at("y")), 0.11);
  EXPECT_EQ(may[3].at("series"), "provisional");
  EXPECT_NEAR(std::stod(may[3].at("y")), std::stod(may[0].at("y")) + std::stod(may[0].at("height")), 0.11);
  EXPECT_GT(luminance(may[0].at("fill")), 0);
  EXPECT_LT(luminance(may[0].at("fill")), luminance(may[1].at("fill")));
  EXPECT_LT(luminance(may[1].at("fill")), luminance(may[2].at("fill")));
  EXPECT_NE(may[3].at("title").find("1,234 authors active"), std::string::npos) << may[3].at("title");
  EXPECT_TRUE(hasText(doc, "provisional leavers (within the data's last year: they may write again)"));
  EXPECT_TRUE(hasText(doc, "Leavers"));

  // Two hundred weeks are too many for bars: months, each the average week,
  // the parts still adding up; their names still say what a week is.
  std::vector<std::vector<Value>> rows;
  for (int w = 0; w < 400; ++w)
    rows.push_back({dateText(dayOf("2016-01-02") + 7 * w), int64_t{10 + w % 3}, int64_t{w % 3}, int64_t{4},
                    int64_t{6}, int64_t{1}, no});
  const std::string weeklySvg = toSvg(authorsOverTime("week_ending", rows));
  const XmlDoc weekly(weeklySvg);
  EXPECT_TRUE(hasText(weekly, "Authors per week, drawn by month"));
  EXPECT_TRUE(hasText(weekly, "staying (active the week before too)"));
  EXPECT_TRUE(hasText(weekly, "Too many weeks to draw one by one: each bar is the average week of a month."));
  byPeriod.clear();
  for (const auto& m : marks(weeklySvg, "series")) byPeriod[m.at("period")][m.at("series")] = std::stod(m.at("value"));
  EXPECT_EQ(byPeriod.size(), 92u);  // 2016-01 to 2023-08
  // January 2016: the weeks to the 2nd, 9th, 16th, 23rd and 30th.
  EXPECT_DOUBLE_EQ(byPeriod["2016-01"]["new"], (0 + 1 + 2 + 0 + 1) / 5.0);
  EXPECT_DOUBLE_EQ(byPeriod["2016-01"]["staying"], 6);
}

TEST(ReportTimeChartsTest, CalendarHasACellForEachDayOfTheSpanShadedByItsCount) {
  const Table t = table("calendar", {"date", "weekday", "messages"},
                        {{std::string("2023-12-30"), std::string("Sat"), int64_t{1}},
                         {std::string("2024-01-02"), std::string("Tue"), int64_t{2}},
                         {std::string("2024-01-03"), std::string("Wed"), int64_t{3}},
                         {std::string("2024-01-06"), std::string("Sat"), int64_t{12345}}});
  SvgOptions options;
  options.span = DateSpan{dayOf("2023-12-29"), dayOf("2024-01-10")};
  const std::string svg = toSvg(t, options);
  const XmlDoc doc(svg);
  ASSERT_TRUE(doc.ok());
  const auto cells = marks(svg, "date");
  ASSERT_EQ(cells.size(), 13u);  // the span, no day outside it
  std::map<std::string, std::map<std::string, std::string>> at;
  for (const auto& c : cells) at[c.at("date")] = c;
  EXPECT_EQ(at.begin()->first, "2023-12-29");
  EXPECT_EQ(at.rbegin()->first, "2024-01-10");
  for (const std::vector<Value>& row : t.rows)
    EXPECT_EQ(at[std::get<std::string>(row[0])].at("value"), std::to_string(std::get<int64_t>(row[2])));
  EXPECT_EQ(at["2024-01-01"].at("value"), "0");
  EXPECT_EQ(at["2024-01-06"].at("title"), "Sat 2024-01-06: 12,345 messages");
  EXPECT_EQ(at["2024-01-01"].at("title"), "Mon 2024-01-01: no messages");
  // Weekdays down, weeks across: Sunday the 7th heads the column after
  // Saturday the 6th.
  EXPECT_DOUBLE_EQ(std::stod(at["2024-01-07"].at("y")), std::stod(at["2024-01-06"].at("y")) - 6 * 14);
  EXPECT_DOUBLE_EQ(std::stod(at["2024-01-07"].at("x")), std::stod(at["2024-01-06"].at("x")) + 14);
  // A block a year, stacked down.
  EXPECT_TRUE(hasText(doc, "2023"));
  EXPECT_TRUE(hasText(doc, "2024"));
  EXPECT_GT(std::stod(at["2024-01-01"].at("y")), std::stod(at["2023-12-31"].at("y")));
  // The more messages, the darker; a day without any lighter than all.
  const char* byCount[] = {"2024-01-01", "2023-12-30", "2024-01-02", "2024-01-03", "2024-01-06"};
  for (size_t i = 1; i < std::size(byCount); ++i)
    EXPECT_GT(luminance(at[byCount[i - 1]].at("fill")) - luminance(at[byCount[i]].at("fill")), 0.08)
        << byCount[i];
  for (const char* legend : {"no messages", "1", "2", "3", "12,345", "Messages a day:"})
    EXPECT_TRUE(hasText(doc, legend)) << legend;

  // A chosen year alone; without a span the rows' first and last day.
  options.firstYear = options.lastYear = 2024;
  EXPECT_EQ(XmlDoc(toSvg(t, options)).count("//*[@data-date]"), 10u);
  EXPECT_FALSE(hasText(XmlDoc(toSvg(t, options)), "2023"));
  EXPECT_EQ(XmlDoc(toSvg(t)).count("//*[@data-date]"), 8u);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    out.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return out;
}

std::vector<std::string> cellsOf(const std::string& line) {
  std::vector<std::string> out;
  for (char c : line) {
    if ((static_cast<unsigned char>(c) & 0xC0) == 0x80)
      out.back() += c;
    else
      out.emplace_back(1, c);
  }
  return out;
}

TEST(ReportTimeChartsTest, TerminalCalendarIsSevenLinesAYearOfShades) {
  const Table t = table("calendar", {"date", "weekday", "messages"},
                        {{std::string("2024-01-01"), std::string("Mon"), int64_t{1}},
                         {std::string("2024-01-02"), std::string("Tue"), int64_t{2}},
                         {std::string("2024-01-03"), std::string("Wed"), int64_t{3}},
                         {std::string("2024-01-04"), std::string("Thu"), int64_t{4}},
                         {std::string("2024-01-14"), std::string("Sun"), int64_t{1}}});
  const std::vector<std::string> lines = linesOf(toTerm(t));
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[0], "Messages per day of the calendar \xE2\x80\x94 LIST.1");
  // The year, and January over its first whole week.
  EXPECT_EQ(lines[2].substr(0, 10), "2024  Jan ");
  const std::string dot = "\xC2\xB7";
  // Sunday: the 31st of December is another year's, the 7th has none, the
  // 14th one message. Monday to Thursday the first week, a shade a count.
  EXPECT_EQ(lines[3], "Sun   " + dot + "\xE2\x96\x91");
  EXPECT_EQ(lines[4], "Mon  \xE2\x96\x91" + dot);
  EXPECT_EQ(lines[5], "Tue  \xE2\x96\x92" + dot);
  EXPECT_EQ(lines[6], "Wed  \xE2\x96\x93" + dot);
  EXPECT_EQ(lines[7], "Thu  \xE2\x96\x88" + dot);
  EXPECT_EQ(lines[9], "Sat  " + dot + dot);
  EXPECT_EQ(lines[10], "");
  EXPECT_EQ(lines[11], "Messages a day: " + dot + " none  \xE2\x96\x91 1  \xE2\x96\x92 2  \xE2\x96\x93 3  \xE2\x96\x88 4");
  EXPECT_EQ(lines[12], "Blank: outside the data (2024-01-01 to 2024-01-14)");
  // Narrower than a year: its weeks in more blocks, none wider than asked.
  TermOptions narrow;
  narrow.width = 40;
  narrow.span = DateSpan{dayOf("2024-01-01"), dayOf("2024-12-31")};
  const std::vector<std::string> split = linesOf(toTerm(t, narrow));
  EXPECT_EQ(std::count_if(split.begin(), split.end(), [](const std::string& l) { return l.starts_with("Sun"); }), 2);
  for (const std::string& line : split) EXPECT_LE(cellsOf(line).size(), 40u) << line;
}

TEST(ReportTimeChartsTest, TerminalAuthorsOverTimeStackInThreeShadesAndHangTheLeaversBelow) {
  const std::string no = "no", yes = "yes";
  const Table t = authorsOverTime(
      "year", {{int64_t{2020}, int64_t{8}, int64_t{2}, int64_t{2}, int64_t{4}, int64_t{3}, no},
               {int64_t{2021}, int64_t{8}, int64_t{8}, int64_t{0}, int64_t{0}, int64_t{2}, yes}});
  const std::vector<std::string> lines = linesOf(toTerm(t, 40));
  EXPECT_EQ(lines[0], "Authors per year \xE2\x80\x94 LIST.1");
  // A scale to 8, a row an author: from the axis up, staying, returning,
  // new; below it the leavers, the provisional ones lighter.
  const std::string full = "\xE2\x96\x88", dark = "\xE2\x96\x93", light = "\xE2\x96\x91";
  const std::vector<std::string> want2020 = {light, light, dark, dark, full, full, full, full};
  ASSERT_GE(lines.size(), 14u);
  const size_t left = 4;  // " 8 ┤", then two columns of 6, 4 drawn
  for (size_t row = 0; row < 8; ++row) {
    const std::vector<std::string> cells = cellsOf(lines[2 + row]);
    EXPECT_EQ(cells[left], want2020[row]) << row << ": " << lines[2 + row];
    EXPECT_EQ(cells[left + 6], light) << row << ": " << lines[2 + row];
  }
  EXPECT_NE(lines[10].find("\xE2\x94\xBC"), std::string::npos) << lines[10];  // the axis
  for (size_t row = 0; row < 3; ++row) EXPECT_EQ(cellsOf(lines[11 + row])[left], full) << row;
  for (size_t row = 0; row < 2; ++row) EXPECT_EQ(cellsOf(lines[11 + row])[left + 6], light) << row;
  EXPECT_EQ(cellsOf(lines[13]).size(), left + 4);  // 2021's leavers end above the third row
  const std::string text = toTerm(t, 40);
  EXPECT_NE(text.find("staying"), std::string::npos);
  EXPECT_NE(text.find("provisional"), std::string::npos);
}

}  // namespace
}  // namespace palimber::report
