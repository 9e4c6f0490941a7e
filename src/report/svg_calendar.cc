/*
 * Draws days as small squares shaded by their count, in blocks of one year stacked downward.
 * calendarChart supplies the years, the covered span and the shade levels; the legend and the
 * cells both take their colours from shadeFill, so they agree. The legend and notes are worked out
 * before anything is drawn because they decide the image height. Within a block, a day's column is
 * its distance from the block's start in whole weeks and its row is the weekday.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "core/civil_date.h"
#include "report/calendar_model.h"
#include "report/svg_kinds.h"
#include "report/svg_writer.h"

namespace palimber::report::svg {
namespace {

// Four steps of one hue, light to dark: apart in grey too. A day of the
// data without messages is lighter than them all; a day outside it has no
// cell.
constexpr std::string_view kShades[] = {"#eceef1", "#c3d3e4", "#86a5c5", "#4a6e95", "#1d3654"};
constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

constexpr double kPitch = 14;  // a cell and the gap after it
constexpr double kCell = 12;
constexpr double kGridLeft = 56;
// 16 for the month names, seven rows of 14 and a gap of 14: 128 a year.
constexpr double kBlockHeight = 16 + 7 * kPitch + 14;
constexpr int kWeeksAcross = 54;  // a leap year from a Saturday touches 54 weeks

// The shade of level k of n: the darkest for the highest, the others spread.
std::string_view shadeFill(int level, size_t levels) {
  if (level <= 0) return kShades[0];
  const size_t n = std::max<size_t>(levels, 1);
  // Rounds level * 4 / n up, so fewer levels still reach the darkest: of two, the first takes
  // shade 2 and the second 4; of three, shades 2, 3 and 4. Zero levels are treated as one to keep
  // the division defined.
  const size_t k = (static_cast<size_t>(level) * 4 + n - 1) / n;
  return kShades[std::clamp<size_t>(k, 1, 4)];
}

std::string rangeText(const ShadeLevel& l) {
  return l.low == l.high ? tickText(l.low) : tickText(l.low) + "\xE2\x80\x93" + tickText(l.high);
}

}  // namespace

std::string calendarSvg(const Table& t, const SvgOptions& options) {
  const CalendarChart c = calendarChart(t, options.span, options.firstYear, options.lastYear);
  const double width = kGridLeft + kWeeksAcross * kPitch + 16;
  const double top0 = topOf(options);
  // Zero years means nothing to draw. c.span is read only where there is at least one year, so a
  // chart with years must carry a span.
  const int64_t years = std::max<int64_t>(c.lastYear - c.firstYear + 1, 0);

  std::vector<LegendEntry> legend;
  legend.push_back({Paint{.fill = kShades[0], .stroke = "#c8ccd2"}, "no messages"});
  for (size_t k = 0; k < c.levels.size(); ++k)
    legend.push_back(
        {Paint{.fill = shadeFill(static_cast<int>(k) + 1, c.levels.size())}, rangeText(c.levels[k])});
  const std::string legendTitle = countNoun(t) + " a day:";
  const double legendLeft = kGridLeft + static_cast<double>(legendTitle.size()) * kCharWidth + 10;
  const double legendY = top0 + 12;
  const double blocksTop =
      legendY + kLegendRow * (legendRows(legend, legendLeft, width - 16) - 1) + 16;
  std::vector<std::string> notes;
  if (c.yearsCut)
    notes.push_back("Only the last " + std::to_string(kMostCalendarYears) + " years are drawn.");
  if (years > 0 && (c.span->first > daysFromCivil(c.firstYear, 1, 1) ||
                    c.span->last < daysFromCivil(c.lastYear + 1, 1, 1) - 1))
    notes.push_back("A day outside the data (" + dateText(c.span->first) + " to " +
                    dateText(c.span->last) + ") has no cell.");
  // An empty chart keeps the height of one block for the no-data frame.
  const double height = blocksTop + kBlockHeight * static_cast<double>(std::max<int64_t>(years, 1)) +
                        15 * static_cast<double>(notes.size()) + 6;
  SvgWriter svg(width, height, fullTitle(t));
  heading(svg, t, options, width);
  svg.text(kGridLeft, legendY, legendTitle, {.bold = true});
  drawLegend(svg, legend, legendLeft, width - 16, legendY);
  if (years == 0) {
    noData(svg, Frame{kGridLeft, blocksTop, kWeeksAcross * kPitch, kBlockHeight});
    return svg.finish();
  }

  for (int64_t b = 0; b < years; ++b) {
    const int64_t year = c.firstYear + b;
    const double top = blocksTop + kBlockHeight * static_cast<double>(b);
    const double gridTop = top + 16;
    // Column and row agree only when this start falls on weekday 0: the column is the integer
    // quotient (day - start) / 7, so a day 15 after the start lands in column 2.
    const int64_t start = blockStart(year);
    svg.text(18, gridTop + 3.5 * kPitch, std::to_string(year),
             {.anchor = Anchor::kMiddle, .size = 13, .bold = true, .rotate = -90});
    for (int d = 0; d < kWeekdays; ++d)
      svg.text(kGridLeft - 6, gridTop + kPitch * d + kCell - 2, kWeekdayNames[static_cast<size_t>(d)],
               {.anchor = Anchor::kEnd, .size = 9.5, .fill = kMuted});
    // A month's name over its first whole week.
    for (int m = 1; m <= 12; ++m) {
      const int64_t first = daysFromCivil(year, m, 1);
      // Moves to weekday 0 on or after the 1st: weekday 3 adds 4 days, and the outer % 7 makes
      // weekday 0 add none, not 7.
      const int64_t sunday = first + (7 - weekdayOfDays(first)) % 7;
      svg.text(kGridLeft + kPitch * static_cast<double>((sunday - start) / 7), top + 10,
               kMonths[static_cast<size_t>(m - 1)], {.size = 10, .fill = kMuted});
    }
    // A year wholly outside the span makes from later than to, and its block stays without cells.
    const int64_t from = std::max(daysFromCivil(year, 1, 1), c.span->first);
    const int64_t to = std::min(daysFromCivil(year + 1, 1, 1) - 1, c.span->last);
    for (int64_t day = from; day <= to; ++day) {
      const double n = countOn(c, day);
      const int weekday = weekdayOfDays(day);
      const std::string date = dateText(day);
      svg.rect(kGridLeft + kPitch * static_cast<double>((day - start) / 7), gridTop + kPitch * weekday,
               kCell, kCell, Paint{.fill = shadeFill(shadeOf(c, n), c.levels.size())},
               std::string(kWeekdayNames[static_cast<size_t>(weekday)]) + " " + date + ": " +
                   (n > 0 ? countText(t, n) : "no " + lowerNoun(t)),
               {{"date", date}, {"value", plainNumber(n)}});
    }
  }
  double y = blocksTop + kBlockHeight * static_cast<double>(years);
  for (const std::string& note : notes) {
    svg.text(kGridLeft, y, note, {.size = 10.5, .fill = kMuted});
    y += 15;
  }
  return svg.finish();
}

}  // namespace palimber::report::svg
