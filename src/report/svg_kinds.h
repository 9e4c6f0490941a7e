// The SVG drawings of the charts of change over time, each in a file of its
// own; toSvg picks among them.
#pragma once

#include <string>

#include "report/report_table.h"
#include "report/svg_chart.h"

namespace palimber::report::svg {

// Days, weeks, months, years over a period axis.
std::string timelineSvg(const Table& t, const SvgOptions& options);
// New, returning and staying authors stacked, the leavers below the axis.
std::string authorsOverTimeSvg(const Table& t, const SvgOptions& options);
// A cell a day, weekdays down, weeks across, a block a year.
std::string calendarSvg(const Table& t, const SvgOptions& options);

}  // namespace palimber::report::svg
