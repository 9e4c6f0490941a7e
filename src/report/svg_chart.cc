#include "report/svg_chart.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

#include "report/markup_text.h"
#include "report/utf8_text.h"

namespace palimber::report {
namespace {

// Dark marks on white: printed in black and white the bars stay dark grey
// and the area under a line light grey; no value is told by hue alone.
constexpr std::string_view kInk = "#1b1b1b";
constexpr std::string_view kMuted = "#4d4d4d";
constexpr std::string_view kGrid = "#dadada";
constexpr std::string_view kBar = "#2f4a68";
constexpr std::string_view kBarEdge = "#15212f";
constexpr std::string_view kArea = "#c5d0dc";

constexpr double kTickFont = 11;
constexpr double kCharWidth = 6.4;  // a digit or letter at kTickFont, roughly

// Coordinates with one decimal at most: "12", "12.5".
std::string num(double v) {
  if (!std::isfinite(v)) v = 0;
  char buf[32];
  const auto [end, ec] =
      std::to_chars(buf, buf + sizeof buf, std::round(v * 10) / 10, std::chars_format::fixed, 1);
  std::string s = ec == std::errc() ? std::string(buf, end) : std::string("0");
  if (s.size() > 2 && s.ends_with(".0")) s.resize(s.size() - 2);
  return s == "-0" ? "0" : s;
}

enum class Anchor { kStart, kMiddle, kEnd };

struct TextStyle {
  Anchor anchor = Anchor::kStart;
  double size = kTickFont;
  bool bold = false;
  std::string_view fill = kInk;
  double rotate = 0;  // degrees about (x, y)
};

class SvgWriter {
 public:
  SvgWriter(double width, double height, const std::string& title) {
    out_ = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + num(width) + " " +
           num(height) + "\" width=\"" + num(width) + "\" height=\"" + num(height) +
           "\" role=\"img\" aria-label=\"" + markupText(title) +
           "\" font-family=\"sans-serif\" font-size=\"12\">\n<title>" + markupText(title) +
           "</title>\n";
    rect(0, 0, width, height, "#ffffff");
  }

  void rect(double x, double y, double w, double h, std::string_view fill,
            std::string_view tooltip = {}, std::string_view stroke = {}) {
    out_ += "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(std::max(w, 0.0)) +
            "\" height=\"" + num(std::max(h, 0.0)) + "\" fill=\"" + std::string(fill) + "\"";
    if (!stroke.empty()) out_ += " stroke=\"" + std::string(stroke) + "\" stroke-width=\"0.6\"";
    closeWithTooltip("rect", tooltip);
  }

  void circle(double cx, double cy, double r, std::string_view tooltip = {}) {
    out_ += "<circle cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"" + num(r) + "\" fill=\"" +
            std::string(kBar) + "\" stroke=\"" + std::string(kBarEdge) + "\" stroke-width=\"0.6\"";
    closeWithTooltip("circle", tooltip);
  }

  void line(double x1, double y1, double x2, double y2, std::string_view stroke, double width = 1) {
    out_ += "<line x1=\"" + num(x1) + "\" y1=\"" + num(y1) + "\" x2=\"" + num(x2) + "\" y2=\"" +
            num(y2) + "\" stroke=\"" + std::string(stroke) + "\" stroke-width=\"" + num(width) +
            "\"/>\n";
  }

  void path(const std::string& d, std::string_view fill, std::string_view stroke, double width) {
    out_ += "<path d=\"" + d + "\" fill=\"" + std::string(fill) + "\"";
    if (!stroke.empty())
      out_ += " stroke=\"" + std::string(stroke) + "\" stroke-width=\"" + num(width) +
              "\" stroke-linejoin=\"round\"";
    out_ += "/>\n";
  }

  void text(double x, double y, std::string_view s, const TextStyle& style = {}) {
    out_ += "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\"";
    if (style.anchor != Anchor::kStart)
      out_ += style.anchor == Anchor::kMiddle ? " text-anchor=\"middle\"" : " text-anchor=\"end\"";
    if (style.size != 12) out_ += " font-size=\"" + num(style.size) + "\"";
    if (style.bold) out_ += " font-weight=\"bold\"";
    out_ += " fill=\"" + std::string(style.fill) + "\"";
    if (style.rotate != 0)
      out_ += " transform=\"rotate(" + num(style.rotate) + " " + num(x) + " " + num(y) + ")\"";
    out_ += ">" + markupText(s) + "</text>\n";
  }

  std::string finish() { return std::move(out_) + "</svg>\n"; }

 private:
  void closeWithTooltip(std::string_view element, std::string_view tooltip) {
    if (tooltip.empty()) {
      out_ += "/>\n";
      return;
    }
    out_ += "><title>" + markupText(tooltip) + "</title></" + std::string(element) + ">\n";
  }

