/*
 * Puts the statistics page together by appending to one string from top to bottom, with the pieces
 * made by the helpers of html_parts. pageStart opens the elements that pageEnd closes, so
 * everything visible has to be added between the two. Text put in directly here goes through
 * markupText first, while the helpers get raw text and escape it themselves.
 */
#include "report/html_page.h"

#include <algorithm>

#include "report/html_parts.h"
#include "report/markup_text.h"

namespace palimber::report {

std::string toHtml(const HtmlReport& r) {
  const std::string title = pageTitle(r.title, r.database);
  std::string out = pageStart(title);
  out += "<header class=\"top\">\n<h1>" + markupText(title) + "</h1>\n<p class=\"made\">Report made <time>" +
         markupText(r.generated) + "</time></p>\n" + statements(r.totals, r.clock) + "</header>\n";
  out += "<section>\n<h2>Totals</h2>\n" + totalsTable(r.totals) + "</section>\n";
  out += "<section>\n<h2>Charts</h2>\n<div class=\"charts\">\n";
  // The counts of one report side by side or one after the other: each
  // report where it first comes, its tables in the order given.
  std::vector<std::string> order;
  // A linear search in place of a sorted set, because the order of first appearance has to be
  // kept: months, years, months gives months, years, and both months tables then stand next to
  // each other.
  for (const Table& t : r.charts)
    if (std::find(order.begin(), order.end(), t.report) == order.end()) order.push_back(t.report);
  for (const std::string& report : order)
    for (const Table& t : r.charts)
      if (t.report == report) out += figure(t);
  out += "</div>\n</section>\n";
  // An empty report name marks a table as not supplied. The section and its heading appear when at
  // least one of the three is there, and each figure is tested again on its own.
  if (!r.authorsOverTime.report.empty() || !r.cohorts.report.empty() || !r.calendar.report.empty()) {
    out += "<section>\n<h2>The authors over time</h2>\n<div class=\"charts\">\n";
    // A table that is supplied but has no rows still gets its figure, in which wideFigure writes
    // that there are no messages.
    if (!r.authorsOverTime.report.empty())
      out += wideFigure(r.authorsOverTime, "Authors per month",
                        "The authors active each month: new ones (their first month), returning ones "
                        "(back after a month or more without a message) and staying ones (active the "
                        "month before too); and the leavers, whose last month it was (those of the "
                        "last twelve months may yet write again).",
                        {.span = spanOf(r.totals)});
    if (!r.cohorts.report.empty())
      out += "<figure class=\"chart wide\">\n<figcaption><strong>Cohorts by first year</strong> <span>"
             "The authors whose first message fell in each year, and how many of them wrote in the "
             "same year and in each year after; the darker a cell, the larger the share of its "
             "cohort still active.</span></figcaption>\n" +
             cohortTable(r.cohorts) + "</figure>\n";
    if (!r.calendar.report.empty())
      out += calendarFigure(r.calendar, r.totals);
    out += "</div>\n</section>\n";
  }
  out += "<section>\n<h2>Busiest userids</h2>\n";
  // The true asks for a leading rank column, numbered by row position, so the rows must already
  // come busiest first.
  out += r.topUserids.rows.empty() ? "<p>No messages.</p>\n"
                                   : dataTable(r.topUserids, true, r.authorLinks);
  out += "</section>\n";
  return out + pageEnd(title + ", made " + r.generated + " by PALIMBER.");
}

}  // namespace palimber::report
