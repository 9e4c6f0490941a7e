/*
 * Draws a table of periods as columns with a moving average. The order of steps matters: the
 * scale's labels set the room left for the plot, that room goes into periodSeries, and the title,
 * ticks and notes need the periods it chose. Values, averages and partial marks are then gathered
 * into one entry per drawn column, and the three vectors must keep the same index for the same
 * column.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "report/period_series.h"
#include "report/term_kinds.h"
#include "report/term_lines.h"

namespace palimber::report::term {

std::string timelineTerm(const Table& t, const TermOptions& options) {
  const Timeline tl = timeline(t);
  Lines out(options.width);
  if (tl.points.empty()) {
    heading(out, t);
    out.text("No data");
    return out.finish();
  }
  std::optional<DateSpan> span = options.span;
  // Only a days table can stand in for a missing span, with its own first and last point.
  if (!span && t.report == "days") span = DateSpan{tl.points.front().x, tl.points.back().x};
  // The scale's labels come first: measured on the periods as reported,
  // which the coarser averages never exceed.
  std::vector<double> reported;
  for (const TimePoint& p : tl.points) reported.push_back(p.value);
  const int indent = scaleWidth(reported);
  const int plotWidth = std::max(1, options.width - indent);
  const PeriodSeries s = periodSeries(tl, static_cast<size_t>(plotWidth), span);
  heading(out, t,
          s.coarsened() ? chartTitle(t) + ", by " + std::string(periodName(s.drawn)) : chartTitle(t));

  // Years beyond the columns share one, which shows their average.
  const size_t perColumn =
      (s.size() + static_cast<size_t>(plotWidth) - 1) / static_cast<size_t>(plotWidth);
  std::vector<double> values, average;
  std::vector<bool> partial;
  for (size_t i = 0; i < s.size(); i += perColumn) {
    const size_t end = std::min(s.size(), i + perColumn);
    double sum = 0, trend = 0;
    bool part = false;
    for (size_t k = i; k < end; ++k) {
      sum += s.values[0][k];
      // One NaN makes the whole column's average NaN, and no ━ is drawn there.
      trend += s.average[k];
      part = part || s.partial[k];
    }
    values.push_back(sum / static_cast<double>(end - i));
    // Divided by the periods really taken, as the last column may hold fewer than perColumn.
    average.push_back(trend / static_cast<double>(end - i));
    partial.push_back(part);
  }
  const ColumnLayout layout = layoutColumns(plotWidth, values.size(), 6);

  std::vector<std::pair<int, std::string>> labels;
  std::vector<int> ticks;
  const int maxTicks = std::max(1, plotWidth / 11);
  const int64_t step = stepOf(s.drawn);
  for (const TimeTick& tick : timeTicks(unitOf(s.drawn), s.x.front(), s.x.back(), maxTicks)) {
    // From date to period to column to cell: period 7 with one a column and colWidth 3 is cell 21;
    // with three a column and colWidth 1 it is cell 2.
    const int col =
        static_cast<int>(static_cast<size_t>((tick.x - s.x.front()) / step) / perColumn) *
        layout.colWidth;
    ticks.push_back(col);
    labels.emplace_back(col, tick.label);
  }
  columns(out, values, layout, labels, ticks, {.average = &average, .partial = &partial});

  std::string note = periodAxisTitle(s.drawn) + "; bars: " + countNoun(t);
  if (perColumn > 1)
    note += ", average of " + std::to_string(perColumn) + " " + std::string(periodName(s.drawn)) +
            "s per column";
  out.wrapped(note, indent);
  if (std::any_of(average.begin(), average.end(), [](double a) { return std::isfinite(a); }))
    out.wrapped(std::string(kTrend) + " " + movingAverageName(s.drawn), indent);
  if (s.coarsened()) out.wrapped(coarserNote(s, "column"), indent);
  const std::string partNote = partialNote(s, span, std::string("drawn ") + std::string(kShades[2]));
  if (!partNote.empty()) out.wrapped(partNote, indent);
  return out.finish();
}

}  // namespace palimber::report::term
