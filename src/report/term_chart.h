// Charts of a report drawn with block characters for a terminal.
#pragma once

#include <string>

#include "report/chart_model.h"
#include "report/report_table.h"

namespace palimber::report {

// For a report hasChart accepts: the chart toSvg draws, as lines of text
// ending in "\n" that are each at most `width` terminal columns (at least
// 40 are used), every block and box-drawing character one column. Bars rise
// in eighths (U+2581..U+2588) or run right in eighths (U+2589..U+258F);
// periods that outnumber the columns share a column, which shows their
// average; the punch card is 7 x 24 shades " ░▒▓█" with a legend. Names are
// cut to fit and control bytes replaced. An empty string for any other
// report. Of userids, the `topCount` busiest are drawn.
std::string toTerm(const Table& t, int width = 80, size_t topCount = 20);

}  // namespace palimber::report
