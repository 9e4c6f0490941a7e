#include "report/author_page.h"

#include "report/html_parts.h"
#include "report/markup_text.h"

namespace palimber::report {

namespace {

// A name written right to left keeps its place among the words around it
// (first strong isolate ... pop directional isolate), where no element can
// set it apart: in the title and the footer line.
std::string isolated(const std::string& text) { return "\xE2\x81\xA8" + text + "\xE2\x81\xA9"; }

}  // namespace

std::string toAuthorHtml(const AuthorReport& r) {
  const std::string title = pageTitle(r.title, r.database);
  std::string out = pageStart(isolated(r.author) + " \xE2\x80\x94 " + title);
  out += "<nav class=\"back\"><a href=\"" + markupText(r.backLink) + "\">\xE2\x86\x90 " + markupText(title) +
         "</a></nav>\n";
  out += "<header class=\"top\">\n<h1>" + markupText(r.author) +
         "</h1>\n<p class=\"made\">Messages in " + markupText(r.database) + ", report made <time>" +
         markupText(r.generated) + "</time></p>\n" + statements(r.totals, r.clock) + "</header>\n";
  out += "<section>\n<h2>Totals</h2>\n" + totalsTable(r.totals) + "</section>\n";
  out += "<section>\n<h2>Charts</h2>\n<div class=\"charts\">\n";
  for (const Table& t : r.charts) out += figure(t);
  if (!r.calendar.report.empty()) out += calendarFigure(r.calendar, r.totals);
  out += "</div>\n</section>\n";
  out += "<section>\n<h2>History</h2>\n";
  if (r.history.rows.empty()) {
    out += "<p>No messages.</p>\n";
  } else {
    // Many years of dates: closed until asked for, and no script needed.
    out += "<details>\n<summary>Messages on each of the " +
           shownValue(static_cast<int64_t>(r.history.rows.size())) +
           (r.history.rows.size() == 1 ? " day" : " days") + " with messages</summary>\n" +
           dataTable(r.history, false) + "</details>\n";
  }
  out += "</section>\n";
  return out + pageEnd(isolated(r.author) + " \xE2\x80\x94 " + title + ", made " + r.generated + " by PALIMBER.");
}

}  // namespace palimber::report
