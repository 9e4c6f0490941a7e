// The statistics of a database as one self-contained web page.
#pragma once

#include <string>
#include <vector>

#include "report/html_parts.h"
#include "report/report_table.h"

namespace palimber::report {

struct HtmlReport {
  std::string database;
  std::string title;          // the heading; "Statistics of DATABASE" when empty
  std::string generated;      // when the report was made, "YYYY-MM-DD HH:MM"
  HourClock clock = HourClock::kAsRecorded;
  Table totals;               // its first row is shown
  std::vector<Table> charts;  // each chartable report, in both counts
  Table topUserids;           // busiest userids, with an optional name column
  // By userid text, the page of that author, relative to this one: the
  // author's cell in the table of the busiest userids links to it.
  AuthorLinks authorLinks;
  // The community over time: authors-over-time by month, cohorts by year,
  // the calendar of every day (the page shows its last years). A table
  // without a report is left out.
  Table authorsOverTime;
  Table cohorts;
  Table calendar;
};

// An HTML5 page in UTF-8 that needs nothing from outside: the style sheet
// inline, every chart as the inline SVG toSvg draws (without its visible
// heading: each stands in a figure with a caption), no script. A heading,
// what the figures cover (the dates and their clock), the totals as a
// small table, the charts in the given order (a report without a chart as
// a table), the authors over time, the cohorts and the calendar, the
// busiest userids as a table and the date the report was made. Numbers
// have thousands separators. Every text is escaped. The page is
// well-formed XML as well, so that tools can read it.
std::string toHtml(const HtmlReport& r);

}  // namespace palimber::report
