/*
 * Renders whole reports, or single tables and helpers, and checks the HTML by parsing it as XML
 * and asking XPath questions of it. Parsing undoes the escaping, so a query shows the text a
 * reader sees, while searches of the raw string show what must not be in the markup at all.
 * Several tests start from sampleReport() and expect its dates and totals, so a change to the
 * sample changes their wanted texts. Within a test the report is often edited and rendered again,
 * and the edits add up, so the order of the steps matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "report/author_page.h"
#include "report/chart_model.h"
#include "report/digit_groups.h"
#include "report/html_page.h"
#include "report/html_parts.h"
#include "tests/browser/sample_report.h"
#include "tests/unit/report_xml.h"

namespace palimber::report {
namespace {

using testing::el;
using testing::XmlDoc;

TEST(ReportHtmlTest, PageHoldsTotalsEveryChartInAFigureAndTheBusiestUserids) {
  const HtmlReport r = testing::sampleReport();
  const std::string html = toHtml(r);
  ASSERT_TRUE(html.starts_with("<!DOCTYPE html>\n<html lang=\"en\">"));
  const XmlDoc doc(html);
  // The queries below mean nothing unless the page parsed, so this one ends the test.
  ASSERT_TRUE(doc.ok());
  EXPECT_EQ(doc.first("/html/head/meta[1]/@charset"), "utf-8");
  EXPECT_EQ(doc.first("/html/head/title"), "Statistics of FORUM.12");
  EXPECT_EQ(doc.first("//h1"), "Statistics of FORUM.12");
  EXPECT_EQ(doc.first("//header/p/time"), "2024-05-02 09:30");

  EXPECT_EQ(doc.all("//table[@class='totals']//th"),
            (std::vector<std::string>{"Messages", "Userids", "First date", "Last date",
                                      "Period (days)", "Days with messages", "Average per day"}));
  const std::vector<std::string> totals = doc.all("//table[@class='totals']//td");
  // Guards the indexing below, which would run past the end if a column were gone.
  ASSERT_EQ(totals.size(), 7u);
  EXPECT_EQ(totals[2], "2023-03-01");
  // Both ends count: 366 days from 2023-03-01 to 2024-03-01, as February 2024 has 29, then 60 to
  // 2024-04-30, and one more for the first day itself.
  EXPECT_EQ(totals[4], "427");

  // One figure per chart, each with its caption and its drawing; the
  // counts of a report next to each other.
  std::vector<std::string> want;
  // The outer loop sets the order of the reports and the inner one keeps the order r.charts has
  // within a report, so the sample may mix them. The userid chart is not in this list and is added
  // last.
  for (const char* report :
       {"hours", "weekdays", "hours-by-weekday", "days", "weeks", "months", "years"})
    for (const Table& t : r.charts)
      if (t.report == report) want.push_back(chartTitle(t));
  want.push_back("Messages by userid");
  const std::string charts = "//section[h2='Charts']";
  EXPECT_EQ(doc.all(charts + "//figure/figcaption/strong"), want);
  EXPECT_EQ(doc.count(charts + "//figure"), r.charts.size());
  // The first count takes only drawings directly in a figure, the next one those at any depth in
  // the section. Both must equal the number of charts, so no drawing may stand outside a figure.
  EXPECT_EQ(doc.count(charts + "//figure/" + el("svg")), r.charts.size());
  EXPECT_EQ(doc.count(charts + "//" + el("svg")), r.charts.size());
  // Exactly one match means that chart titles must differ from each other. The title goes into a
  // quoted XPath string, so an apostrophe in it would break the query.
  for (const Table& t : r.charts)
    EXPECT_EQ(doc.count("//" + el("svg") + "/" + el("title") + "[.='" + chartTitle(t) +
                        " \xE2\x80\x94 FORUM.12']"),
              1u)
        << chartTitle(t);

  EXPECT_EQ(doc.all("//section[h2='Busiest userids']/table[@class='data']/thead//th"),
            (std::vector<std::string>{"#", "Userid", "Name", "Messages"}));
  // The table is cut to 20 rows, and the "#" cell numbers them from 1.
  EXPECT_EQ(doc.count("//section[h2='Busiest userids']/table/tbody/tr"), 20u);
  EXPECT_EQ(doc.first("//section[h2='Busiest userids']/table/tbody/tr[1]/td[1]"), "1");

  // Nothing runs and nothing loads.
  EXPECT_EQ(doc.count("//script|//" + el("script") + "|//link|//img|//iframe|//object"), 0u);
  // The plain //@href misses an attribute with a namespace prefix, such as xlink:href in a
  // drawing; local-name() finds it.
  EXPECT_EQ(doc.count("//@src|//@href|//@*[local-name()='href']"), 0u);
  // Style rules can load things too, and they are text rather than elements or attributes, so the
  // raw page is searched.
  EXPECT_EQ(html.find("url("), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
}

TEST(ReportHtmlTest, TextFromTheDatabaseIsEscapedEverywhere) {
  HtmlReport r;
  // The database name would close the title element and open a script if it went out as it is.
  r.database = "</title><script>x</script>";
  r.generated = "2024-01-01 <b>";
  r.totals.report = "totals";
  r.totals.columns = {"messages", "odd_<column>"};
  r.totals.rows = {{int64_t{3}, std::string("\"'&")}};
  r.topUserids.report = "userids";
  r.topUserids.columns = {"userid", "name", "messages"};
  // The byte 0xFF is never valid in UTF-8; the page must hold U+FFFD in its place, or the XML
  // parser would reject it.
  r.topUserids.rows = {{std::string("1,2"), std::string("<i>Eve</i> \xFF"), int64_t{3}}};
  Table range;
  range.report = "date-range";
  range.count = "messages";
  range.columns = {"from", "to", "messages"};
  range.rows = {{std::string("2024-01-01"), std::string("2024-01-31"), int64_t{3}}};
  r.charts = {range};
  const std::string html = toHtml(r);
  // These search the markup itself; the parsed text further down does hold these tags, as
  // characters.
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("<i>"), std::string::npos);
  const XmlDoc doc(html);
  ASSERT_TRUE(doc.ok()) << html;
  EXPECT_EQ(doc.first("//h1"), "Statistics of </title><script>x</script>");
  EXPECT_EQ(doc.first("//header/p/time"), "2024-01-01 <b>");
  // A column without a title of its own gets its name as heading, with a space for the underscore
  // and a capital first: "odd_<column>" becomes "Odd <column>".
  EXPECT_EQ(doc.all("//table[@class='totals']//th")[1], "Odd <column>");
  EXPECT_EQ(doc.all("//table[@class='totals']//td")[1], "\"'&");
  EXPECT_EQ(doc.first("//section[h2='Busiest userids']/table/tbody/tr[1]/td[3]"),
            "<i>Eve</i> \xEF\xBF\xBD");
  // A report without a chart is shown as its table.
  EXPECT_EQ(doc.count("//figure/table/tbody/tr"), 1u);
  EXPECT_EQ(doc.all("//figure/table/tbody/tr/td"),
            (std::vector<std::string>{"2024-01-01", "2024-01-31", "3"}));
}

// Takes the columns as an argument because the test below needs the table both with and without
// names.
Table busiest(std::vector<std::string> columns, std::vector<std::vector<Value>> rows) {
  Table t;
  t.report = "userids";
  t.count = "messages";
  t.columns = std::move(columns);
  t.rows = std::move(rows);
  return t;
}

TEST(ReportHtmlTest, TheAuthorCellOfEachRowWithAPageLinksToIt) {
  HtmlReport r;
  r.database = "LIST.1";
  r.topUserids = busiest({"userid", "name", "messages"},
                         {{std::string("0,17"), std::string("Zo\xC3\xAB <Z>"), int64_t{9}},
                          {std::string("0,3"), std::string("Bob"), int64_t{5}},
                          {std::string("0,170"), std::string("Eve"), int64_t{2}}});
  // The links stand in another order than the rows and leave out "0,3", so each must be found by
  // its userid. The second path holds & and a quote mark to try the escaping inside an attribute.
  r.authorLinks = {{"0,170", "authors/author-170.html"}, {"0,17", "authors/a&\"b.html"}};
  const XmlDoc doc(toHtml(r));
  ASSERT_TRUE(doc.ok());
  const std::string rows = "//section[h2='Busiest userids']/table/tbody/tr";
  // The name cell holds the link; its userid is matched whole, not as a start.
  EXPECT_EQ(doc.all(rows + "/td/a/@href"),
            (std::vector<std::string>{"authors/a&\"b.html", "authors/author-170.html"}));
  EXPECT_EQ(doc.first(rows + "[1]/td[3]/a"), "Zo\xC3\xAB <Z>");
  EXPECT_EQ(doc.count(rows + "[2]//a"), 0u);
  EXPECT_EQ(doc.first(rows + "[2]/td[3]"), "Bob");
  EXPECT_EQ(doc.first(rows + "[3]/td[3]/a"), "Eve");

  // Without names (a captured database) the userid is the author's cell.
  r.topUserids = busiest({"userid", "messages"}, {{std::string("0,170"), int64_t{2}}});
  // The links are still the two from before, but only "0,170" has a row now, so the page must hold
  // a single link.
  const XmlDoc plain(toHtml(r));
  EXPECT_EQ(plain.first(rows + "[1]/td[2]/a/@href"), "authors/author-170.html");
  EXPECT_EQ(plain.first(rows + "[1]/td[2]/a"), "0,170");
  EXPECT_EQ(plain.count("//a"), 1u);
}

TEST(ReportHtmlTest, NumbersForPeopleHaveThousandsSeparators) {
  // The sign and the decimals take no part in the grouping: "-12345" becomes "-12,345" and
  // "1234567.50" keeps its ".50". Text that is not a plain number, such as "2024-05", comes back
  // as it was.
  const std::pair<const char*, const char*> kCases[] = {
      {"0", "0"},           {"999", "999"},        {"1000", "1,000"},
      {"-12345", "-12,345"}, {"1234567.50", "1,234,567.50"}, {"100000", "100,000"},
      {"nan", "nan"},       {"2024-05", "2024-05"}, {"", ""}, {"12.5", "12.5"},
  };
  for (const auto& [text, want] : kCases) EXPECT_EQ(groupedDigits(text), want) << text;

  // On the page, counts are grouped; years and hours, which name rather
  // than count, are not; nor is a userid's text.
  Table t;
  t.report = "other";
  t.columns = {"year", "hour", "userid", "messages", "average"};
  // Year, hour and messages are all integers here, so only the column's name can decide which of
  // them is grouped. The double is rounded to two decimals first, 12345.678 to 12,345.68.
  t.rows = {{int64_t{2024}, int64_t{23}, std::string("1234,5678"), int64_t{1234567}, 12345.678}};
  const XmlDoc doc(dataTable(t, false));
  ASSERT_TRUE(doc.ok());
  EXPECT_EQ(doc.all("//td"), (std::vector<std::string>{"2024", "23", "1234,5678", "1,234,567", "12,345.68"}));

  HtmlReport r = testing::sampleReport();
  // The first column of the sample's totals is the message count.
  r.totals.rows.front()[0] = int64_t{1234567};
  const XmlDoc page(toHtml(r));
  EXPECT_EQ(page.all("//table[@class='totals']//td")[0], "1,234,567");
}

TEST(ReportHtmlTest, PageStatesItsTitleSpanAndClock) {
  HtmlReport r = testing::sampleReport();
  struct Case {
    HourClock clock;
    const char* says;
  };
  const Case kCases[] = {
      {HourClock::kAsRecorded, "Dates and hours are as the forum recorded them."},
      {HourClock::kPostersOwn, "Dates and hours are on the posters\u2019 own clocks, as each message gave its time."},
      {HourClock::kUtc, "Dates and hours are in UTC."},
  };
  for (const Case& c : kCases) {
    // Only the clock changes between the rounds; the span line must stay the same in each.
    r.clock = c.clock;
    const XmlDoc doc(toHtml(r));
    ASSERT_TRUE(doc.ok());
    EXPECT_EQ(doc.first("//header/p[contains(@class,'clock')]"), c.says);
    EXPECT_EQ(doc.first("//header/p[contains(@class,'span')]"),
              "Messages from 2023-03-01 to 2024-04-30: 427 days.");
    // The sentence above is read across its child elements; this shows that each date in it is a
    // time element.
    EXPECT_EQ(doc.all("//header/p[contains(@class,'span')]/time"),
              (std::vector<std::string>{"2023-03-01", "2024-04-30"}));
  }

  // A title of the user's own, escaped wherever it stands.
  r.title = "Ann's <b>list</b> & co";
  const std::string html = toHtml(r);
  // This holds only as long as the page uses no plain <b> tag of its own.
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  const XmlDoc titled(html);
  ASSERT_TRUE(titled.ok());
  EXPECT_EQ(titled.first("/html/head/title"), r.title);
  EXPECT_EQ(titled.first("//h1"), r.title);
  EXPECT_EQ(titled.first("//footer"), r.title + ", made 2024-05-02 09:30 by PALIMBER.");

  // One day, and none.
  Table& totals = r.totals;
  // The index is dereferenced unchecked, so the sample's totals must have a "last_date" column.
  const size_t last = *columnIndex(totals, "last_date");
  // The period column still says 427, so the single day in the sentence can come only from the two
  // dates.
  totals.rows.front()[last] = std::string("2023-03-01");
  EXPECT_EQ(XmlDoc(toHtml(r)).first("//header/p[contains(@class,'span')]"),
            "Messages from 2023-03-01 to 2023-03-01: 1 day.");
  // Both dates are still set; a message count of zero must win over them.
  totals.rows.front()[0] = int64_t{0};
  EXPECT_EQ(XmlDoc(toHtml(r)).first("//header/p[contains(@class,'span')]"), "No messages.");
}

TEST(ReportHtmlTest, CohortCellsAreShadedByTheShareOfTheirCohort) {
  // Each entry is active, cohort and step, from 0 to 10. The ends are kept apart: 1 of 1000 still
  // gets step 1, and 999 of 1000 only 9, since 10 means the whole cohort. A cohort of 0 gives 0
  // rather than a division by zero.
  const std::tuple<int64_t, int64_t, int> kSteps[] = {
      {0, 10, 0}, {1, 1000, 1}, {1, 9, 1}, {5, 10, 5}, {999, 1000, 9}, {1000, 1000, 10}, {3, 0, 0},
  };
  for (const auto& [active, cohort, step] : kSteps)
    EXPECT_EQ(shadeStep(active, cohort), step) << active << " of " << cohort;

  Table t;
  t.report = "cohorts";
  t.count = "userids";
  t.columns = {"year", "authors", "0", "1", "2"};
  // The second cell is the size of the cohort, which the shares are taken of, and the rows get
  // shorter as later cohorts have fewer years behind them.
  t.rows = {{std::string("2021"), int64_t{10}, int64_t{10}, int64_t{4}, int64_t{0}},
            {std::string("2022"), int64_t{1234}, int64_t{1234}, int64_t{617}},
            {std::string("<2023>"), int64_t{1}, int64_t{1}}};
  const XmlDoc doc(cohortTable(t));
  ASSERT_TRUE(doc.ok());
  EXPECT_EQ(doc.all("//thead/tr[1]/th"),
            (std::vector<std::string>{"First year", "Authors", "Still active, years after the first"}));
  // One column for each year after the first, so three here.
  EXPECT_EQ(doc.first("//thead/tr[1]/th[3]/@colspan"), "3");
  EXPECT_EQ(doc.all("//thead/tr[2]/th"), (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(doc.all("//tbody/tr/th"), (std::vector<std::string>{"2021", "2022", "<2023>"}));
  // Every row as wide as the first, the cells past the data empty.
  EXPECT_EQ(doc.all("//tbody/tr[1]/td"), (std::vector<std::string>{"10", "10", "4", "0"}));
  EXPECT_EQ(doc.all("//tbody/tr[2]/td"), (std::vector<std::string>{"1,234", "1,234", "617", ""}));
  EXPECT_EQ(doc.all("//tbody/tr[3]/td"), (std::vector<std::string>{"1", "1", "", ""}));
  // 4 of 10 gives s4, while a cell of 0 has no step class at all. The cohort's size is never
  // shaded.
  EXPECT_EQ(doc.all("//tbody/tr[1]/td/@class"),
            (std::vector<std::string>{"num", "num s10", "num s4", "num"}));
  // Three classes for four cells: the cell that fills up the row has no class attribute, so the
  // query skips it.
  EXPECT_EQ(doc.all("//tbody/tr[2]/td/@class"), (std::vector<std::string>{"num", "num s10", "num s5"}));
  EXPECT_EQ(doc.first("//tbody/tr[1]/td[3]/@title"), "40.00% of the 10 who began in 2021");
  EXPECT_EQ(doc.first("//tbody/tr[2]/td[3]/@title"), "50.00% of the 1,234 who began in 2022");
}

TEST(ReportHtmlTest, PageShowsTheAuthorsOverTimeTheCohortsAndTheCalendar) {
  const HtmlReport r = testing::sampleReport();
  const XmlDoc doc(toHtml(r));
  ASSERT_TRUE(doc.ok());
  const std::string section = "//section[h2='The authors over time']";
  EXPECT_EQ(doc.all(section + "/div/figure/figcaption/strong"),
            (std::vector<std::string>{"Authors per month", "Cohorts by first year", "Calendar of messages"}));
  EXPECT_EQ(doc.count(section + "/div/figure[contains(@class,'wide')]"), 3u);
  // A drawing where there is one for the report, else its table folded away.
  for (const Table* t : {&r.authorsOverTime, &r.calendar}) {
    const std::string fig = section + "/div/figure[figcaption/strong='" +
                            (t == &r.calendar ? "Calendar of messages" : "Authors per month") + "']";
    // The test asks hasChart() itself, so it holds whether or not a report has a drawing.
    if (hasChart(t->report)) {
      EXPECT_EQ(doc.count(fig + "/" + el("svg")), 1u) << t->report;
    } else {
      EXPECT_EQ(doc.count(fig + "/details/table/tbody/tr"), t->rows.size()) << t->report;
    }
  }
  EXPECT_EQ(doc.first(section + "/div/figure[3]/figcaption/span"),
            "Each day from 2023-03-01 to 2024-04-30 by its messages.");
  EXPECT_EQ(doc.count(section + "//table[contains(@class,'cohorts')]/tbody/tr"), r.cohorts.rows.size());

  // Of a longer span, the calendar's last three years, a cell for each of
  // their days, and its caption says so.
  HtmlReport longer = r;
  Table& totals = longer.totals;
  // The first date and the calendar's rows are moved back together, and the new row goes in front
  // to keep the dates in order. The span ends in 2024, so the last three years begin on
  // 2022-01-01.
  totals.rows.front()[*columnIndex(totals, "first_date")] = std::string("2019-05-01");
  longer.calendar.rows.insert(longer.calendar.rows.begin(),
                              {std::string("2019-05-01"), std::string("Wed"), int64_t{7}});
  const XmlDoc cut(toHtml(longer));
  const std::string calendar = section + "/div/figure[3]";
  EXPECT_EQ(cut.first(calendar + "/figcaption/span"),
            "Each day from 2022-01-01 to 2024-04-30 (the last three years) by its messages.");
  if (hasChart("calendar")) {
    std::vector<std::string> days = cut.all(calendar + "//@data-date");
    // On an empty list min_element returns the end, which must not be dereferenced.
    ASSERT_FALSE(days.empty());
    // Dates written year first sort as text in the order of time, so comparing strings is enough.
    EXPECT_EQ(*std::min_element(days.begin(), days.end()), "2022-01-01");
    EXPECT_EQ(*std::max_element(days.begin(), days.end()), "2024-04-30");
  }

  // Without those tables the section is not there.
  HtmlReport plain = r;
  plain.authorsOverTime = plain.cohorts = plain.calendar = Table{};
  EXPECT_EQ(XmlDoc(toHtml(plain)).count(section), 0u);
}

TEST(ReportHtmlTest, AuthorPageHasItsTotalsChartsAndHistoryAndLinksBack) {
  const testing::SampleTables sample = testing::sampleTables();
  AuthorReport r;
  r.database = "LIST.1";
  r.generated = "2024-05-02 09:30";
  r.author = "</h1><script>x</script> \xD9\x85\xD8\xB1\xD9\x8A\xD9\x85";
  r.totals.report = "totals";
  r.totals.columns = {"messages", "share", "first_date"};
  r.totals.rows = {{int64_t{12}, Percent{1.5}, std::string("2024-01-02")}};
  for (const Table& t : sample.charts)
    if (t.count == "messages" && t.report != "weeks") r.charts.push_back(t);
  r.history.report = "history";
  r.history.columns = {"date", "weekday", "messages"};
  r.history.rows = {{std::string("2024-01-02"), std::string("Tue"), int64_t{12}}};
  const std::string html = toAuthorHtml(r);
  const XmlDoc doc(html);
  ASSERT_TRUE(doc.ok()) << html;
  EXPECT_EQ(doc.first("//nav/a/@href"), "../index.html");
  EXPECT_EQ(doc.first("//nav/a"), "\xE2\x86\x90 Statistics of LIST.1");
  // Nothing follows the name in the heading, so it stands bare there. In the title and footer it
  // goes between U+2068, which opens an isolate, and U+2069, which closes it.
  EXPECT_EQ(doc.first("//h1"), r.author);
  // Where text follows the name, it is isolated: a right-to-left name
  // does not take the words after it along.
  EXPECT_EQ(doc.first("/html/head/title"),
            "\xE2\x81\xA8" + r.author + "\xE2\x81\xA9 \xE2\x80\x94 Statistics of LIST.1");
  EXPECT_EQ(doc.all("//table[@class='totals']//th"),
            (std::vector<std::string>{"Messages", "Share of all messages (%)", "First date"}));
  EXPECT_EQ(doc.all("//table[@class='totals']//td"), (std::vector<std::string>{"12", "1.50", "2024-01-02"}));
  std::vector<std::string> titles;
  for (const Table& t : r.charts) titles.push_back(chartTitle(t));
  EXPECT_EQ(doc.all("//figure/figcaption/strong"), titles);
  EXPECT_EQ(doc.count("//figure/" + el("svg")), r.charts.size());
  EXPECT_EQ(doc.all("//section[h2='History']/details/table/tbody/tr/td"),
            (std::vector<std::string>{"2024-01-02", "Tue", "12"}));
  // The number is the count of history rows, and "day" is singular for one.
  EXPECT_EQ(doc.first("//details/summary"), "Messages on each of the 1 day with messages");
  EXPECT_EQ(doc.count("//script|//" + el("script") + "|//link|//img|//iframe|//object|//@src"), 0u);
  // The link back is the only one on the page.
  EXPECT_EQ(doc.count("//@href"), 1u);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(doc.first("//header/p[contains(@class,'span')]"), "No messages.");

  // The main page's title, its clock, and the author's calendar.
  r.title = "Our <list>";
  r.clock = HourClock::kUtc;
  // Columns and cells are replaced together, as they match by position. With both dates there, the
  // header can state the span.
  r.totals.columns = {"messages", "first_date", "last_date"};
  r.totals.rows = {{int64_t{12345}, std::string("2024-01-02"), std::string("2024-01-02")}};
  r.calendar = sample.calendar;
  const XmlDoc titled(toAuthorHtml(r));
  ASSERT_TRUE(titled.ok());
  EXPECT_EQ(titled.first("/html/head/title"), "\xE2\x81\xA8" + r.author + "\xE2\x81\xA9 \xE2\x80\x94 Our <list>");
  EXPECT_EQ(titled.first("//nav/a"), "\xE2\x86\x90 Our <list>");
  EXPECT_EQ(titled.first("//footer"),
            "\xE2\x81\xA8" + r.author + "\xE2\x81\xA9 \xE2\x80\x94 Our <list>, made 2024-05-02 09:30 by PALIMBER.");
  EXPECT_EQ(titled.first("//header/p[contains(@class,'span')]"), "Messages from 2024-01-02 to 2024-01-02: 1 day.");
  EXPECT_EQ(titled.first("//header/p[contains(@class,'clock')]"), "Dates and hours are in UTC.");
  EXPECT_EQ(titled.all("//table[@class='totals']//td")[0], "12,345");
  // The calendar comes after the charts, so its caption is the last.
  EXPECT_EQ(titled.all("//figure/figcaption/strong").back(), "Calendar of messages");
}

}  // namespace
}  // namespace palimber::report
