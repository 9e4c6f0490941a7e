// The pages of the busiest authors beside the HTML report: DIR/authors/,
// one self-contained page an author (file names carry no address), linked
// from the main page's author table.
#pragma once

#include <string>
#include <vector>

#include "authors/author_table.h"
#include "cli/report_authors.h"
#include "db/run_state.h"

namespace palimber {

// Writes the pages of the `count` busiest authors into `dir`/authors/ and
// returns, by userid text, the link the main page gives each (relative to
// the main page). False after saying why on standard error.
bool writeAuthorPages(RunState& state, const ReportAuthors& authors, AuthorPrivacy privacy,
                      int64_t count, const std::string& dir,
                      std::vector<std::pair<std::string, std::string>>* links);

}  // namespace palimber
