// The terminal drawings of the charts of change over time, each in a file
// of its own; toTerm picks among them.
#pragma once

#include <string>

#include "report/report_table.h"
#include "report/term_chart.h"

namespace palimber::report::term {

// Days, weeks, months, years as columns over a period axis.
std::string timelineTerm(const Table& t, const TermOptions& options);
// New, returning and staying authors stacked, the leavers below the axis.
std::string authorsOverTimeTerm(const Table& t, const TermOptions& options);
// A line a weekday, a column a week, a block a year.
std::string calendarTerm(const Table& t, const TermOptions& options);

}  // namespace palimber::report::term
