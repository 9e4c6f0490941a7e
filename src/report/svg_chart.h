// Charts of a report as a standalone SVG image: readable on screen and
// printed in black and white, with no script and no reference to anything
// outside the image.
#pragma once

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
};

// For a report hasChart accepts: an SVG document with a viewBox, a <title>,
// labelled axes and every text escaped; hours and weekdays as bars, the
// periods over a date axis (bars, or a line when the bars would be thinner
// than two units), hours-by-weekday as a punch card of circles, userids as
// the top 20 posters beside how many userids wrote 1, 2-3, 4-7, ...
// messages. An empty string for any other report. A table without
// usable rows gives the frame with "No data".
std::string toSvg(const Table& t, const SvgOptions& options = {});

}  // namespace palimber::report
