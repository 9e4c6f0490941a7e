#include "report/term_chart.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

#include "report/utf8_text.h"

namespace palimber::report {
namespace {

constexpr int kMinWidth = 40;
constexpr int kPlotRows = 8;

constexpr std::string_view kFull = "\xE2\x96\x88";  // █
// Index k: a bar k eighths high (1..7), from U+2581.
constexpr std::string_view kLowerEighths[] = {" ",
                                              "\xE2\x96\x81",
                                              "\xE2\x96\x82",
                                              "\xE2\x96\x83",
                                              "\xE2\x96\x84",
                                              "\xE2\x96\x85",
                                              "\xE2\x96\x86",
                                              "\xE2\x96\x87",
                                              "\xE2\x96\x88"};
// Index k: a bar k eighths long (1..7), U+258F down to U+2589.
constexpr std::string_view kLeftEighths[] = {"",
                                             "\xE2\x96\x8F",
                                             "\xE2\x96\x8E",
                                             "\xE2\x96\x8D",
                                             "\xE2\x96\x8C",
                                             "\xE2\x96\x8B",
                                             "\xE2\x96\x8A",
                                             "\xE2\x96\x89",
                                             "\xE2\x96\x88"};
// Punch card levels: none, then four quarters of the largest count.
constexpr std::string_view kShades[] = {" ", "\xE2\x96\x91", "\xE2\x96\x92", "\xE2\x96\x93",
                                        "\xE2\x96\x88"};
constexpr std::string_view kTick = "\xE2\x94\xA4";        // ┤
constexpr std::string_view kVertical = "\xE2\x94\x82";    // │
constexpr std::string_view kCorner = "\xE2\x94\x94";      // └
constexpr std::string_view kHorizontal = "\xE2\x94\x80";  // ─
constexpr std::string_view kTickDown = "\xE2\x94\xAC";    // ┬

std::string padLeft(std::string s, int width) {
  const int w = displayWidth(s);
  return w < width ? std::string(static_cast<size_t>(width - w), ' ') + s : s;
}

std::string padRight(std::string s, int width) {
  const int w = displayWidth(s);
  return w < width ? s + std::string(static_cast<size_t>(width - w), ' ') : s;
}

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

class Lines {
 public:
  explicit Lines(int width) : width_(width) {}
  int width() const { return width_; }

  // A line of free text (a title, a name): cut to the width.
  void text(std::string_view s) { add(fitToWidth(s, width_)); }

  // Free text broken between words onto as many lines as it takes, each
  // after `indent` blanks.
  void wrapped(std::string_view s, int indent) {
    const std::string lead(static_cast<size_t>(indent), ' ');
    std::string line = lead;
    size_t at = 0;
    while (at < s.size()) {
      const size_t space = s.find(' ', at);
      const std::string_view word =
          s.substr(at, space == std::string_view::npos ? s.npos : space - at);
      at = space == std::string_view::npos ? s.size() : space + 1;
      if (line.size() > lead.size() && displayWidth(line) + 1 + displayWidth(word) > width_) {
        text(line);
        line = lead;
      }
      line += (line.size() > lead.size() ? " " : "") + std::string(word);
    }
    text(line);
  }

  // A line of the drawing, which is laid out to fit.
  void add(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    out_ += s + "\n";
  }

  std::string finish() { return std::move(out_); }

