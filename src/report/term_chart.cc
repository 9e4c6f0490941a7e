/*
 * Turns a report table into a terminal chart. toTerm raises the width to the minimum and picks a
 * drawing by the report's chart kind; some drawings are here, the others behind term_kinds.h.
 * Those here go the same way: build the chart model from the table, open a Lines of the width,
 * write the heading, lay out and add the rows or say "No data", and end with finish(), which moves
 * the text out and so must come last.
 */
#include "report/term_chart.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

#include "report/term_kinds.h"
#include "report/term_lines.h"
#include "report/utf8_text.h"

namespace palimber::report {
namespace {

using namespace term;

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
    // Centres the label under its bar: with colWidth 8 and barWidth 6, "Mon" starts (6 - 3) / 2 =
    // 1 cell in, so in the second column at 9. A label longer than the bar starts at the bar's
    // left edge.
    const int start = static_cast<int>(i) * layout.colWidth +
                      std::max(0, (layout.barWidth - static_cast<int>(label.size())) / 2);
    // In narrow columns a label may still take three cells and reach into the next column;
    // labelLine leaves out those that would collide.
    labels.emplace_back(start, fitToWidth(label, std::max(layout.colWidth, 3)));
  }
  columns(out, values, layout, labels);
  axisTitle(out, indent, chart.axisTitle + "; bars: " + countNoun(t));
  return out.finish();
}

std::string punchCardTerm(const Table& t, int width) {
  const PunchCard card = punchCard(t);
  Lines out(width);
  heading(out, t);
  constexpr int kIndent = 5;  // "Sun  "
  // At width 80, 75 / 24 gives 3 cells an hour, two shaded and one blank; at 40 it is 1, with no
  // blank.
  const int colWidth = std::clamp((width - kIndent) / kHours, 1, 3);
  const int cellWidth = colWidth >= 2 ? colWidth - 1 : 1;
  // An hour label needs three cells, two digits and a blank, so this is 3 / colWidth rounded up:
  // every hour at 3 cells, every second at 2, every third at 1.
  const int labelEvery = (3 + colWidth - 1) / colWidth;
  std::vector<std::pair<int, std::string>> hours;
  for (int h = 0; h < kHours; h += labelEvery)
    hours.emplace_back(h * colWidth, (h < 10 ? "0" : "") + std::to_string(h));
  out.add(std::string(kIndent, ' ') + labelLine(hours, colWidth * kHours));
  // Counts round up to quarters of the largest, so the smallest still shows: with a maximum of 10,
  // 1 gives level 1, 3 gives 2 and 8 gives 4. Zero stays blank.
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
    // The whole counts that level() maps to shade k, so the two must change together: a maximum of
    // 10 gives 1-2, 3-5, 6-7 and 8-10. A small maximum leaves some shades without a count: at 2
    // only shades 2 and 4 are listed.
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
  // What the label, the count and the two blanks between them leave: at width 80, a label of 10
  // and a count of 3 leave 65 cells.
  const int barWidth = std::max(1, out.width() - labelWidth - valueWidth - 2);
  for (size_t i = 0; i < values.size(); ++i) {
    // The length in eighths of a cell: 5 of 100 over 65 cells is 26, drawn as 3 full blocks and
    // one of 2 eighths.
    int eighths = max > 0 ? static_cast<int>(std::lround(values[i] / max * barWidth * 8)) : 0;
    // A count above zero keeps one eighth, to be told apart from none.
    if (eighths == 0 && values[i] > 0) eighths = 1;
    out.add(padRight(fitToWidth(labels[i], labelWidth), labelWidth) + " " +
            repeat(kFull, eighths / 8) + std::string(kLeftEighths[eighths % 8]) + " " +
            tickText(values[i]));
  }
}

std::string useridsTerm(const Table& t, int width, size_t topCount) {
  const UseridChart chart = useridChart(t, topCount);
  const std::string who = t.report == "authors" ? "authors" : "userids";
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
    // The name gets the rest of the cap if that is at least two columns: at width 80 the cap is
    // 32, and userids 10 wide leave 21 after the blank. barRows uses the same cap, so it does not
    // cut these labels again.
    if (!p.name.empty() && labelCap - idWidth > 2)
      label += " " + fitToWidth(p.name, labelCap - idWidth - 1);
    labels.push_back(label);
    values.push_back(p.value);
  }
  out.text("Busiest " + tickText(static_cast<double>(chart.top.size())) + " of " +
           tickText(static_cast<double>(chart.useridCount)) + " " + who + ", by messages");
  barRows(out, labels, values);
  out.add("");
  out.text("How many " + who + " wrote 1, 2-3, 4-7, ... messages");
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

std::string toTerm(const Table& t, const TermOptions& given) {
  TermOptions options = given;
  // Raised in the copy, since some drawings take the width from the options and others as an
  // argument.
  options.width = std::max(options.width, kMinWidth);
  const int width = options.width;
  const size_t topCount = options.topCount;
  switch (chartKind(t.report)) {
    case ChartKind::kCategories:
      return categoryTerm(t, width);
    case ChartKind::kTimeline:
      return timelineTerm(t, options);
    case ChartKind::kPunchCard:
      return punchCardTerm(t, width);
    case ChartKind::kUserids:
      return useridsTerm(t, width, topCount);
    case ChartKind::kAuthorsOverTime:
      return authorsOverTimeTerm(t, options);
    case ChartKind::kCalendar:
      return calendarTerm(t, options);
    case ChartKind::kNone:
      break;
  }
  return std::string();
}

}  // namespace palimber::report
