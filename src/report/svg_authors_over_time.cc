/*
 * Turns a table of authors per period into bars in two directions: active authors stacked above a
 * zero line, leavers hanging below it. authorSeries first reduces the table to as many periods as
 * fit, and the legend, scale and bars are all taken from that series. The footer is made before
 * the SvgWriter because it gives the image height. From there on order is layering, as SVG paints
 * later elements over earlier ones: axes, bars, average line, zero line, footer. A series without
 * periods stops after the axes with the no-data mark.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "report/authors_over_time_model.h"
#include "report/svg_kinds.h"
#include "report/svg_writer.h"

namespace palimber::report::svg {
namespace {

// Three steps of one hue from dark at the axis to light on top, so that
// printed in grey the parts keep their order; the leavers in another hue
// below the axis, their provisional part light.
constexpr std::string_view kStayingFill = "#2f4a68";
constexpr std::string_view kReturningFill = "#6f8db0";
constexpr std::string_view kNewFill = "#bccde0";
constexpr std::string_view kLeavingFill = "#7a3b22";
constexpr std::string_view kProvisionalFill = "#e3c2b3";

// Periods need a bar each: below this width they run together.
constexpr double kMinBarWidth = 2.5;
constexpr double kPlotHeight = 300;

struct Part {
  AuthorSeries series;
  const char* name;  // as data-series and in the legend
  std::string_view fill;
};
// The order is the stacking order outward from the axis, since the drawing loop puts each part on
// top of those before it. The legend repeats this order by hand, so a change here needs one there.
constexpr Part kStack[] = {{kStaying, "staying", kStayingFill},
                           {kReturning, "returning", kReturningFill},
                           {kNew, "new", kNewFill}};
constexpr Part kBelow[] = {{kLeavers, "leavers", kLeavingFill},
                           {kProvisional, "provisional", kProvisionalFill}};

std::string authors(double v) { return tickText(v) + (v == 1 ? " author" : " authors"); }

}  // namespace

std::string authorsOverTimeSvg(const Table& t, const SvgOptions& options) {
  constexpr double kWidth = 960;
  const double top0 = topOf(options);
  const double plotLeft = 70;
  const double plotWidth = kWidth - plotLeft - 24;
  const std::optional<DateSpan>& span = options.span;
  // The plot is 960 - 70 - 24 = 866 wide, so at 2.5 a bar the cast leaves room for 346 periods at
  // most.
  const PeriodSeries s = authorSeries(t, static_cast<size_t>(plotWidth / kMinBarWidth), span);
  // The parts are told apart by the reported periods, whatever is drawn.
  const std::string period(periodName(s.reported));

  // An average that is not finite stands for no average at that period; here, in the scale and in
  // the tooltips it is tested before use.
  const bool anyAverage =
      std::any_of(s.average.begin(), s.average.end(), [](double a) { return std::isfinite(a); });
  const bool anyPartial = std::find(s.partial.begin(), s.partial.end(), true) != s.partial.end();
  std::vector<LegendEntry> legend;
  if (s.size() > 0) {
    legend = {{Paint{.fill = kStayingFill}, "staying (active the " + period + " before too)"},
              {Paint{.fill = kReturningFill}, "returning (back after a pause)"},
              {Paint{.fill = kNewFill}, "new (their first " + period + ")"},
              {Paint{.fill = kLeavingFill}, "leavers (their last " + period + ")"}};
    if (std::any_of(s.values[kProvisional].begin(), s.values[kProvisional].end(),
                    [](double v) { return v > 0; }))
      legend.push_back({Paint{.fill = kProvisionalFill},
                        "provisional leavers (within the data's last year: they may write again)"});
    if (anyAverage) legend.push_back({{}, movingAverageName(s.drawn) + " of the active authors", true});
    if (anyPartial)
      legend.push_back({Paint{.fill = kStayingFill, .dash = "2 1.5", .opacity = 0.45},
                        "lighter: only partly inside the data"});
  }

  // One scale up and down: the leavers' bars are as long as as many authors
  // above the axis would be.
  double most = 0, mostLeaving = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    double stack = 0;
    for (const Part& p : kStack) stack += s.values[p.series][i];
    // The stacked sum, the active count and the average all count, so the scale is asked to cover
    // whichever is tallest.
    most = std::max({most, stack, s.values[kActive][i]});
    if (std::isfinite(s.average[i])) most = std::max(most, s.average[i]);
    mostLeaving = std::max(mostLeaving, s.values[kLeavers][i] + s.values[kProvisional][i]);
  }
  // The tick step comes from the upper part, but the leavers' side repeats it. With 10 active and
  // 200 leaving, a step fit for 10 would crowd the lower axis with ticks; a quarter of the
  // leavers, 50, is used instead.
  const std::vector<double> up = countTicks(std::max(most, mostLeaving / 4), 5);
  const double tickStep = up.size() > 1 ? up[1] : 1;
  // Rounds the lower part up to whole steps: 31 leavers at a step of 10 give 40. The 1e-9 keeps a
  // quotient that rounding left just above 3 from adding a fourth, empty step.
  const double down = std::ceil(mostLeaving / tickStep - 1e-9) * tickStep;
  const double range = up.back() + down;
  const Frame f{plotLeft, top0, plotWidth, kPlotHeight};
  // Splits the height in proportion: with 40 above and 20 below, the zero line lies 40 / 60 of
  // 300, or 200, under the top.
  const double zeroY = f.top + up.back() / range * f.height;
  const auto yOf = [&](double v) { return zeroY - v / range * f.height; };

  const ChartFooter footer(f, kWidth, std::move(legend),
                           {coarserNote(s, "bar"), partialNote(s, span, "drawn lighter")});
  SvgWriter svg(kWidth, footer.height(), fullTitle(t));
  heading(svg, t, options, kWidth,
          s.coarsened() && s.size() > 0 ? chartTitle(t) + ", drawn by " + std::string(periodName(s.drawn))
                                      : chartTitle(t));

  // The count axis, the leavers' part of it below zero counted down.
  for (double v = -down; v <= up.back() + 1e-9; v += tickStep) {
    const double y = yOf(v);
    // Zero gets no grid line because the heavier zero line is drawn later. The tolerances here and
    // in the loop's end absorb the error of repeated addition, which could otherwise drop the top
    // tick.
    if (std::fabs(v) > 1e-9) svg.line(f.left, y, f.right(), y, kGrid, 0.8);
    svg.line(f.left - 5, y, f.left, y, kInk);
    svg.text(f.left - 8, y + 4, tickText(std::fabs(v)), {.anchor = Anchor::kEnd, .fill = kMuted});
  }
  svg.line(f.left, f.top, f.left, f.bottom(), kInk);
  svg.text(16, zeroY - (zeroY - f.top) / 2, "Active authors",
           {.anchor = Anchor::kMiddle, .size = 12, .bold = true, .rotate = -90});
  if (down > 0)
    svg.text(16, zeroY + (f.bottom() - zeroY) / 2, "Leavers",
             {.anchor = Anchor::kMiddle, .size = 12, .bold = true, .rotate = -90});
  xAxisTitle(svg, f, periodAxisTitle(s.drawn));
  if (s.size() == 0) {
    svg.line(f.left, zeroY, f.right(), zeroY, kInk);
    noData(svg, f);
    return svg.finish();
  }

  const double step = static_cast<double>(stepOf(s.drawn));
  // Half a period of margin on each side keeps the outer bars inside the plot, and makes the
  // divisor below one step, not zero, when there is a single period.
  const double d0 = static_cast<double>(s.x.front()) - step / 2;
  const double scale = f.width / (static_cast<double>(s.x.back()) + step / 2 - d0);
  const auto xOf = [&](double u) { return f.left + (u - d0) * scale; };
  const double unitWidth = step * scale;
  const int maxTicks = std::max(2, static_cast<int>(f.width / 92));
  for (const TimeTick& tick : timeTicks(unitOf(s.drawn), s.x.front(), s.x.back(), maxTicks)) {
    const double x = xOf(static_cast<double>(tick.x));
    svg.line(x, f.bottom(), x, f.bottom() + 5, kInk);
    svg.text(x, f.bottom() + 18, tick.label, {.anchor = Anchor::kMiddle, .fill = kMuted});
  }

  const double barWidth = std::min(unitWidth >= 6 ? unitWidth * 0.75 : unitWidth * 0.85, 40.0);
  const bool edges = unitWidth >= 6;
  const std::string averageName = movingAverageName(s.drawn);
  for (size_t i = 0; i < s.size(); ++i) {
    const std::string when = timeText(unitOf(s.drawn), s.x[i]);
    const double left = xOf(static_cast<double>(s.x[i])) - barWidth / 2;
    const bool partial = s.partial[i];
    const auto paint = [&](std::string_view fill) {
      return Paint{.fill = fill,
                   .stroke = partial || edges ? kBarEdge : std::string_view(),
                   .strokeWidth = 0.6,
                   .dash = partial ? "2 1.5" : "",
                   .opacity = partial ? 0.45 : 1};
    };
    const auto v = [&](AuthorSeries k) { return s.values[k][i]; };
    // The parts of a period share this text, so pointing at any of them gives the full breakdown.
    // The leaving figure includes the provisional leavers.
    std::string tip = when + ": " + authors(v(kActive)) + " active" +
                      (s.coarsened() ? " a " + std::string(periodName(s.reported)) + " on average" : "") +
                      " (" + tickText(v(kNew)) + " new, " + tickText(v(kReturning)) + " returning, " +
                      tickText(v(kStaying)) + " staying); " + tickText(v(kLeavers) + v(kProvisional)) +
                      " leaving" + (v(kProvisional) > 0 ? ", " + tickText(v(kProvisional)) + " of them provisionally" : "");
    if (std::isfinite(s.average[i])) tip += "; " + averageName + " " + tickText(s.average[i]);
    if (partial) tip += "; only partly inside the data";
    double base = 0;
    // Each part starts where the last ended: staying 5, returning 2 and new 3 cover 0 to 5, 5 to 7
    // and 7 to 10. Zero parts are skipped and leave no empty mark.
    for (const Part& p : kStack) {
      const double value = v(p.series);
      if (value <= 0) continue;
      svg.rect(left, yOf(base + value), barWidth, yOf(base) - yOf(base + value), paint(p.fill), tip,
               {{"period", when}, {"series", p.name}, {"value", plainNumber(value)}});
      base += value;
    }
    base = 0;
    for (const Part& p : kBelow) {
      const double value = v(p.series);
      if (value <= 0) continue;
      // Below the axis the rectangle's top is the edge nearer zero, as y grows downward; the
      // height is the lower edge minus it and so stays positive.
      svg.rect(left, yOf(-base), barWidth, yOf(-base - value) - yOf(-base), paint(p.fill), tip,
               {{"period", when}, {"series", p.name}, {"value", plainNumber(value)}});
      base += value;
    }
  }
  averageLine(svg, s.x, s.average, xOf, yOf);
  svg.line(f.left, zeroY, f.right(), zeroY, kInk, 1.2);
  footer.draw(svg);
  return svg.finish();
}

}  // namespace palimber::report::svg
