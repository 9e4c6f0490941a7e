#include "report/html_page.h"

#include <algorithm>

#include "report/html_parts.h"
#include "report/markup_text.h"

namespace palimber::report {

std::string toHtml(const HtmlReport& r) {
  std::string out = pageStart("Statistics of " + r.database);
  out += "<header class=\"top\">\n<h1>Statistics of " + markupText(r.database) +
         "</h1>\n<p class=\"made\">Report made <time>" + markupText(r.generated) +
         "</time></p>\n</header>\n";
  out += "<section>\n<h2>Totals</h2>\n" + totalsTable(r.totals) + "</section>\n";
  out += "<section>\n<h2>Charts</h2>\n<div class=\"charts\">\n";
  // The counts of one report side by side or one after the other: each
  // report where it first comes, its tables in the order given.
  std::vector<std::string> order;
  for (const Table& t : r.charts)
    if (std::find(order.begin(), order.end(), t.report) == order.end()) order.push_back(t.report);
  for (const std::string& report : order)
    for (const Table& t : r.charts)
      if (t.report == report) out += figure(t);
  out += "</div>\n</section>\n";
  out += "<section>\n<h2>Busiest userids</h2>\n";
  out += r.topUserids.rows.empty() ? "<p>No messages.</p>\n"
                                   : dataTable(r.topUserids, true, r.authorLinks);
  out += "</section>\n";
  return out + pageEnd("Statistics of " + r.database + ", made " + r.generated + " by PALIMBER.");
}

}  // namespace palimber::report
