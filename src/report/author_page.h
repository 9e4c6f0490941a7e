// The page of one author beside the HTML report: the same style, the
// author's totals and charts and the messages per date, and a link back.
#pragma once

#include <string>
#include <vector>

#include "report/html_parts.h"
#include "report/report_table.h"

namespace palimber::report {

struct AuthorReport {
  std::string database;
  std::string title;      // the main page's; "Statistics of DATABASE" when empty
  std::string generated;  // as on the main page
  HourClock clock = HourClock::kAsRecorded;
  std::string author;     // the label the privacy allows: a name, userid or pseudonym
  std::string backLink = "../index.html";
  Table totals;               // its first row is shown
  std::vector<Table> charts;  // in the order given
  Table history;              // messages per date, as a table
  Table calendar;             // the author's days (the page shows its last years); left out without a report
};

// An HTML5 page, self-contained and well-formed XML as toHtml's: the
// author as heading, a link back to the main page, what the figures cover,
// the totals, the charts, the calendar and the history in a part the reader
// opens. Every text is escaped.
std::string toAuthorHtml(const AuthorReport& r);

}  // namespace palimber::report
