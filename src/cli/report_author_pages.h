// The pages of the busiest authors beside the HTML report: DIR/authors/,
// one self-contained page an author (file names carry no address), linked
// from the main page's author table.
#pragma once

#include <string>

#include "authors/author_table.h"
#include "cli/report_authors.h"
#include "db/run_state.h"
#include "report/html_parts.h"
#include "stats/report_tables.h"

namespace palimber {

// Writes the pages of the `count` busiest authors of `page` (its tables as
// makePageTables made them, before any name column) into `dir`/authors/,
// each from the tables of that author's records alone, under the main
// page's `title` (empty: the default), and gives, by userid text, the link
// the main page gives each (relative to the main page). `state` is as
// before once it returns. False after saying why on standard error.
bool writeAuthorPages(RunState& state, const ReportAuthors& authors, AuthorPrivacy privacy,
                      int64_t count, const PageTables& page, const std::string& dir,
                      const std::string& title, const std::string& generated, report::AuthorLinks* links);

// The clock the pages say the hours are on: an imported database's, as its
// names file gives it; a captured one keeps the forum's record.
report::HourClock hourClockOf(const ReportAuthors& authors);

// "author-17.html": the page of a userid, named by its number alone.
std::string authorPageName(UseridNumber userid);

}  // namespace palimber
