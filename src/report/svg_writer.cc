/*
 * Builds an SVG document by appending markup to one string, and lays out the axes, legend and
 * notes that charts share. The SvgWriter constructor opens the root element and paints a white
 * background, each drawing call adds elements after it, and finish() closes the root, so the order
 * of calls is the order of painting. The free functions keep no state: they turn a Frame and a
 * table's values into calls on the writer. Page height goes into the root element at the start, so
 * ChartFooter measures legend and notes in its constructor, before a writer is needed, and draws
 * them later from the same stored positions.
 */
#include "report/svg_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "report/chart_model.h"
#include "report/markup_text.h"

namespace palimber::report::svg {

// Rounds halves away from zero, so 12.25 gives "12.3", and drops a trailing ".0", so 12.0 gives
// "12". NaN and infinity become "0", since neither is a valid SVG number.
std::string num(double v) {
  if (!std::isfinite(v)) v = 0;
  char buf[32];
  const auto [end, ec] =
      std::to_chars(buf, buf + sizeof buf, std::round(v * 10) / 10, std::chars_format::fixed, 1);
  // A value too long for the buffer makes to_chars fail, and "0" is written in its place.
  std::string s = ec == std::errc() ? std::string(buf, end) : std::string("0");
  if (s.size() > 2 && s.ends_with(".0")) s.resize(s.size() - 2);
  // Small negatives end up here: -0.04 rounds to -0.0, loses its ".0" and would otherwise print as
  // "-0".
  return s == "-0" ? "0" : s;
}

SvgWriter::SvgWriter(double width, double height, const std::string& title) {
  out_ = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + num(width) + " " +
         num(height) + "\" width=\"" + num(width) + "\" height=\"" + num(height) +
         "\" role=\"img\" aria-label=\"" + markupText(title) +
         "\" font-family=\"sans-serif\" font-size=\"12\">\n<title>" + markupText(title) +
         "</title>\n";
  // Painted first so that everything drawn later lies on top of it.
  rect(0, 0, width, height, "#ffffff");
}

void SvgWriter::rect(double x, double y, double w, double h, std::string_view fill,
                     std::string_view tooltip, std::string_view stroke) {
  rect(x, y, w, h, Paint{.fill = fill, .stroke = stroke}, tooltip, {});
}

void SvgWriter::rect(double x, double y, double w, double h, const Paint& paint,
                     std::string_view tooltip, const DataAttrs& data) {
  // Negative sizes are errors in SVG, so they are drawn as zero. The tag stays open here for the
  // optional attributes below; closeWithTooltip ends it.
  out_ += "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(std::max(w, 0.0)) +
          "\" height=\"" + num(std::max(h, 0.0)) + "\" fill=\"" + markupText(paint.fill) + "\"";
  // num keeps one decimal, so opacity moves in tenths: 0.25 is written as 0.3.
  if (paint.opacity < 1) out_ += " fill-opacity=\"" + num(paint.opacity) + "\"";
  if (!paint.stroke.empty()) {
    out_ += " stroke=\"" + markupText(paint.stroke) + "\" stroke-width=\"" + num(paint.strokeWidth) +
            "\"";
    // Dashes belong to the outline and are dropped when the paint has no stroke.
    if (!paint.dash.empty()) out_ += " stroke-dasharray=\"" + markupText(paint.dash) + "\"";
  }
  for (const auto& [name, value] : data)
    out_ += " data-" + markupText(name) + "=\"" + markupText(value) + "\"";
  closeWithTooltip("rect", tooltip);
}

void SvgWriter::circle(double cx, double cy, double r, std::string_view tooltip) {
  out_ += "<circle cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"" + num(r) + "\" fill=\"" +
          std::string(kBar) + "\" stroke=\"" + std::string(kBarEdge) + "\" stroke-width=\"0.6\"";
  closeWithTooltip("circle", tooltip);
}

void SvgWriter::ring(double cx, double cy, double r) {
  out_ += "<circle cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"" + num(r) +
          "\" fill=\"#ffffff\" stroke=\"" + std::string(kBarEdge) + "\" stroke-width=\"1.2\"/>\n";
}

void SvgWriter::line(double x1, double y1, double x2, double y2, std::string_view stroke,
                     double width, std::string_view dash) {
  out_ += "<line x1=\"" + num(x1) + "\" y1=\"" + num(y1) + "\" x2=\"" + num(x2) + "\" y2=\"" +
          num(y2) + "\" stroke=\"" + markupText(stroke) + "\" stroke-width=\"" + num(width) + "\"";
  if (!dash.empty()) out_ += " stroke-dasharray=\"" + markupText(dash) + "\"";
  out_ += "/>\n";
}

void SvgWriter::path(const std::string& d, std::string_view fill, std::string_view stroke,
                     double width, std::string_view dash) {
  out_ += "<path d=\"" + markupText(d) + "\" fill=\"" + markupText(fill) + "\"";
  if (!stroke.empty()) {
    out_ += " stroke=\"" + markupText(stroke) + "\" stroke-width=\"" + num(width) +
            "\" stroke-linejoin=\"round\"";
    if (!dash.empty()) out_ += " stroke-dasharray=\"" + markupText(dash) + "\"";
  }
  out_ += "/>\n";
}

void SvgWriter::text(double x, double y, std::string_view s, const TextStyle& style) {
  out_ += "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\"";
  if (style.anchor != Anchor::kStart)
    out_ += style.anchor == Anchor::kMiddle ? " text-anchor=\"middle\"" : " text-anchor=\"end\"";
  // 12 is the font size set on the root element, so it is inherited; other sizes, kTickFont
  // included, must be written out.
  if (style.size != 12) out_ += " font-size=\"" + num(style.size) + "\"";
  if (style.bold) out_ += " font-weight=\"bold\"";
  out_ += " fill=\"" + markupText(style.fill) + "\"";
  // The rotation centre is the text's own anchor point, so turning a label does not move it from
  // (x, y).
  if (style.rotate != 0)
    out_ += " transform=\"rotate(" + num(style.rotate) + " " + num(x) + " " + num(y) + ")\"";
  out_ += ">" + markupText(s) + "</text>\n";
}

// Moves the buffer out, so call it once, after the last drawing call.
std::string SvgWriter::finish() { return std::move(out_) + "</svg>\n"; }

// Expects out_ to end inside an open start tag of `element`. A tooltip becomes a title child, so
// the element then needs a separate end tag instead of "/>".
void SvgWriter::closeWithTooltip(std::string_view element, std::string_view tooltip) {
  if (tooltip.empty()) {
    out_ += "/>\n";
    return;
  }
  out_ += "><title>" + markupText(tooltip) + "</title></" + std::string(element) + ">\n";
}

std::string fullTitle(const Table& t) {
  return t.database.empty() ? chartTitle(t) : chartTitle(t) + " \xE2\x80\x94 " + t.database;
}

double topOf(const SvgOptions& options) { return options.heading ? 48 : 14; }

void heading(SvgWriter& svg, const Table& t, const SvgOptions& options, double width,
             const std::string& title) {
  if (!options.heading) return;
  svg.text(16, 26, title, {.size = 16, .bold = true});
  svg.text(width - 16, 26, t.database, {.anchor = Anchor::kEnd, .size = 12, .fill = kMuted});
}

std::string lowerNoun(const Table& t) {
  std::string s = countNoun(t);
  // The shift is right only for an upper-case ASCII letter, so countNoun must return a non-empty
  // noun that starts with one.
  s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

std::string countText(const Table& t, double v) {
  std::string noun = lowerNoun(t);
  // The singular is made by cutting the last letter, which relies on a plural in plain "s".
  if (v == 1) noun.pop_back();
  return tickText(v) + " " + noun;
}

void countAxisY(SvgWriter& svg, const Frame& f, const std::vector<double>& ticks,
                const std::string& title) {
  // The last tick sets the full height, so `ticks` must be non-empty and end in a positive value.
  // With ticks 0, 50, 100 and a height of 200, the tick for 50 stands 100 above the bottom.
  const double top = ticks.back();
  for (double v : ticks) {
    const double y = f.bottom() - v / top * f.height;
    // Zero gets no grid line, because it falls on the frame's bottom edge.
    if (v > 0) svg.line(f.left, y, f.right(), y, kGrid, 0.8);
    svg.line(f.left - 5, y, f.left, y, kInk);
    svg.text(f.left - 8, y + 4, tickText(v), {.anchor = Anchor::kEnd, .fill = kMuted});
  }
  // Drawn after the grid lines so that the axis covers their ends.
  svg.line(f.left, f.top, f.left, f.bottom(), kInk);
  svg.text(16, f.top + f.height / 2, title,
           {.anchor = Anchor::kMiddle, .size = 12, .bold = true, .rotate = -90});
}

void countAxisX(SvgWriter& svg, const Frame& f, const std::vector<double>& ticks,
                const std::string& title) {
  // Same scaling as countAxisY, with the same demands on `ticks`, but measured rightwards from the
  // frame's left edge.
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
  // Starting at 0 makes an empty or all-negative list give 0. NaN entries are passed over, since
  // comparing them with m is false.
  double m = 0;
  for (double v : values) m = std::max(m, v);
  return m;
}

std::vector<std::string> wrapWords(std::string_view text, size_t chars) {
  std::vector<std::string> out;
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    size_t space = text.find(' ', at);
    if (space == std::string_view::npos) space = text.size();
    const std::string_view word = text.substr(at, space - at);
    at = space + 1;
    // The 1 is the joining space. With chars = 10, "one two three" breaks after "two", as 7 + 1 +
    // 5 is 13. Lengths are in bytes, so a non-ASCII character counts more than once.
    if (!line.empty() && line.size() + 1 + word.size() > chars) {
      out.push_back(std::move(line));
      // A moved-from string has no specified content, so it is cleared before reuse.
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) out.push_back(std::move(line));
  return out;
}

namespace {

double entryWidth(const LegendEntry& e) {
  // Mark plus a gap of 5 (18 for the trend line, 14 for a swatch), the estimated label width, and
  // 16 before the next entry. A swatch with a 10-letter label takes 19 + 64 + 16 = 99.
  return (e.trend ? 23 : 19) + static_cast<double>(e.label.size()) * kCharWidth + 16;
}

// Calls draw(entry, x, row) for each entry where it stands.
template <typename Draw>
int layLegend(const std::vector<LegendEntry>& entries, double left, double right, Draw draw) {
  double x = left;
  int row = 0;
  for (const LegendEntry& e : entries) {
    // The trailing gap of 16 may run past `right`, as nothing is drawn in it. The test x > left
    // keeps an entry wider than the row from leaving an empty row before it.
    if (x > left && x + entryWidth(e) - 16 > right) {
      x = left;
      ++row;
    }
    draw(e, x, row);
    x += entryWidth(e);
  }
  return entries.empty() ? 0 : row + 1;
}

}  // namespace

int legendRows(const std::vector<LegendEntry>& entries, double left, double right) {
  // Runs the layout that drawLegend uses, with a callback that draws nothing, so the count and the
  // drawing cannot disagree.
  return layLegend(entries, left, right, [](const LegendEntry&, double, int) {});
}

void drawLegend(SvgWriter& svg, const std::vector<LegendEntry>& entries, double left, double right,
                double y) {
  layLegend(entries, left, right, [&](const LegendEntry& e, double x, int row) {
    const double baseline = y + kLegendRow * row;
    if (e.trend) {
      trendPath(svg, "M" + num(x) + "," + num(baseline - 4) + " L" + num(x + 18) + "," +
                         num(baseline - 4));
    } else {
      Paint swatch = e.paint;
      // Works on a copy, giving swatches without a stroke an edge so that pale ones still show on
      // white.
      if (swatch.stroke.empty()) swatch.stroke = kBarEdge;
      svg.rect(x, baseline - 9, 14, 10, swatch, {}, {});
    }
    svg.text(x + (e.trend ? 23 : 19), baseline, e.label, {.fill = kInk});
  });
}

void trendPath(SvgWriter& svg, const std::string& d) {
  // The halo must come first: the 2-wide line then covers its middle and leaves 1.1 of white on
  // each side.
  svg.path(d, "none", "#ffffff", 4.2);
  svg.path(d, "none", kTrend, 2);
}

ChartFooter::ChartFooter(const Frame& plot, double width, std::vector<LegendEntry> legend,
                         const std::vector<std::string>& notes)
    : left_(plot.left), right_(width - 16), legendY_(plot.bottom() + 64), legend_(std::move(legend)) {
  for (const std::string& note : notes)
    for (std::string& line : wrapWords(note, static_cast<size_t>((width - 32) / 6))) lines_.push_back(std::move(line));
  // An empty legend has 0 rows, which puts this one row above legendY_, at plot.bottom() + 46, so
  // the notes move up into the unused space.
  legendBottom_ = legendY_ + kLegendRow * (legendRows(legend_, left_, right_) - 1);
  // Must count the same legend rows and note lines that draw() places, or the last note would fall
  // outside the page.
  height_ = (legend_.empty() ? plot.bottom() + 50 : legendBottom_ + 10) +
            kNoteLine * static_cast<double>(lines_.size()) + 6;
}

void ChartFooter::draw(SvgWriter& svg) const {
  drawLegend(svg, legend_, left_, right_, legendY_);
  // Bottom edge of the first note's line; each baseline sits 4 above its edge.
  double y = legendBottom_ + 10 + kNoteLine;
  for (const std::string& line : lines_) {
    svg.text(left_, y - 4, line, {.size = 10.5, .fill = kMuted});
    y += kNoteLine;
  }
}

}  // namespace palimber::report::svg
