/*
 * Prints a calendar heat map, one grid per year with weekdays as rows and weeks as columns, each
 * day shaded by its count. calendarChart supplies the years, the data's span and the shade levels;
 * a year too wide for the terminal is split into stacked blocks. The legend calls the same shade
 * function as the grid, so its marks match the cells.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "core/civil_date.h"
#include "report/calendar_model.h"
#include "report/term_kinds.h"
#include "report/term_lines.h"

namespace palimber::report::term {
namespace {

constexpr int kIndent = 5;  // "2024 ", "Sun  "
// The most week columns a year can touch: a leap year starting on a week's last day has 6 blank
// days before its 366, and 372 days reach into a 54th week.
constexpr int kWeeksInYear = 54;
constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The shade of level k of n: the darkest for the highest, the others spread.
std::string_view shade(int level, size_t levels) {
  if (level <= 0) return kDot;
  // Rounds level * 4 / n up. With 2 levels the shades are 2 and 4, with 3 they are 2, 3 and 4;
  // with more than 4, some levels share a shade.
  const size_t n = std::max<size_t>(levels, 1);
  return kShades[std::clamp<size_t>((static_cast<size_t>(level) * 4 + n - 1) / n, 1, 4)];
}

std::string rangeText(const ShadeLevel& l) {
  return l.low == l.high ? tickText(l.low) : tickText(l.low) + "-" + tickText(l.high);
}

}  // namespace

std::string calendarTerm(const Table& t, const TermOptions& options) {
  const CalendarChart c = calendarChart(t, options.span, options.firstYear, options.lastYear);
  Lines out(options.width);
  heading(out, t);
  // Also guards the uses of c.span below, which read it without another test.
  if (c.lastYear < c.firstYear || !c.span) {
    out.text("No data");
    return out.finish();
  }
  // A year's weeks in one block where they fit, else in as many as it takes.
  const int across = std::min(kWeeksInYear, options.width - kIndent);
  for (int64_t year = c.firstYear; year <= c.lastYear; ++year) {
    const int64_t start = blockStart(year);
    const int64_t jan1 = daysFromCivil(year, 1, 1);
    const int64_t dec31 = daysFromCivil(year + 1, 1, 1) - 1;
    const int weeks = static_cast<int>((dec31 - start) / 7) + 1;
    // At a width of 32, 27 weeks fit, so a 53-week year prints as blocks of 27 and 26.
    for (int week0 = 0; week0 < weeks; week0 += across) {
      const int count = std::min(across, weeks - week0);
      std::vector<std::pair<int, std::string>> months;
      for (int m = 1; m <= 12; ++m) {
        const int64_t first = daysFromCivil(year, m, 1);
        // Moves from the 1st to the first day on or after it with weekday 0, so the name stands
        // over the first week that begins in the month. Months outside this block give a column
        // out of range and are skipped.
        const int col = static_cast<int>((first + (7 - weekdayOfDays(first)) % 7 - start) / 7) - week0;
        if (col >= 0 && col < count) months.emplace_back(col, std::string(kMonths[m - 1]));
      }
      out.add(padRight(week0 == 0 ? std::to_string(year) : "", kIndent) + labelLine(months, count));
      for (int d = 0; d < kWeekdays; ++d) {
        std::string line = padRight(std::string(kWeekdayNames[static_cast<size_t>(d)]), kIndent);
        for (int w = week0; w < week0 + count; ++w) {
          const int64_t day = start + 7 * w + d;
          // Days outside the year or the data stay blank, unlike a day within the data that
          // counted nothing, which gets a dot.
          const bool drawn = day >= jan1 && day <= dec31 && day >= c.span->first && day <= c.span->last;
          line += drawn ? shade(shadeOf(c, countOn(c, day)), c.levels.size()) : " ";
        }
        out.add(line);
      }
      out.add("");
    }
  }
  // Levels count from 1 in shade, as 0 means an empty day, hence the k + 1 below.
  std::string legend = countNoun(t) + " a day: " + std::string(kDot) + " none";
  for (size_t k = 0; k < c.levels.size(); ++k)
    legend += "  " + std::string(shade(static_cast<int>(k) + 1, c.levels.size())) + " " +
              rangeText(c.levels[k]);
  out.wrapped(legend, 0);
  if (c.span->first > daysFromCivil(c.firstYear, 1, 1) ||
      c.span->last < daysFromCivil(c.lastYear + 1, 1, 1) - 1)
    out.wrapped("Blank: outside the data (" + dateText(c.span->first) + " to " +
                dateText(c.span->last) + ")", 0);
  if (c.yearsCut)
    out.wrapped("Only the last " + std::to_string(kMostCalendarYears) + " years are drawn.", 0);
  return out.finish();
}

}  // namespace palimber::report::term
