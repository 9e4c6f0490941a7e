// Charts of a report drawn with block characters for a terminal.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "report/chart_model.h"
#include "report/report_table.h"

namespace palimber::report {

struct TermOptions {
  int width = 80;        // terminal columns; at least 40 are used
  size_t topCount = 20;  // userids and authors: how many of the busiest are drawn
  // The days the data covers: time charts mark a first or last period that
  // reaches outside them; the calendar draws a day for each of them, and
  // for none outside. Without it, a days or calendar table's first and
  // last row.
  std::optional<DateSpan> span = std::nullopt;
  // The calendar's years; 0: those of its first and last row.
  int firstYear = 0;
  int lastYear = 0;
};

// For a report hasChart accepts: the chart toSvg draws, as lines of text
// ending in "\n" that are each at most `width` terminal columns, every block
// and box-drawing character one column. Bars rise in eighths
// (U+2581..U+2588) or run right in eighths (U+2589..U+258F); periods that
// outnumber the columns are drawn as the next coarser period that fits
// (days as weeks, weeks as months, each column the average of its periods,
// as a line under the chart says), years beyond the columns share one; a
// moving average of the periods is drawn as a row of ━; authors over time
// stack their new, returning and staying authors in three shades above the
// axis and the leavers below it; the punch card is 7 x 24 shades " ░▒▓█"
// with a legend, the calendar 7 lines a year of "·░▒▓█" with one. Names
// are cut to fit and control bytes replaced. An empty string for any other
// report.
std::string toTerm(const Table& t, const TermOptions& options);
inline std::string toTerm(const Table& t, int width = 80, size_t topCount = 20) {
  return toTerm(t, TermOptions{.width = width, .topCount = topCount});
}

}  // namespace palimber::report
