/*
 * Plots one count per period along a date axis, as bars where each has room and otherwise as a
 * line over a filled area. The table becomes a Timeline, then a PeriodSeries coarsened to the
 * plot's width; the width left to a drawn period decides between the two forms, and the legend,
 * notes and marks follow that choice. The footer is computed before the SvgWriter because it sets
 * the document's height. tooltipOf and dataOf serve both forms, so a period carries the same text
 * and attributes either way.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "report/period_series.h"
#include "report/svg_kinds.h"
#include "report/svg_writer.h"

namespace palimber::report::svg {
namespace {

// Below this many pixels a period, a line through the points is no longer
// read as one: the periods are drawn coarser.
constexpr double kMinPointWidth = 1.5;
// Below this, bars would run together: a line instead.
constexpr double kMinBarWidth = 2.5;
constexpr double kPlotHeight = 250;

// "1,234 messages", or drawn coarser "1,234.5 messages a day on average".
std::string pointText(const Table& t, const PeriodSeries& s, double v) {
  if (!s.coarsened()) return countText(t, v);
  return tickText(v) + " " + lowerNoun(t) + " a " + std::string(periodName(s.reported)) +
         " on average";
}

}  // namespace

std::string timelineSvg(const Table& t, const SvgOptions& options) {
  const Timeline tl = timeline(t);
  // Months and years have few rows: half the width of days and weeks.
  const double width = tl.unit == TimeUnit::kDay ? 960 : 560;
  const double top0 = topOf(options);
  const Frame f{70, top0, width - 70 - 24, kPlotHeight};
  std::optional<DateSpan> span = options.span;
  // In the days report the first and last rows are the covered days themselves; a week, month or
  // year row does not tell which of its days the data reaches.
  if (!span && t.report == "days" && !tl.points.empty())
    span = DateSpan{tl.points.front().x, tl.points.back().x};
  // There is room for 577 periods in the wide plot (866 / 1.5) and 310 in the narrow one (466 /
  // 1.5).
  const PeriodSeries s =
      periodSeries(tl, static_cast<size_t>(f.width / kMinPointWidth), span);

  const double step = static_cast<double>(stepOf(s.drawn));
  // Half a step beyond the outer points gives the first and last period their full width. The 0
  // and 1 for an empty series only keep the scale finite until the early return.
  const double d0 = s.size() > 0 ? static_cast<double>(s.x.front()) - step / 2 : 0;
  const double d1 = s.size() > 0 ? static_cast<double>(s.x.back()) + step / 2 : 1;
  const double scale = f.width / (d1 - d0);
  const double unitWidth = step * scale;
  // Across 866, up to 346 evenly spaced periods keep 2.5 or more and become bars; 400 periods get
  // 2.165 each and become a line.
  const bool bars = unitWidth >= kMinBarWidth;
  const bool anyAverage =
      std::any_of(s.average.begin(), s.average.end(), [](double a) { return std::isfinite(a); });
  const bool anyPartial = std::find(s.partial.begin(), s.partial.end(), true) != s.partial.end();

  std::vector<LegendEntry> legend;
  if (s.size() > 0) {
    legend.push_back({bars ? Paint{.fill = kBar} : Paint{.fill = kArea},
                      s.coarsened() ? chartTitle(t) + ", average of each " +
                                          std::string(periodName(s.drawn))
                                    : chartTitle(t)});
    if (anyAverage) legend.push_back({{}, movingAverageName(s.drawn), true});
    if (anyPartial)
      legend.push_back({Paint{.fill = kArea, .stroke = kBarEdge, .dash = "2 1.5"},
                        "only partly inside the data"});
  }
  const ChartFooter footer(
      f, width, std::move(legend),
      {coarserNote(s, bars ? "bar" : "point"), partialNote(s, span, "drawn lighter")});
  SvgWriter svg(width, footer.height(), fullTitle(t));
  heading(svg, t, options, width,
          s.coarsened() ? chartTitle(t) + ", by " + std::string(periodName(s.drawn))
                        : chartTitle(t));

  // A copy, because the finite averages are added to it: the axis has to cover the average line as
  // well as the counts.
  std::vector<double> values = s.size() > 0 ? s.values[0] : std::vector<double>();
  for (double a : s.average)
    if (std::isfinite(a)) values.push_back(a);
  const std::vector<double> ticks = countTicks(maxOf(values), 5);
  countAxisY(svg, f, ticks, countNoun(t));
  xAxisTitle(svg, f, periodAxisTitle(s.drawn));
  if (s.size() == 0) {
    svg.line(f.left, f.bottom(), f.right(), f.bottom(), kInk);
    noData(svg, f);
    return svg.finish();
  }
  const auto xOf = [&](double u) { return f.left + (u - d0) * scale; };
  const auto yOf = [&](double v) { return f.bottom() - v / ticks.back() * f.height; };

  const int maxTicks = std::max(2, static_cast<int>(f.width / 92));
  for (const TimeTick& tick : timeTicks(unitOf(s.drawn), s.x.front(), s.x.back(), maxTicks)) {
    const double x = xOf(static_cast<double>(tick.x));
    // Under a line the grid helps find a date; between bars it would cut them.
    if (!bars) svg.line(x, f.top, x, f.bottom(), kGrid, 0.8);
    svg.line(x, f.bottom(), x, f.bottom() + 5, kInk);
    svg.text(x, f.bottom() + 18, tick.label, {.anchor = Anchor::kMiddle, .fill = kMuted});
  }

  const std::string averageName = movingAverageName(s.drawn);
  const auto tooltipOf = [&](size_t i) {
    const std::string when = timeText(unitOf(s.drawn), s.x[i]);
    std::string tip = when + ": " + pointText(t, s, s.values[0][i]);
    if (std::isfinite(s.average[i])) tip += "; " + averageName + " " + tickText(s.average[i]);
    if (s.partial[i]) tip += "; only partly inside the data";
    return tip;
  };
  // The average and partial attributes appear only where they apply, so whoever reads them must
  // take their absence as no average or a whole period.
  const auto dataOf = [&](size_t i) {
    DataAttrs data = {{"period", timeText(unitOf(s.drawn), s.x[i])},
                      {"value", plainNumber(s.values[0][i])}};
    if (std::isfinite(s.average[i])) data.emplace_back("average", plainNumber(s.average[i]));
    if (s.partial[i]) data.emplace_back("partial", "yes");
    return data;
  };

  if (bars) {
    // Each period a bar centred on its place; a partial one light, outlined.
    const double barWidth = std::min(unitWidth >= 6 ? unitWidth * 0.75 : unitWidth * 0.85, 56.0);
    for (size_t i = 0; i < s.size(); ++i) {
      const double v = s.values[0][i];
      const double h = v / ticks.back() * f.height;
      const Paint paint = s.partial[i]
                              ? Paint{.fill = kArea, .stroke = kBarEdge, .strokeWidth = 0.8, .dash = "2 1.5"}
                              : Paint{.fill = kBar, .stroke = unitWidth >= 6 ? kBarEdge : std::string_view()};
      svg.rect(xOf(static_cast<double>(s.x[i])) - barWidth / 2, f.bottom() - h, barWidth, h, paint,
               tooltipOf(i), dataOf(i));
    }
  } else {
    // A line over a light area; the periods without a row are at zero.
    std::string line;
    // The first point opens the path and the rest extend it, as in M70,300 L80,290.
    for (size_t i = 0; i < s.size(); ++i)
      line += (line.empty() ? "M" : " L") + num(xOf(static_cast<double>(s.x[i]))) + "," +
              num(yOf(s.values[0][i]));
    // Closes the line down to the axis. substr(1) drops the line's own M, because a new start at
    // the baseline precedes it: M70,350 L70,300 L80,290 L80,350 Z.
    const std::string area = "M" + num(xOf(static_cast<double>(s.x.front()))) + "," +
                             num(f.bottom()) + " L" + line.substr(1) + " L" +
                             num(xOf(static_cast<double>(s.x.back()))) + "," + num(f.bottom()) +
                             " Z";
    // Area, line and rings come first and the pointer columns after them, so that the columns lie
    // on top and show the tooltips. Their fill is a colour at opacity 0, not none, as an unfilled
    // shape does not take the pointer by default.
    svg.path(area, kArea, {}, 0);
    svg.path(line, "none", kBarEdge, 1.3);
    for (size_t i = 0; i < s.size(); ++i)
      if (s.partial[i]) svg.ring(xOf(static_cast<double>(s.x[i])), yOf(s.values[0][i]), 3);
    // A column to point at for each period's figures, drawn as nothing.
    for (size_t i = 0; i < s.size(); ++i)
      svg.rect(xOf(static_cast<double>(s.x[i]) - step / 2), f.top, unitWidth, f.height,
               Paint{.fill = "#ffffff", .opacity = 0}, tooltipOf(i), dataOf(i));
  }
  // Drawn after the marks so that the bars do not hide it; the axis follows and covers the bars'
  // lower edges.
  averageLine(svg, s.x, s.average, xOf, yOf);
  svg.line(f.left, f.bottom(), f.right(), f.bottom(), kInk);

  footer.draw(svg);
  return svg.finish();
}

}  // namespace palimber::report::svg