 private:
  int width_;
  std::string out_;
};

void heading(Lines& out, const Table& t) {
  out.text(t.database.empty() ? chartTitle(t) : chartTitle(t) + " \xE2\x80\x94 " + t.database);
  out.add("");
}

double maxOf(const std::vector<double>& values) {
  double m = 0;
  for (double v : values) m = std::max(m, v);
  return m;
}

// Labels written into a line of `width` ASCII cells from their start
// columns, leaving out any that would touch the one before or run past the
// end.
std::string labelLine(const std::vector<std::pair<int, std::string>>& labels, int width) {
  std::string line(static_cast<size_t>(width), ' ');
  int free = 0;
  for (const auto& [at, label] : labels) {
    const int len = static_cast<int>(label.size());
    if (at < free || at < 0 || at + len > width) continue;
    line.replace(static_cast<size_t>(at), label.size(), label);
    free = at + len + 1;
  }
  return line;
}

// The eighths of a column cell in row `row` (0 at the top) of a bar of
// height `value` on a scale up to `top`.
std::string_view columnCell(double value, double top, int row) {
  const double filled = value / top * kPlotRows - (kPlotRows - 1 - row);
  int eighths = filled >= 1 ? 8 : filled <= 0 ? 0 : static_cast<int>(std::lround(filled * 8));
  // Anything above zero shows, however small beside the largest.
  if (eighths == 0 && row == kPlotRows - 1 && value > 0) eighths = 1;
  return kLowerEighths[eighths];
}

struct ColumnLayout {
  int colWidth = 1;  // columns per value
  int barWidth = 1;  // of which drawn
};

ColumnLayout layoutColumns(int plotWidth, size_t n, int most) {
  ColumnLayout l;
  l.colWidth = std::clamp(plotWidth / static_cast<int>(std::max<size_t>(n, 1)), 1, most);
  const int gap = l.colWidth >= 6 ? 2 : l.colWidth >= 2 ? 1 : 0;
  l.barWidth = l.colWidth - gap;
  return l;
}

// Room the count labels of the scale take, with their two axis characters.
int scaleWidth(const std::vector<double>& values) {
  const std::vector<double> ticks = countTicks(maxOf(values), 5);
  return static_cast<int>(
             std::max(tickText(ticks.back()).size(), tickText(ticks.back() / 2).size())) +
         2;
}

// Bars rising from a count axis, one per value, with the x labels given by
// start column and tick marks on the axis at `ticks`.
void columns(Lines& out, const std::vector<double>& values, const ColumnLayout& layout,
             const std::vector<std::pair<int, std::string>>& labels,
             const std::vector<int>& ticks = {}) {
  const std::vector<double> scale = countTicks(maxOf(values), 5);
  const double top = scale.back();
  const std::string topText = tickText(top);
  const std::string halfText = tickText(top / 2);
  const int labelWidth = static_cast<int>(std::max(topText.size(), halfText.size()));
  const int plotWidth = layout.colWidth * static_cast<int>(values.size());
  for (int row = 0; row < kPlotRows; ++row) {
    const bool labelled = row == 0 || row == kPlotRows / 2;
    std::string line = padLeft(row == 0               ? topText
                               : row == kPlotRows / 2 ? halfText
                                                      : "",
                               labelWidth) +
                       " " + std::string(labelled ? kTick : kVertical);
    for (double v : values) {
      const std::string_view c = columnCell(v, top, row);
      line += repeat(c, layout.barWidth);
      line += std::string(static_cast<size_t>(layout.colWidth - layout.barWidth), ' ');
    }
    out.add(line);
  }
  std::string axis = padLeft("0", labelWidth) + " " + std::string(kCorner);
  for (int c = 0; c < plotWidth; ++c)
    axis += std::find(ticks.begin(), ticks.end(), c) != ticks.end() ? kTickDown : kHorizontal;
  out.add(axis);
  out.add(std::string(static_cast<size_t>(labelWidth + 2), ' ') + labelLine(labels, plotWidth));
}

void axisTitle(Lines& out, int indent, const std::string& title) { out.wrapped(title, indent); }

std::string categoryTerm(const Table& t, int width) {
  const CategoryChart chart = categoryChart(t);
  Lines out(width);
  heading(out, t);
  if (chart.bars.empty()) {
    out.text("No data");
    return out.finish();
  }
  std::vector<double> values;
  for (const Category& c : chart.bars) values.push_back(c.value);
  const int indent = scaleWidth(values);
  const ColumnLayout layout = layoutColumns(width - indent, values.size(), 8);
  std::vector<std::pair<int, std::string>> labels;
  for (size_t i = 0; i < chart.bars.size(); ++i) {
    const std::string& label = chart.bars[i].label;
    const int start = static_cast<int>(i) * layout.colWidth +
                      std::max(0, (layout.barWidth - static_cast<int>(label.size())) / 2);
    labels.emplace_back(start, fitToWidth(label, std::max(layout.colWidth, 3)));
  }
  columns(out, values, layout, labels);
  axisTitle(out, indent, chart.axisTitle + "; bars: " + countNoun(t));
  return out.finish();
}

std::string unitName(TimeUnit unit, int64_t step, int64_t count) {
  const char* name = unit == TimeUnit::kMonth  ? "month"
                     : unit == TimeUnit::kYear ? "year"
                     : step == 7               ? "week"
                                               : "day";
  return std::to_string(count) + " " + name + (count == 1 ? "" : "s");
}

std::string timelineTerm(const Table& t, int width) {
  const Timeline tl = timeline(t);
  Lines out(width);
  heading(out, t);
  if (tl.points.empty()) {
    out.text("No data");
    return out.finish();
  }
  // One slot per period from the first row to the last; periods without a
  // row stay at zero.
  const int64_t first = tl.points.front().x;
  const size_t slots = static_cast<size_t>((tl.points.back().x - first) / tl.step) + 1;
  std::vector<double> slotValues(slots, 0);
  for (const TimePoint& p : tl.points)
    slotValues[static_cast<size_t>((p.x - first) / tl.step)] += p.value;

  const int indent = scaleWidth(slotValues);
  const int plotWidth = width - indent;
  const size_t perColumn =
      (slots + static_cast<size_t>(plotWidth) - 1) / static_cast<size_t>(plotWidth);
  std::vector<double> values;
  for (size_t s = 0; s < slots; s += perColumn) {
    const size_t end = std::min(slots, s + perColumn);
    double sum = 0;
    for (size_t i = s; i < end; ++i) sum += slotValues[i];
    values.push_back(sum / static_cast<double>(end - s));
  }
  const ColumnLayout layout = layoutColumns(plotWidth, values.size(), 6);

  std::vector<std::pair<int, std::string>> labels;
  std::vector<int> ticks;
  const int maxTicks = std::max(1, plotWidth / 11);
  for (const TimeTick& tick : timeTicks(tl.unit, first, tl.points.back().x, maxTicks)) {
    const int col = static_cast<int>(static_cast<size_t>((tick.x - first) / tl.step) / perColumn) *
                    layout.colWidth;
    ticks.push_back(col);
    labels.emplace_back(col, tick.label);
  }
  // Scales up to the largest value of the columns: a column of averages
  // never reaches the busiest single period.
  columns(out, values, layout, labels, ticks);
  std::string note = tl.axisTitle + "; bars: " + countNoun(t);
  if (perColumn > 1)
    note += ", average of " + unitName(tl.unit, tl.step, static_cast<int64_t>(perColumn)) +
            " per column";
  axisTitle(out, indent, note);
  return out.finish();
}

std::string punchCardTerm(const Table& t, int width) {
  const PunchCard card = punchCard(t);
  Lines out(width);
  heading(out, t);
  constexpr int kIndent = 5;  // "Sun  "
  const int colWidth = std::clamp((width - kIndent) / kHours, 1, 3);
  const int cellWidth = colWidth >= 2 ? colWidth - 1 : 1;
  const int labelEvery = (3 + colWidth - 1) / colWidth;
  std::vector<std::pair<int, std::string>> hours;
  for (int h = 0; h < kHours; h += labelEvery)
    hours.emplace_back(h * colWidth, (h < 10 ? "0" : "") + std::to_string(h));
  out.add(std::string(kIndent, ' ') + labelLine(hours, colWidth * kHours));
  const auto level = [&card](double v) {
    if (v <= 0 || card.max <= 0) return 0;
    return std::clamp(static_cast<int>(std::ceil(v / card.max * 4)), 1, 4);
  };
  for (int d = 0; d < kWeekdays; ++d) {
    std::string line = padRight(std::string(kWeekdayNames[static_cast<size_t>(d)]), kIndent);
    for (int h = 0; h < kHours; ++h) {
      line += repeat(kShades[level(card.counts[static_cast<size_t>(d)][static_cast<size_t>(h)])],
                     cellWidth);
      line += std::string(static_cast<size_t>(colWidth - cellWidth), ' ');
    }
    out.add(line);
  }
  axisTitle(out, kIndent, "Hour of day");
  if (card.max <= 0) {
    out.text("No data");
    return out.finish();
  }
  // The legend, wrapped at the width: each shade with the counts it stands for.
  std::vector<std::string> items;
  for (int k = 1; k <= 4; ++k) {
    const double low = std::floor(card.max * (k - 1) / 4) + 1;
    const double high = std::floor(card.max * k / 4);
    if (low > high) continue;
    items.push_back(std::string(kShades[k]) + " " + tickText(low) +
                    (low == high ? "" : "-" + tickText(high)));
  }
  items.push_back("blank: none");
  std::string legend = countNoun(t) + ":";
  for (const std::string& item : items) {
    if (displayWidth(legend) + 2 + displayWidth(item) > width) {
      out.add(legend);
      legend = std::string(kIndent, ' ');
      legend.pop_back();
    }
    legend += "  " + item;
  }
  out.add(legend);
  return out.finish();
}

// Horizontal bars after labels, each followed by its count.
void barRows(Lines& out, const std::vector<std::string>& labels,
             const std::vector<double>& values) {
  const int labelCap = std::max(12, out.width() * 2 / 5);
  int labelWidth = 1;
  for (const std::string& l : labels)
    labelWidth = std::min(labelCap, std::max(labelWidth, displayWidth(l)));
  const double max = maxOf(values);
  const int valueWidth = static_cast<int>(tickText(max).size());
  const int barWidth = std::max(1, out.width() - labelWidth - valueWidth - 2);
  for (size_t i = 0; i < values.size(); ++i) {
    int eighths = max > 0 ? static_cast<int>(std::lround(values[i] / max * barWidth * 8)) : 0;
    if (eighths == 0 && values[i] > 0) eighths = 1;
    out.add(padRight(fitToWidth(labels[i], labelWidth), labelWidth) + " " +
            repeat(kFull, eighths / 8) + std::string(kLeftEighths[eighths % 8]) + " " +
            tickText(values[i]));
  }
}

std::string useridsTerm(const Table& t, int width, size_t topCount) {
  const UseridChart chart = useridChart(t, topCount);
  Lines out(width);
  heading(out, t);
  if (chart.top.empty()) {
    out.text("No data");
    return out.finish();
  }
  // Labels take at most about two fifths of the line.
  const int labelCap = std::max(12, width * 2 / 5);
  int idWidth = 0;
  for (const Poster& p : chart.top)
    idWidth = std::max(idWidth, displayWidth(fitToWidth(p.userid, labelCap)));
  std::vector<std::string> labels;
  std::vector<double> values;
  for (const Poster& p : chart.top) {
    std::string label = padRight(fitToWidth(p.userid, labelCap), idWidth);
    if (!p.name.empty() && labelCap - idWidth > 2)
      label += " " + fitToWidth(p.name, labelCap - idWidth - 1);
    labels.push_back(label);
    values.push_back(p.value);
  }
  out.text("Busiest " + std::to_string(chart.top.size()) + " of " +
           std::to_string(chart.useridCount) + " userids, by messages");
  barRows(out, labels, values);
  out.add("");
  out.text("How many userids wrote 1, 2-3, 4-7, ... messages");
  labels.clear();
  values.clear();
  int bucketWidth = 0;
  for (const Bucket& b : chart.buckets)
    bucketWidth = std::max(bucketWidth, static_cast<int>(b.label.size()));
  for (const Bucket& b : chart.buckets) {
    labels.push_back(padLeft(b.label, bucketWidth));
    values.push_back(b.userids);
  }
  barRows(out, labels, values);
  return out.finish();
}

}  // namespace

std::string toTerm(const Table& t, int width, size_t topCount) {
  width = std::max(width, kMinWidth);
  switch (chartKind(t.report)) {
    case ChartKind::kCategories:
      return categoryTerm(t, width);
    case ChartKind::kTimeline:
      return timelineTerm(t, width);
    case ChartKind::kPunchCard:
      return punchCardTerm(t, width);
    case ChartKind::kUserids:
      return useridsTerm(t, width, topCount);
    case ChartKind::kNone:
      break;
  }
  return std::string();
}

}  // namespace palimber::report
