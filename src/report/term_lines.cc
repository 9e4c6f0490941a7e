/*
 * Lays out the lines of the terminal charts and draws the shared column plot. Lines collects
 * finished text: text() cuts to the width, wrapped() breaks between words and ends in text(), and
 * both pass through add(), which strips trailing blanks but cuts nothing. For a plot, a caller
 * takes scaleWidth from its width, gives the rest to layoutColumns, and hands the layout to
 * columns(), which draws from the top row down and then the axis and its labels.
 */
#include "report/term_lines.h"

#include <algorithm>
#include <cmath>

#include "report/chart_model.h"
#include "report/utf8_text.h"

namespace palimber::report::term {
namespace {

// The eighths of a column cell in row `row` (0 at the top) of a bar of
// height `value` on a scale up to `top`.
int columnEighths(double value, double top, int row) {
  // How much of this row the bar fills, in rows: 35 on a scale to 80 is 3.5 rows high, so rows 7
  // to 5 are full and row 4 gets 0.5, or 4 eighths. `top` must be above zero.
  const double filled = value / top * kPlotRows - (kPlotRows - 1 - row);
  int eighths = filled >= 1 ? 8 : filled <= 0 ? 0 : static_cast<int>(std::lround(filled * 8));
  // Anything above zero shows, however small beside the largest.
  if (eighths == 0 && row == kPlotRows - 1 && value > 0) eighths = 1;
  return eighths;
}

// The row (0 at the top) a moving average of `value` is drawn in; -1 for
// none.
int trendRow(double value, double top) {
  // Written as !(value > 0) so that NaN is turned away too.
  if (!(value > 0) || !(top > 0)) return -1;
  // The row in which a bar of that height ends: 35 of 80 is 3.5 rows, rounded up to 4, less 1 is 3
  // from the bottom, row 4. An exact 30 of 80 falls in row 5, the bar's last full cell.
  const int fromBottom = std::clamp(static_cast<int>(std::ceil(value / top * kPlotRows)) - 1, 0,
                                    kPlotRows - 1);
  return kPlotRows - 1 - fromBottom;
}

}  // namespace

std::string padLeft(std::string s, int width) {
  const int w = displayWidth(s);
  // Measured in terminal columns, not bytes; a text already wider is returned uncut.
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

void Lines::text(std::string_view s) { add(fitToWidth(s, width_)); }

void Lines::wrapped(std::string_view s, int indent) {
  const std::string lead(static_cast<size_t>(indent), ' ');
  std::string line = lead;
  size_t at = 0;
  while (at < s.size()) {
    const size_t space = s.find(' ', at);
    const std::string_view word =
        s.substr(at, space == std::string_view::npos ? s.npos : space - at);
    at = space == std::string_view::npos ? s.size() : space + 1;
    // A line longer than its lead already holds a word. The first word is taken without a test, so
    // one too long for the width gets a line of its own, which text() cuts.
    if (line.size() > lead.size() && displayWidth(line) + 1 + displayWidth(word) > width_) {
      text(line);
      line = lead;
    }
    line += (line.size() > lead.size() ? " " : "") + std::string(word);
  }
  text(line);
}

void Lines::add(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  out_ += s + "\n";
}

void heading(Lines& out, const Table& t, const std::string& title) {
  out.text(t.database.empty() ? title : title + " \xE2\x80\x94 " + t.database);
  out.add("");
}

void heading(Lines& out, const Table& t) { heading(out, t, chartTitle(t)); }

double maxOf(const std::vector<double>& values) {
  // Starting from 0 gives 0 for an empty list, and a NaN never replaces the maximum.
  double m = 0;
  for (double v : values) m = std::max(m, v);
  return m;
}

std::string labelLine(const std::vector<std::pair<int, std::string>>& labels, int width) {
  std::string line(static_cast<size_t>(width), ' ');
  int free = 0;
  for (const auto& [at, label] : labels) {
    const int len = static_cast<int>(label.size());
    // The labels must come in order of their start, as the earlier one wins. With "00" at 0,
    // `free` becomes 3: a label at 2 is dropped, one at 3 is kept.
    if (at < free || at < 0 || at + len > width) continue;
    line.replace(static_cast<size_t>(at), label.size(), label);
    free = at + len + 1;
  }
  return line;
}

ColumnLayout layoutColumns(int plotWidth, size_t n, int most) {
  ColumnLayout l;
  // 7 values on 75 columns with most 8 get 8 each, 6 of them drawn; 24 values get 3, 2 drawn. The
  // width never goes below 1, so a caller with more values than columns must group them first.
  l.colWidth = std::clamp(plotWidth / static_cast<int>(std::max<size_t>(n, 1)), 1, most);
  const int gap = l.colWidth >= 6 ? 2 : l.colWidth >= 2 ? 1 : 0;
  l.barWidth = l.colWidth - gap;
  return l;
}

int scaleWidth(const std::vector<double>& values) {
  // The same ticks and label texts as in columns(); the 2 added is the blank and the axis
  // character. If the two differ, the plot no longer fits the room left for it.
  const std::vector<double> ticks = countTicks(maxOf(values), 5);
  return static_cast<int>(
             std::max(tickText(ticks.back()).size(), tickText(ticks.back() / 2).size())) +
         2;
}

void columns(Lines& out, const std::vector<double>& values, const ColumnLayout& layout,
             const std::vector<std::pair<int, std::string>>& labels, const std::vector<int>& ticks,
             const ColumnMarks& marks) {
  double highest = maxOf(values);
  if (marks.average != nullptr)
    for (double a : *marks.average)
      if (std::isfinite(a)) highest = std::max(highest, a);
  const std::vector<double> scale = countTicks(highest, 5);
  const double top = scale.back();
  const std::string topText = tickText(top);
  const std::string halfText = tickText(top / 2);
  const int labelWidth = static_cast<int>(std::max(topText.size(), halfText.size()));
  const int plotWidth = layout.colWidth * static_cast<int>(values.size());
  for (int row = 0; row < kPlotRows; ++row) {
    // A label stands in the row whose upper edge is at its count: row 0 at the top, row 4 of 8 at
    // half.
    const bool labelled = row == 0 || row == kPlotRows / 2;
    std::string line = padLeft(row == 0               ? topText
                               : row == kPlotRows / 2 ? halfText
                                                      : "",
                               labelWidth) +
                       " " + std::string(labelled ? kTick : kVertical);
    for (size_t i = 0; i < values.size(); ++i) {
      const int eighths = columnEighths(values[i], top, row);
      std::string_view c = kLowerEighths[eighths];
      // Later marks win: ▒ replaces a partial period's block, even a fraction of one, and the
      // average's ━ replaces either, also in an empty cell.
      if (eighths > 0 && marks.partial != nullptr && i < marks.partial->size() && (*marks.partial)[i])
        c = kShades[2];
      if (marks.average != nullptr && i < marks.average->size() &&
          trendRow((*marks.average)[i], top) == row)
        c = kTrend;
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

}  // namespace palimber::report::term
