/*
 * Renders a report to one HTML page and queries it with XPath, which requires the page to parse as
 * XML. The first test takes the sample report and checks the order, number and captions of the
 * page's parts. The second builds a small report whose texts hold markup and expects them back as
 * plain text. Searches of the raw page stand beside the queries, because the parser has already
 * decoded the escapes in what it returns.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/chart_model.h"
#include "report/html_page.h"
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
  ASSERT_TRUE(doc.ok());
  EXPECT_EQ(doc.first("/html/head/meta[1]/@charset"), "utf-8");
  EXPECT_EQ(doc.first("/html/head/title"), "Statistics of FORUM.12");
  EXPECT_EQ(doc.first("//h1"), "Statistics of FORUM.12");
  EXPECT_EQ(doc.first("//header/p/time"), "2024-05-02 09:30");

  EXPECT_EQ(doc.all("//table[@class='totals']//th"),
            (std::vector<std::string>{"Messages", "Userids", "First date", "Last date",
                                      "Period (days)", "Days with messages", "Average per day"}));
  // The size is asserted first because the cells are then read by position, in the order of the
  // headings above: 2 is the first date, 4 the period.
  const std::vector<std::string> totals = doc.all("//table[@class='totals']//td");
  ASSERT_EQ(totals.size(), 7u);
  EXPECT_EQ(totals[2], "2023-03-01");
  EXPECT_EQ(totals[4], "427");

  // One figure per chart, each with its caption and its drawing; the
  // counts of a report next to each other.
  std::vector<std::string> want;
  // The outer loop fixes the order of the reports on the page; within one report the order of
  // r.charts is kept. The userids chart comes last under its fixed title.
  for (const char* report :
       {"hours", "weekdays", "hours-by-weekday", "days", "weeks", "months", "years"})
    for (const Table& t : r.charts)
      if (t.report == report) want.push_back(chartTitle(t));
  want.push_back("Messages by userid");
  EXPECT_EQ(doc.all("//figure/figcaption/strong"), want);
  // The three counts together show that no drawing stands outside a figure and no chart lacks one.
  EXPECT_EQ(doc.count("//figure"), r.charts.size());
  EXPECT_EQ(doc.count("//figure/" + el("svg")), r.charts.size());
  EXPECT_EQ(doc.count("//" + el("svg")), r.charts.size());
  for (const Table& t : r.charts)
    EXPECT_EQ(doc.count("//" + el("svg") + "/" + el("title") + "[.='" + chartTitle(t) +
                        " \xE2\x80\x94 FORUM.12']"),
              1u)
        << chartTitle(t);

  EXPECT_EQ(doc.all("//section[h2='Busiest userids']/table[@class='data']/thead//th"),
            (std::vector<std::string>{"#", "Userid", "Name", "Messages"}));
  EXPECT_EQ(doc.count("//section[h2='Busiest userids']/table/tbody/tr"), 20u);
  EXPECT_EQ(doc.first("//section[h2='Busiest userids']/table/tbody/tr[1]/td[1]"), "1");

  // Nothing runs and nothing loads.
  EXPECT_EQ(doc.count("//script|//" + el("script") + "|//link|//img|//iframe|//object"), 0u);
  // The test by local-name() also catches an href with a namespace prefix, such as xlink:href,
  // which @href does not match.
  EXPECT_EQ(doc.count("//@src|//@href|//@*[local-name()='href']"), 0u);
  EXPECT_EQ(html.find("url("), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
}

TEST(ReportHtmlTest, TextFromTheDatabaseIsEscapedEverywhere) {
  HtmlReport r;
  // Written raw, this would close the title element early and start a script.
  r.database = "</title><script>x</script>";
  r.generated = "2024-01-01 <b>";
  r.totals.report = "totals";
  // As a heading the column name gets a capital and a blank for the underscore, and its angle
  // brackets stay text.
  r.totals.columns = {"messages", "odd_<column>"};
  r.totals.rows = {{int64_t{3}, std::string("\"'&")}};
  r.topUserids.report = "userids";
  r.topUserids.columns = {"userid", "name", "messages"};
  // The byte FF cannot occur in UTF-8, so the page must show U+FFFD in its place.
  r.topUserids.rows = {{std::string("1,2"), std::string("<i>Eve</i> \xFF"), int64_t{3}}};
  Table range;
  range.report = "date-range";
  range.count = "messages";
  range.columns = {"from", "to", "messages"};
  range.rows = {{std::string("2024-01-01"), std::string("2024-01-31"), int64_t{3}}};
  r.charts = {range};
  const std::string html = toHtml(r);
  // Searched in the raw page: after parsing, an escaped tag and its source text look the same.
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("<i>"), std::string::npos);
  const XmlDoc doc(html);
  ASSERT_TRUE(doc.ok()) << html;
  EXPECT_EQ(doc.first("//h1"), "Statistics of </title><script>x</script>");
  EXPECT_EQ(doc.first("//header/p/time"), "2024-01-01 <b>");
  EXPECT_EQ(doc.all("//table[@class='totals']//th")[1], "Odd <column>");
  EXPECT_EQ(doc.all("//table[@class='totals']//td")[1], "\"'&");
  // The rank takes the first cell and the userid the second, so the name is in the third.
  EXPECT_EQ(doc.first("//section[h2='Busiest userids']/table/tbody/tr[1]/td[3]"),
            "<i>Eve</i> \xEF\xBF\xBD");
  // A report without a chart is shown as its table.
  EXPECT_EQ(doc.count("//figure/table/tbody/tr"), 1u);
  EXPECT_EQ(doc.all("//figure/table/tbody/tr/td"),
            (std::vector<std::string>{"2024-01-01", "2024-01-31", "3"}));
}

}  // namespace
}  // namespace palimber::report
