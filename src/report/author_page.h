// The page of one author beside the HTML report: the same style, the
// author's totals and charts and the messages per date, and a link back.
#pragma once

#include <string>
#include <vector>

#include "report/report_table.h"

namespace palimber::report {

struct AuthorReport {
  std::string database;
  std::string generated;  // as on the main page
  std::string author;     // the label the privacy allows: a name, userid or pseudonym
  std::string backLink = "../index.html";
  Table totals;               // its first row is shown
  std::vector<Table> charts;  // in the order given
  Table history;              // messages per date, as a table
};

// An HTML5 page, self-contained and well-formed XML as toHtml's: the
// author as heading, a link back to the main page, the totals, the charts
// and the history in a part the reader opens. Every text is escaped.
std::string toAuthorHtml(const AuthorReport& r);

}  // namespace palimber::report