  std::string out_;
};

struct Frame {
  double left, top, width, height;
  double right() const { return left + width; }
  double bottom() const { return top + height; }
};

std::string fullTitle(const Table& t) {
  return t.database.empty() ? chartTitle(t) : chartTitle(t) + " \xE2\x80\x94 " + t.database;
}

// Where the drawing starts below the visible heading, when there is one.
double topOf(const SvgOptions& options) { return options.heading ? 48 : 14; }

void heading(SvgWriter& svg, const Table& t, const SvgOptions& options, double width) {
  if (!options.heading) return;
  svg.text(16, 26, chartTitle(t), {.size = 16, .bold = true});
  svg.text(width - 16, 26, t.database, {.anchor = Anchor::kEnd, .size = 12, .fill = kMuted});
}

std::string lowerNoun(const Table& t) {
  std::string s = countNoun(t);
  s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

// "12 messages", "1 userid".
std::string countText(const Table& t, double v) {
  std::string noun = lowerNoun(t);
  if (v == 1) noun.pop_back();
  return tickText(v) + " " + noun;
}

// A count axis up the left side of the frame, with its grid lines.
void countAxisY(SvgWriter& svg, const Frame& f, const std::vector<double>& ticks,
                const std::string& title) {
  const double top = ticks.back();
  for (double v : ticks) {
    const double y = f.bottom() - v / top * f.height;
    if (v > 0) svg.line(f.left, y, f.right(), y, kGrid, 0.8);
    svg.line(f.left - 5, y, f.left, y, kInk);
    svg.text(f.left - 8, y + 4, tickText(v), {.anchor = Anchor::kEnd, .fill = kMuted});
  }
  svg.line(f.left, f.top, f.left, f.bottom(), kInk);
  svg.text(16, f.top + f.height / 2, title,
           {.anchor = Anchor::kMiddle, .size = 12, .bold = true, .rotate = -90});
}

// A count axis along the bottom of the frame, with its grid lines.
void countAxisX(SvgWriter& svg, const Frame& f, const std::vector<double>& ticks,
                const std::string& title) {
  const double top = ticks.back();
  for (double v : ticks) {
    const double x = f.left + v / top * f.width;
    if (v > 0) svg.line(x, f.top, x, f.bottom(), kGrid, 0.8);
    svg.line(x, f.bottom(), x, f.bottom() + 5, kInk);
    svg.text(x, f.bottom() + 18, tickText(v), {.anchor = Anchor::kMiddle, .fill = kMuted});
  }
  svg.line(f.left, f.bottom(), f.right(), f.bottom(), kInk);
  svg.text(f.left + f.width / 2, f.bottom() + 38, title,
           {.anchor = Anchor::kMiddle, .size = 12, .bold = true});
}

void xAxisTitle(SvgWriter& svg, const Frame& f, const std::string& title) {
  svg.text(f.left + f.width / 2, f.bottom() + 40, title,
           {.anchor = Anchor::kMiddle, .size = 12, .bold = true});
}

void noData(SvgWriter& svg, const Frame& f) {
  svg.text(f.left + f.width / 2, f.top + f.height / 2, "No data",
           {.anchor = Anchor::kMiddle, .size = 14, .fill = kMuted});
}

double maxOf(const std::vector<double>& values) {
  double m = 0;
  for (double v : values) m = std::max(m, v);
  return m;
}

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
  const std::vector<double> ticks = countTicks(maxOf(values), 5);
  countAxisY(svg, f, ticks, countNoun(t));
  svg.line(f.left, f.bottom(), f.right(), f.bottom(), kInk);
  xAxisTitle(svg, f, chart.axisTitle);
  if (chart.bars.empty()) {
    noData(svg, f);
    return svg.finish();
  }

  const double band = f.width / static_cast<double>(chart.bars.size());
  const double barWidth = std::min(band * 0.72, 56.0);
  size_t widest = 1;
  for (const Category& c : chart.bars) widest = std::max(widest, c.label.size());
  const size_t labelEvery =
      static_cast<size_t>(std::ceil((static_cast<double>(widest) * kCharWidth + 4) / band));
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

std::string timelineSvg(const Table& t, const SvgOptions& options) {
  const Timeline tl = timeline(t);
  // Months and years have few rows: half the width of days and weeks.
  const double width = tl.unit == TimeUnit::kDay ? 960 : 560;
  constexpr double kPlotHeight = 250;
  const double top0 = topOf(options);
  SvgWriter svg(width, top0 + kPlotHeight + 58, fullTitle(t));
  heading(svg, t, options, width);
  const Frame f{70, top0, width - 70 - 24, kPlotHeight};

  std::vector<double> values;
  for (const TimePoint& p : tl.points) values.push_back(p.value);
  const std::vector<double> ticks = countTicks(maxOf(values), 5);
  countAxisY(svg, f, ticks, countNoun(t));
  xAxisTitle(svg, f, tl.axisTitle);
  if (tl.points.empty()) {
    svg.line(f.left, f.bottom(), f.right(), f.bottom(), kInk);
    noData(svg, f);
    return svg.finish();
  }

  const double step = static_cast<double>(tl.step);
  const double d0 = static_cast<double>(tl.points.front().x) - step / 2;
  const double d1 = static_cast<double>(tl.points.back().x) + step / 2;
  const double scale = f.width / (d1 - d0);
  const auto xOf = [&](double u) { return f.left + (u - d0) * scale; };
  const auto yOf = [&](double v) { return f.bottom() - v / ticks.back() * f.height; };

  const int maxTicks = std::max(2, static_cast<int>(f.width / 92));
  const double unitWidth = step * scale;
  for (const TimeTick& tick :
       timeTicks(tl.unit, tl.points.front().x, tl.points.back().x, maxTicks)) {
    const double x = xOf(static_cast<double>(tick.x));
    // Under a line the grid helps find a date; between bars it would cut them.
    if (unitWidth < 2.5) svg.line(x, f.top, x, f.bottom(), kGrid, 0.8);
    svg.line(x, f.bottom(), x, f.bottom() + 5, kInk);
    svg.text(x, f.bottom() + 18, tick.label, {.anchor = Anchor::kMiddle, .fill = kMuted});
  }

  if (unitWidth >= 2.5) {
    // Bars: each row gets one, centred on its date.
    const double barWidth = std::min(unitWidth >= 6 ? unitWidth * 0.75 : unitWidth * 0.85, 56.0);
    for (const TimePoint& p : tl.points) {
      const double h = p.value / ticks.back() * f.height;
      svg.rect(xOf(static_cast<double>(p.x)) - barWidth / 2, f.bottom() - h, barWidth, h, kBar,
               timeText(tl.unit, p.x) + ": " + countText(t, p.value),
               unitWidth >= 6 ? kBarEdge : std::string_view());
    }
  } else {
    // Too many rows for bars: a line over a light area, down to zero
    // across periods that have no row.
    std::vector<std::pair<double, double>> pts;
    for (size_t i = 0; i < tl.points.size(); ++i) {
      const TimePoint& p = tl.points[i];
      if (i > 0 && p.x - tl.points[i - 1].x > tl.step) {
        const double after = static_cast<double>(tl.points[i - 1].x) + step;
        const double before = static_cast<double>(p.x) - step;
        pts.emplace_back(after, 0);
        if (before > after) pts.emplace_back(before, 0);
      }
      pts.emplace_back(static_cast<double>(p.x), p.value);
    }
    std::string line;
    for (const auto& [u, v] : pts)
      line += (line.empty() ? "M" : " L") + num(xOf(u)) + "," + num(yOf(v));
    const std::string area = "M" + num(xOf(pts.front().first)) + "," + num(f.bottom()) + " L" +
                             line.substr(1) + " L" + num(xOf(pts.back().first)) + "," +
                             num(f.bottom()) + " Z";
    svg.path(area, kArea, {}, 0);
    svg.path(line, "none", kBarEdge, 1.3);
  }
  svg.line(f.left, f.bottom(), f.right(), f.bottom(), kInk);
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
  if (card.max <= 0) {
    noData(svg, f);
    return svg.finish();
  }

  // The area of a circle, not its radius, grows with the count.
  const double maxRadius = kCell * 0.46;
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
  std::vector<std::string> labels;
  std::vector<double> values;
  std::vector<std::string> tooltips;
};

constexpr double kRowHeight = 18;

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
  constexpr double kWidth = 960;
  const double top0 = topOf(options) + 26;
  const size_t rows = std::max<size_t>({chart.top.size(), chart.buckets.size(), 3});
  const double plotHeight = kRowHeight * static_cast<double>(rows);
  SvgWriter svg(kWidth, top0 + plotHeight + 56, fullTitle(t));
  heading(svg, t, options, kWidth);

  BarPanel top;
  top.frame = {228, top0, 290,
               kRowHeight * static_cast<double>(std::max<size_t>(chart.top.size(), 1))};
  top.heading = "Busiest " + std::to_string(chart.top.size()) + " of " +
                std::to_string(chart.useridCount) + " userids";
  top.labelTitle = "Userid";
  top.countTitle = "Messages";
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
  spread.heading = "Userids by messages written";
  spread.labelTitle = "Messages per userid";
  spread.countTitle = "Userids";
  for (const Bucket& b : chart.buckets) {
    spread.labels.push_back(b.label);
    spread.values.push_back(b.userids);
    spread.tooltips.push_back(tickText(b.userids) + (b.userids == 1 ? " userid" : " userids") +
                              " wrote " + b.label + (b.label == "1" ? " message" : " messages"));
  }
  barPanelSvg(svg, spread, 590);
  return svg.finish();
}

}  // namespace

std::string toSvg(const Table& t, const SvgOptions& options) {
  switch (chartKind(t.report)) {
    case ChartKind::kCategories:
      return categoryChartSvg(t, options);
    case ChartKind::kTimeline:
      return timelineSvg(t, options);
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
