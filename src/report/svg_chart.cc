/*
 * Gives the SVG document for a report, choosing the drawing by chartKind. Bars by category, the
 * punch card and the userid panels are drawn here; the charts over time come from the functions
 * declared in svg_kinds.h. Each drawing here reduces the table to a chart model, fixes the image
 * size, which SvgWriter needs at construction, and then draws the frame before the marks. Bar
 * lengths are fractions of the last tick, not of the largest value, so they match the printed
 * axis.
 */
#include "report/svg_chart.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

#include "report/svg_kinds.h"
#include "report/svg_writer.h"
#include "report/utf8_text.h"

namespace palimber::report {
namespace {

using namespace svg;

std::string categoryChartSvg(const Table& t, const SvgOptions& options) {
  const CategoryChart chart = categoryChart(t);
  constexpr double kWidth = 560;
  constexpr double kPlotHeight = 250;
  const std::string title = fullTitle(t);
  const double top0 = topOf(options);
  const double height = top0 + kPlotHeight + 58;
  SvgWriter svg(kWidth, height, title);
  heading(svg, t, options, kWidth);
  const Frame f{64, top0, kWidth - 64 - 16, kPlotHeight};

  std::vector<double> values;
  for (const Category& c : chart.bars) values.push_back(c.value);
  // The bar heights are divided by ticks.back(), so countTicks must yield a last tick above zero
  // even when all the values are zero.
  const std::vector<double> ticks = countTicks(maxOf(values), 5);
  countAxisY(svg, f, ticks, countNoun(t));
  svg.line(f.left, f.bottom(), f.right(), f.bottom(), kInk);
  xAxisTitle(svg, f, chart.axisTitle);
  if (chart.bars.empty()) {
    noData(svg, f);
    return svg.finish();
  }

  // Divides only after the empty case has returned. The plot is 480 wide: 7 bars get bands of
  // about 68.6 and bars of 49.4, 24 get 20 and 14.4.
  const double band = f.width / static_cast<double>(chart.bars.size());
  const double barWidth = std::min(band * 0.72, 56.0);
  size_t widest = 1;
  for (const Category& c : chart.bars) widest = std::max(widest, c.label.size());
  // Labels are thinned by the longest one, measured in bytes: when it needs 50 and a band is 20,
  // the quotient 2.5 rounds up and each third label is written.
  const size_t labelEvery =
      static_cast<size_t>(std::ceil((static_cast<double>(widest) * kCharWidth + 4) / band));
  // Estimates 6 per character plus 6: a band of 20 has room for two digits (18) but not for three
  // (24). The last tick stands in for the longest value.
  const bool valuesFit = band >= static_cast<double>(tickText(ticks.back()).size()) * 6 + 6;
  const std::string prefix = t.report == "hours" ? "Hour " : "";
  for (size_t i = 0; i < chart.bars.size(); ++i) {
    const Category& c = chart.bars[i];
    const double x = f.left + band * static_cast<double>(i);
    const double h = c.value / ticks.back() * f.height;
    svg.rect(x + (band - barWidth) / 2, f.bottom() - h, barWidth, h, kBar,
             prefix + c.label + ": " + countText(t, c.value), kBarEdge);
    if (valuesFit && c.value > 0)
      svg.text(x + band / 2, f.bottom() - h - 5, tickText(c.value),
               {.anchor = Anchor::kMiddle, .size = 10, .fill = kMuted});
    if (i % std::max<size_t>(labelEvery, 1) == 0) {
      svg.line(x + band / 2, f.bottom(), x + band / 2, f.bottom() + 4, kInk);
      svg.text(x + band / 2, f.bottom() + 17, c.label, {.anchor = Anchor::kMiddle, .fill = kMuted});
    }
  }
  return svg.finish();
}

std::string punchCardSvg(const Table& t, const SvgOptions& options) {
  const PunchCard card = punchCard(t);
  constexpr double kWidth = 960;
  constexpr double kCell = 36;
  const double top0 = topOf(options);
  const Frame f{70, top0, kCell * kHours, kCell * kWeekdays};
  const double legendY = f.bottom() + 76;
  SvgWriter svg(kWidth, legendY + 28, fullTitle(t));
  heading(svg, t, options, kWidth);

  for (int d = 0; d < kWeekdays; ++d) {
    const double y = f.top + kCell * (d + 0.5);
    svg.line(f.left, y, f.right(), y, kGrid, 0.6);
    svg.text(f.left - 10, y + 4, kWeekdayNames[static_cast<size_t>(d)],
             {.anchor = Anchor::kEnd, .fill = kMuted});
  }
  for (int h = 0; h < kHours; ++h) {
    const double x = f.left + kCell * (h + 0.5);
    svg.line(x, f.top, x, f.bottom(), kGrid, 0.6);
    svg.line(x, f.bottom(), x, f.bottom() + 5, kInk);
    svg.text(x, f.bottom() + 18, (h < 10 ? "0" : "") + std::to_string(h),
             {.anchor = Anchor::kMiddle, .fill = kMuted});
  }
  svg.line(f.left, f.bottom(), f.right(), f.bottom(), kInk);
  svg.line(f.left, f.top, f.left, f.bottom(), kInk);
  svg.text(16, f.top + f.height / 2, "Weekday",
           {.anchor = Anchor::kMiddle, .size = 12, .bold = true, .rotate = -90});
  xAxisTitle(svg, f, "Hour of day");
  // Returns before radius is used, which divides by card.max; the grid and axes are already drawn,
  // so the empty chart keeps them.
  if (card.max <= 0) {
    noData(svg, f);
    return svg.finish();
  }

  // The area of a circle, not its radius, grows with the count.
  const double maxRadius = kCell * 0.46;
  // The root makes the area proportional: a quarter of the largest count gets half the radius,
  // 8.28 of 16.56. The floor of 1.2 keeps rare hours visible, and the largest diameter, 33.12,
  // stays within a cell of 36.
  const auto radius = [&](double v) {
    return v > 0 ? std::max(std::sqrt(v / card.max) * maxRadius, 1.2) : 0.0;
  };
  for (int d = 0; d < kWeekdays; ++d)
    for (int h = 0; h < kHours; ++h) {
      const double v = card.counts[static_cast<size_t>(d)][static_cast<size_t>(h)];
      if (v <= 0) continue;
      svg.circle(f.left + kCell * (h + 0.5), f.top + kCell * (d + 0.5), radius(v),
                 std::string(kWeekdayNames[static_cast<size_t>(d)]) + " " + (h < 10 ? "0" : "") +
                     std::to_string(h) + ":00: " + countText(t, v));
    }

  // Legend: three circles from the largest count down.
  double x = f.left;
  svg.text(x, legendY + 4, "Circle area: " + lowerNoun(t), {.size = 12, .fill = kInk});
  x += 150;
  std::vector<double> shown;
  // A largest count of 100 shows 100, 25 and 6; one of 3 shows 3 and 1, as 3 / 16 rounds to zero
  // and is dropped.
  for (double v : {card.max, std::round(card.max / 4), std::round(card.max / 16)})
    if (v > 0 && std::find(shown.begin(), shown.end(), v) == shown.end()) shown.push_back(v);
  std::sort(shown.begin(), shown.end());
  for (double v : shown) {
    const double r = radius(v);
    svg.circle(x + r, legendY, r);
    svg.text(x + 2 * r + 6, legendY + 4, tickText(v), {.fill = kMuted});
    x += 2 * r + 16 + static_cast<double>(tickText(v).size()) * kCharWidth;
  }
  return svg.finish();
}

// One panel of horizontal bars with its labels at the left.
struct BarPanel {
  Frame frame;
  std::string heading;
  std::string labelTitle;  // the axis the labels make up
  std::string countTitle;  // the axis the bars are measured on
  // These three run in parallel: entry i of each belongs to row i, and barPanelSvg reads labels
  // and tooltips by the index of values without a check.
  std::vector<std::string> labels;
  std::vector<double> values;
  std::vector<std::string> tooltips;
};

constexpr double kRowHeight = 18;

// Draws one panel into a document shared with the other. The caller must have sized the frame to
// kRowHeight per value, since rows are placed by that pitch and not by the frame's height.
// labelTitleX is the panel's left edge, where its heading and rotated title go.
void barPanelSvg(SvgWriter& svg, const BarPanel& p, double labelTitleX) {
  const Frame& f = p.frame;
  svg.text(labelTitleX, f.top - 10, p.heading, {.size = 13, .bold = true});
  const std::vector<double> ticks = countTicks(maxOf(p.values), 5);
  countAxisX(svg, f, ticks, p.countTitle);
  svg.line(f.left, f.top, f.left, f.bottom(), kInk);
  svg.text(labelTitleX + 4, f.top + f.height / 2, p.labelTitle,
           {.anchor = Anchor::kMiddle, .size = 12, .bold = true, .rotate = -90});
  if (p.values.empty()) {
    noData(svg, f);
    return;
  }
  for (size_t i = 0; i < p.values.size(); ++i) {
    const double y = f.top + kRowHeight * static_cast<double>(i);
    const double w = p.values[i] / ticks.back() * f.width;
    svg.rect(f.left, y + 3, w, kRowHeight - 6, kBar, p.tooltips[i], kBarEdge);
    svg.text(f.left - 6, y + kRowHeight / 2 + 4, p.labels[i],
             {.anchor = Anchor::kEnd, .fill = kInk});
    svg.text(f.left + w + 4, y + kRowHeight / 2 + 4, tickText(p.values[i]),
             {.size = 10, .fill = kMuted});
  }
}

std::string useridsSvg(const Table& t, const SvgOptions& options) {
  const UseridChart chart = useridChart(t, options.topCount);
  const bool authors = t.report == "authors";
  constexpr double kWidth = 960;
  const double top0 = topOf(options) + 26;
  // The longer panel sets the image height, with three rows as the least; each frame keeps its own
  // height, so a short axis ends at its last bar.
  const size_t rows = std::max<size_t>({chart.top.size(), chart.buckets.size(), 3});
  const double plotHeight = kRowHeight * static_cast<double>(rows);
  SvgWriter svg(kWidth, top0 + plotHeight + 56, fullTitle(t));
  heading(svg, t, options, kWidth);

  BarPanel top;
  top.frame = {228, top0, 290,
               kRowHeight * static_cast<double>(std::max<size_t>(chart.top.size(), 1))};
  top.heading = "Busiest " + tickText(static_cast<double>(chart.top.size())) + " of " +
                tickText(static_cast<double>(chart.useridCount)) + (authors ? " authors" : " userids");
  top.labelTitle = authors ? "Author" : "Userid";
  top.countTitle = "Messages";
  // The name gives way to the userid: of 30 units, a userid 8 wide and 3 for the space and
  // brackets leave 19 for the name.
  for (const Poster& p : chart.top) {
    // A name of a script written right to left is isolated, or the userid
    // after it would join its run and stand on its left. A name that is
    // the userid (none shown but that) is not said twice.
    const std::string label =
        p.name.empty() || p.name == p.userid
            ? fitToWidth(p.userid, 30)
            : "\xE2\x81\xA8" + fitToWidth(p.name, 30 - displayWidth(printableText(p.userid)) - 3) +
                  "\xE2\x81\xA9 (" + fitToWidth(p.userid, 30) + ")";
    top.labels.push_back(label);
    top.values.push_back(p.value);
    top.tooltips.push_back(label + ": " + tickText(p.value) + " messages");
  }
  barPanelSvg(svg, top, 16);

  BarPanel spread;
  spread.frame = {690, top0, 240,
                  kRowHeight * static_cast<double>(std::max<size_t>(chart.buckets.size(), 1))};
  spread.heading = authors ? "Authors by messages written" : "Userids by messages written";
  spread.labelTitle = authors ? "Messages per author" : "Messages per userid";
  spread.countTitle = authors ? "Authors" : "Userids";
  for (const Bucket& b : chart.buckets) {
    spread.labels.push_back(b.label);
    spread.values.push_back(b.userids);
    const std::string who = authors ? " author" : " userid";
    // The two plurals are chosen apart: one userid in the bucket 2-3 reads "1 userid wrote 2-3
    // messages".
    spread.tooltips.push_back(tickText(b.userids) + who + (b.userids == 1 ? "" : "s") +
                              " wrote " + b.label + (b.label == "1" ? " message" : " messages"));
  }
  barPanelSvg(svg, spread, 590);
  return svg.finish();
}

}  // namespace

// There is no default case, so compilers that check enum switches can point out a new kind; kNone
// leaves the switch and yields the empty string.
std::string toSvg(const Table& t, const SvgOptions& options) {
  switch (chartKind(t.report)) {
    case ChartKind::kCategories:
      return categoryChartSvg(t, options);
    case ChartKind::kTimeline:
      return timelineSvg(t, options);
    case ChartKind::kAuthorsOverTime:
      return authorsOverTimeSvg(t, options);
    case ChartKind::kCalendar:
      return calendarSvg(t, options);
    case ChartKind::kPunchCard:
      return punchCardSvg(t, options);
    case ChartKind::kUserids:
      return useridsSvg(t, options);
    case ChartKind::kNone:
      break;
  }
  return std::string();
}

}  // namespace palimber::report
