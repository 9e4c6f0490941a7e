/*
 * Draws authors per period as a character chart: stacked columns of staying, returning and new
 * authors above an axis, and leavers below it on the same scale. The series is fetched twice,
 * first as reported to find how wide the scale labels are, then limited to the plot width that
 * remains. Its periods are averaged into columns, the column maxima fix the scale, and rows are
 * written from top to bottom, each cell chosen by cellAbove or cellBelow. Time labels and
 * explanatory notes follow.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "report/authors_over_time_model.h"
#include "report/term_kinds.h"
#include "report/term_lines.h"

namespace palimber::report::term {
namespace {

constexpr std::string_view kStayingCell = kShades[4];    // █
constexpr std::string_view kReturningCell = kShades[3];  // ▓
constexpr std::string_view kNewCell = kShades[1];        // ░
constexpr std::string_view kPartialAxis = "\xE2\x95\x8C";  // ╌

// One column: the averages of the periods it holds.
struct Column {
  // The average turns NaN if any period in the column has none, since NaN survives the sum; such a
  // column shows no trend mark and is left out of the scale.
  double staying = 0, returning = 0, fresh = 0, leavers = 0, provisional = 0, average = 0;
  bool partial = false;
  double active() const { return staying + returning + fresh; }
};

// The cell of row `row` (0 at the top) above the axis, each row `unit`
// authors high.
std::string_view cellAbove(const Column& c, int row, double unit) {
  // Author count at the row's lower edge; the bottom row starts at 0.
  const double low = unit * (kPlotRows - 1 - row);
  const double total = c.active();
  if (total <= low) return row == kPlotRows - 1 && total > 0 ? kLowerEighths[1] : " ";
  // The column's top cell shows height in eighths, not which group it belongs to. With unit 4 and
  // a total of 10, the row starting at 8 gets 4 eighths. At least one eighth is drawn, so a small
  // remainder does not vanish.
  if (total < low + unit) {
    const int eighths = std::max(1, static_cast<int>(std::lround((total - low) / unit * 8)));
    return kLowerEighths[std::min(eighths, 8)];
  }
  // A full cell takes the group found at its middle. With unit 4, staying 5, returning 4 and new
  // 3, the middles 2, 6 and 10 give one cell of each.
  const double middle = low + unit / 2;
  if (middle < c.staying) return kStayingCell;
  if (middle < c.staying + c.returning) return kReturningCell;
  return kNewCell;
}

// The cell of row `row` below the axis (0 just under it).
std::string_view cellBelow(const Column& c, int row, double unit) {
  const double low = unit * row;
  const double total = c.leavers + c.provisional;
  if (total <= low) return row == 0 && total > 0 ? kUpperEighth : " ";
  // Leavers lie next to the axis and provisional ones beyond them. With unit 4, leavers 5 and
  // provisional 3, the first row's middle, 2, is settled and the second's, 6, is not.
  const bool settled = low + unit / 2 < c.leavers || c.provisional <= 0;
  // The end of the column has only two heights here, half a cell or an eighth, and takes no
  // account of the settled split.
  if (total < low + unit) return (total - low) / unit >= 0.5 ? kUpperHalf : kUpperEighth;
  return settled ? kFull : kNewCell;
}

}  // namespace

std::string authorsOverTimeTerm(const Table& t, const TermOptions& options) {
  Lines out(options.width);
  const PeriodSeries reported = authorSeries(t, SIZE_MAX, options.span);
  if (reported.size() == 0) {
    heading(out, t);
    out.text("No data");
    return out.finish();
  }
  // The scale's labels first, from the periods as reported, which the
  // coarser averages never exceed.
  double most = 0;
  for (size_t i = 0; i < reported.size(); ++i)
    most = std::max({most, reported.values[kActive][i],
                     reported.values[kNew][i] + reported.values[kReturning][i] +
                         reported.values[kStaying][i]});
  const int indent = scaleWidth({most}) + 1;
  // At least 1 even when the labels fill the whole width, because it is a divisor below.
  const int plotWidth = std::max(1, options.width - indent);
  // This series may use coarser periods than the reported one, so names, steps and notes from here
  // on follow s.drawn.
  const PeriodSeries s = authorSeries(t, static_cast<size_t>(plotWidth), options.span);
  const std::string period(periodName(s.drawn));
  heading(out, t, s.coarsened() ? chartTitle(t) + ", drawn by " + period : chartTitle(t));

  // Division rounded up, so the columns never outnumber the plot's characters: 200 periods in 80
  // characters make 3 per column and 67 columns.
  const size_t perColumn =
      (s.size() + static_cast<size_t>(plotWidth) - 1) / static_cast<size_t>(plotWidth);
  std::vector<Column> cols;
  for (size_t i = 0; i < s.size(); i += perColumn) {
    const size_t end = std::min(s.size(), i + perColumn);
    Column c;
    for (size_t k = i; k < end; ++k) {
      c.staying += s.values[kStaying][k];
      c.returning += s.values[kReturning][k];
      c.fresh += s.values[kNew][k];
      c.leavers += s.values[kLeavers][k];
      c.provisional += s.values[kProvisional][k];
      c.average += s.average[k];
      // One partial period is enough to mark the whole column.
      c.partial = c.partial || s.partial[k];
    }
    // The last column may hold fewer periods than the others, so it is divided by its own count: 2
    // in the example of 200 periods.
    const double n = static_cast<double>(end - i);
    for (double* v : {&c.staying, &c.returning, &c.fresh, &c.leavers, &c.provisional, &c.average})
      *v /= n;
    cols.push_back(c);
  }
  double top = 0, leaving = 0;
  for (const Column& c : cols) {
    top = std::max(top, c.active());
    // The moving average can stand above the columns of its time, so it may raise the scale too.
    if (std::isfinite(c.average)) top = std::max(top, c.average);
    leaving = std::max(leaving, c.leavers + c.provisional);
  }
  const double scaleTop = countTicks(top, 5).back();
  // Authors per row, above and below the axis alike. When the rows below are counted, the small
  // 1e-9 keeps rounding error from adding one: 8 leavers at unit 4 take 2 rows even if the
  // quotient lands just over 2.
  const double unit = scaleTop / kPlotRows;
  // The leavers on the same scale, in as many rows as they reach.
  const int rowsBelow =
      leaving > 0 ? static_cast<int>(std::min<double>(kPlotRows, std::ceil(leaving / unit - 1e-9))) : 0;
  const ColumnLayout layout = layoutColumns(plotWidth, cols.size(), 6);
  // Each line opens with the label, a space and an axis character, which together fill `indent`
  // and keep the rows aligned.
  const int labelWidth = indent - 2;
  const auto scaleLabel = [&](double v) { return padLeft(tickText(v), labelWidth) + " "; };

  for (int row = 0; row < kPlotRows; ++row) {
    // A label names the value at the upper edge of its row, so the top row carries scaleTop
    // itself.
    const bool labelled = row == 0 || row == kPlotRows / 2;
    std::string line = (labelled ? scaleLabel(scaleTop * (kPlotRows - row) / kPlotRows)
                                 : std::string(static_cast<size_t>(labelWidth + 1), ' ')) +
                       std::string(labelled ? kTick : kVertical);
    for (const Column& c : cols) {
      std::string_view cell = cellAbove(c, row, unit);
      // The trend mark replaces the cell holding the average. At unit 4 an average of 8 falls in
      // the second row from the bottom, whose upper edge is 8. The finite test must come first, as
      // converting NaN to int is undefined.
      if (std::isfinite(c.average) && c.average > 0 &&
          kPlotRows - 1 - std::clamp(static_cast<int>(std::ceil(c.average / unit)) - 1, 0, kPlotRows - 1) == row)
        cell = kTrend;
      line += repeat(cell, layout.barWidth) +
              std::string(static_cast<size_t>(layout.colWidth - layout.barWidth), ' ');
    }
    out.add(line);
  }
  // The axis; under a period only partly in the data, dashed.
  std::string axis = scaleLabel(0) + "\xE2\x94\xBC";  // ┼
  // Repeated over the full column width, gap included, so the axis has no breaks.
  for (const Column& c : cols)
    axis += repeat(c.partial ? kPartialAxis : kHorizontal, layout.colWidth);
  out.add(axis);
  for (int row = 0; row < rowsBelow; ++row) {
    // Only the lowest row is labelled, with the value at its lower edge, written without a minus
    // sign.
    const bool labelled = row == rowsBelow - 1;
    std::string line = (labelled ? scaleLabel(unit * rowsBelow)
                                 : std::string(static_cast<size_t>(labelWidth + 1), ' ')) +
                       std::string(labelled ? kTick : kVertical);
    for (const Column& c : cols)
      line += repeat(cellBelow(c, row, unit), layout.barWidth) +
              std::string(static_cast<size_t>(layout.colWidth - layout.barWidth), ' ');
    out.add(line);
  }

  std::vector<std::pair<int, std::string>> labels;
  const int maxTicks = std::max(1, plotWidth / 11);
  const int64_t step = stepOf(s.drawn);
  // Turns a tick's time into a period index, then a column, then a character position: 12 steps
  // after the start, at 3 periods per column and 2 characters per column, is column 4, character
  // 8. Ticks must not precede the first period, since the index is cast to unsigned.
  for (const TimeTick& tick : timeTicks(unitOf(s.drawn), s.x.front(), s.x.back(), maxTicks))
    labels.emplace_back(
        static_cast<int>(static_cast<size_t>((tick.x - s.x.front()) / step) / perColumn) *
            layout.colWidth,
        tick.label);
  out.add(std::string(static_cast<size_t>(indent), ' ') +
          labelLine(labels, layout.colWidth * static_cast<int>(cols.size())));

  std::string note = periodAxisTitle(s.drawn) + "; above the axis the active authors: " +
                     std::string(kStayingCell) + " staying " + std::string(kReturningCell) +
                     " returning " + std::string(kNewCell) + " new; below it the leavers";
  // The provisional shade is explained only when some period has such leavers.
  if (std::any_of(s.values[kProvisional].begin(), s.values[kProvisional].end(),
                  [](double v) { return v > 0; }))
    note += ", " + std::string(kNewCell) + " provisional (they may write again)";
  if (perColumn > 1)
    note += "; average of " + std::to_string(perColumn) + " " + period + "s per column";
  out.wrapped(note, indent);
  if (std::any_of(s.average.begin(), s.average.end(), [](double a) { return std::isfinite(a); }))
    out.wrapped(std::string(kTrend) + " " + movingAverageName(s.drawn) + " of the active authors",
                indent);
  if (s.coarsened()) out.wrapped(coarserNote(s, "column"), indent);
  const std::string partNote =
      partialNote(s, options.span, "marked " + std::string(kPartialAxis) + " on the axis");
  if (!partNote.empty()) out.wrapped(partNote, indent);
  return out.finish();
}

}  // namespace palimber::report::term
