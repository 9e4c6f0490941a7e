// Charts of a report as a standalone SVG image: readable on screen and
// printed in black and white, with no script and no reference to anything
// outside the image.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "report/chart_model.h"
#include "report/report_table.h"

namespace palimber::report {

struct SvgOptions {
  // The title drawn at the top of the image. The page that shows the chart
  // under a caption of its own leaves it out; the <title> element naming the
  // report and the database is always there.
  bool heading = true;
  // Userids: how many of the busiest are drawn (the distribution counts
  // them all).
  size_t topCount = 20;
  // The days the data covers: a time chart marks a first or last period
  // that reaches outside them (lighter, with a note); the calendar draws a
  // cell for each of them, and none outside. Without it, a days or
  // calendar table's first and last row.
  std::optional<DateSpan> span = std::nullopt;
  // The calendar's years, a block each, stacked down; 0: those of its
  // first and last row.
  int firstYear = 0;
  int lastYear = 0;
};

// For a report hasChart accepts: an SVG document with a viewBox, a <title>,
// labelled axes and every text escaped; hours and weekdays as bars, the
// periods over a date axis (bars, or a line when the bars would be thinner
// than two units), hours-by-weekday as a punch card of circles, userids as
// the top 20 posters beside how many userids wrote 1, 2-3, 4-7, ...
// messages. An empty string for any other report. A table without
// usable rows gives the frame with "No data".
//
// Periods that outnumber the room are drawn as the next coarser period
// that fits (days as weeks or months, weeks as months), each point the
// average of its periods, as the heading and a note say; every period
// chart draws a moving average (28 days, 12 weeks, 6 months, 3 years) as a
// line named in its legend. Authors over time stack the new, returning and
// staying authors of each period with the leavers below the axis; the
// calendar is a cell a day in up to four shades of one hue. Each period's
// mark carries data-period and data-value (of the authors, data-series),
// a calendar cell data-date and data-value, in plain digits; labels and
// tooltips group thousands (12,345).
std::string toSvg(const Table& t, const SvgOptions& options = {});

}  // namespace palimber::report
