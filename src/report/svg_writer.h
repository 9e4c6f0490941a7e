// What every SVG chart draws with: the document writer, which escapes every
// text and attribute it is given, the palette, and the frame, heading and
// count axes the charts share.
#pragma once

#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report/report_table.h"
#include "report/svg_chart.h"

namespace palimber::report::svg {

// Dark marks on white: printed in black and white the bars stay dark grey
// and the area under a line light grey; no value is told by hue alone.
inline constexpr std::string_view kInk = "#1b1b1b";
inline constexpr std::string_view kMuted = "#4d4d4d";
inline constexpr std::string_view kGrid = "#dadada";
inline constexpr std::string_view kBar = "#2f4a68";
inline constexpr std::string_view kBarEdge = "#15212f";
inline constexpr std::string_view kArea = "#c5d0dc";
// The moving average: over a white halo, so that it reads on dark bars too.
inline constexpr std::string_view kTrend = "#c25400";

inline constexpr double kTickFont = 11;
inline constexpr double kCharWidth = 6.4;  // a digit or letter at kTickFont, roughly

// Coordinates with one decimal at most: "12", "12.5".
std::string num(double v);

enum class Anchor { kStart, kMiddle, kEnd };

struct TextStyle {
  Anchor anchor = Anchor::kStart;
  double size = kTickFont;
  bool bold = false;
  std::string_view fill = kInk;
  double rotate = 0;  // degrees about (x, y)
};

// How a rectangle is painted.
struct Paint {
  std::string_view fill = {};
  std::string_view stroke = {};
  double strokeWidth = 0.6;
  std::string_view dash = {};  // a stroke-dasharray, "3 2"
  double opacity = 1;          // of the fill
};

// data-NAME="value" attributes of a mark, for scripts and tests that read
// the numbers back: plain digits, never grouped.
using DataAttrs = std::vector<std::pair<std::string_view, std::string>>;

class SvgWriter {
 public:
  SvgWriter(double width, double height, const std::string& title);

  void rect(double x, double y, double w, double h, std::string_view fill,
            std::string_view tooltip = {}, std::string_view stroke = {});
  void rect(double x, double y, double w, double h, const Paint& paint, std::string_view tooltip,
            const DataAttrs& data);
  void circle(double cx, double cy, double r, std::string_view tooltip = {});
  // A small hollow circle: a point that stands apart.
  void ring(double cx, double cy, double r);
  void line(double x1, double y1, double x2, double y2, std::string_view stroke, double width = 1,
            std::string_view dash = {});
  void path(const std::string& d, std::string_view fill, std::string_view stroke, double width,
            std::string_view dash = {});
  void text(double x, double y, std::string_view s, const TextStyle& style = {});

  std::string finish();

 private:
  void closeWithTooltip(std::string_view element, std::string_view tooltip);

  std::string out_;
};

struct Frame {
  double left, top, width, height;
  double right() const { return left + width; }
  double bottom() const { return top + height; }
};

// The chart's title, with the database after a dash when there is one.
std::string fullTitle(const Table& t);

// Where the drawing starts below the visible heading, when there is one.
double topOf(const SvgOptions& options);

// The visible heading: `title` at the left, the database at the right.
void heading(SvgWriter& svg, const Table& t, const SvgOptions& options, double width,
             const std::string& title);
inline void heading(SvgWriter& svg, const Table& t, const SvgOptions& options, double width) {
  heading(svg, t, options, width, chartTitle(t));
}

// "messages" or "userids".
std::string lowerNoun(const Table& t);

// "12,345 messages", "1 userid".
std::string countText(const Table& t, double v);

// A count axis up the left side of the frame, with its grid lines.
void countAxisY(SvgWriter& svg, const Frame& f, const std::vector<double>& ticks,
                const std::string& title);
// A count axis along the bottom of the frame, with its grid lines.
void countAxisX(SvgWriter& svg, const Frame& f, const std::vector<double>& ticks,
                const std::string& title);
void xAxisTitle(SvgWriter& svg, const Frame& f, const std::string& title);
void noData(SvgWriter& svg, const Frame& f);

double maxOf(const std::vector<double>& values);

// Words of a note broken into lines of at most about `chars` characters
// (a word longer than that on a line of its own).
std::vector<std::string> wrapWords(std::string_view text, size_t chars);

// A legend entry: a swatch painted so, or a stretch of the moving
// average's line, then its label.
struct LegendEntry {
  Paint paint = {};
  std::string label = {};
  bool trend = false;
};
inline constexpr double kLegendRow = 18;

// Rows the entries take from `left` to `right`, each starting after the
// last that fits.
int legendRows(const std::vector<LegendEntry>& entries, double left, double right);
// Draws them so, the first row's baseline at y.
void drawLegend(SvgWriter& svg, const std::vector<LegendEntry>& entries, double left, double right,
                double y);

// The moving average's line through the path `d`, over its white halo.
void trendPath(SvgWriter& svg, const std::string& d);

// The moving average's line through the periods at `x` where it is defined.
template <class XOf, class YOf>
void averageLine(SvgWriter& svg, const std::vector<int64_t>& x, const std::vector<double>& average, XOf xOf,
                 YOf yOf) {
  std::string d;
  for (size_t i = 0; i < x.size(); ++i) {
    if (!std::isfinite(average[i])) continue;
    d += (d.empty() ? "M" : " L") + num(xOf(static_cast<double>(x[i]))) + "," + num(yOf(average[i]));
  }
  if (!d.empty()) trendPath(svg, d);
}

// What stands below a time chart's plot: the legend's rows, then the notes
// a line each, wrapped to the chart's width.
class ChartFooter {
 public:
  ChartFooter(const Frame& plot, double width, std::vector<LegendEntry> legend,
              const std::vector<std::string>& notes);
  // Of the whole chart, down to the last note.
  double height() const { return height_; }
  void draw(SvgWriter& svg) const;

 private:
  static constexpr double kNoteLine = 15;
  double left_, right_, legendY_, legendBottom_, height_;
  std::vector<LegendEntry> legend_;
  std::vector<std::string> lines_;
};

}  // namespace palimber::report::svg
