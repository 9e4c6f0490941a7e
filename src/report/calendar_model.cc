/*
 * Builds the data of a calendar in steps that rest on one another: rows become days with counts,
 * sorted and merged; then the span and the years are settled; then the shades are cut from the
 * counts that lie inside both. The lookups at the end rely on that order: countOn searches the
 * sorted days by halves, and shadeOf walks the levels upwards.
 */
#include "report/calendar_model.h"

#include <algorithm>
#include <cmath>

#include "core/civil_date.h"

namespace palimber::report {

CalendarChart calendarChart(const Table& t, const std::optional<DateSpan>& span, int firstYear,
                            int lastYear) {
  CalendarChart c;
  std::optional<size_t> at = columnIndex(t, "date");
  if (!at && !t.columns.empty()) at = 0;
  const std::optional<size_t> count = countColumn(t);
  for (const std::vector<Value>& row : t.rows) {
    const Value* when = cell(row, at);
    int64_t day = 0;
    if (when == nullptr || !timeOf(TimeUnit::kDay, *when, day)) continue;
    c.days.emplace_back(day, drawableCount(cell(row, count)));
  }
  std::stable_sort(c.days.begin(), c.days.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  size_t kept = 0;
  for (size_t i = 0; i < c.days.size(); ++i) {
    if (kept > 0 && c.days[kept - 1].first == c.days[i].first)
      c.days[kept - 1].second += c.days[i].second;
    else
      c.days[kept++] = c.days[i];
  }
  c.days.resize(kept);

  c.span = span;
  if (!c.span && !c.days.empty()) c.span = DateSpan{c.days.front().first, c.days.back().first};
  if (firstYear > 0 && lastYear >= firstYear) {
    c.firstYear = firstYear;
    c.lastYear = lastYear;
  } else if (!c.days.empty()) {
    // An author's calendar in a database's span: the author's years.
    c.firstYear = civilFromDays(c.days.front().first).year;
    c.lastYear = civilFromDays(c.days.back().first).year;
  } else if (c.span && c.span->first <= c.span->last) {
    c.firstYear = civilFromDays(c.span->first).year;
    c.lastYear = civilFromDays(c.span->last).year;
  }
  // The last years win: 1900 to 2024 is 125 years and becomes 1925 to 2024. Without data the years
  // are 0 and -1, a count of 0, and pass unchanged.
  if (c.lastYear - c.firstYear + 1 > kMostCalendarYears) {
    c.firstYear = c.lastYear - kMostCalendarYears + 1;
    c.yearsCut = true;
  }

  // The shades from the days that are drawn.
  std::vector<double> counts;
  const int64_t from = daysFromCivil(c.firstYear, 1, 1);
  const int64_t to = daysFromCivil(c.lastYear + 1, 1, 1) - 1;
  for (const auto& [day, n] : c.days)
    if (n > 0 && day >= from && day <= to && c.span && day >= c.span->first && day <= c.span->last)
      counts.push_back(n);
  std::sort(counts.begin(), counts.end());
  if (counts.empty()) return c;
  std::vector<double> highs;
  for (int q = 1; q <= 4; ++q) {
    // The rank of the q-th quarter's last count, rounded up: ten counts give indexes 2, 4, 7 and
    // 9. A bound equal to the one before is dropped, so counts 1, 1, 1, 5 leave two levels, not
    // four.
    const size_t i = (counts.size() * static_cast<size_t>(q) + 3) / 4 - 1;
    if (highs.empty() || counts[i] > highs.back()) highs.push_back(counts[i]);
  }
  size_t i = 0;
  for (double high : highs) {
    // i stands at the first count above the level before, so low is a count that occurs and gaps
    // between levels are possible.
    c.levels.push_back({counts[i], high});
    while (i < counts.size() && counts[i] <= high) ++i;
  }
  return c;
}

double countOn(const CalendarChart& c, int64_t day) {
  const auto it = std::lower_bound(c.days.begin(), c.days.end(), day,
                                   [](const auto& d, int64_t x) { return d.first < x; });
  return it != c.days.end() && it->first == day ? it->second : 0;
}

int shadeOf(const CalendarChart& c, double count) {
  if (!(count > 0)) return 0;
  // A count in a gap takes the level above it: with levels 1-1 and 5-5, a count of 3 gets shade 2.
  // One past the last level gets the darkest.
  for (size_t k = 0; k < c.levels.size(); ++k)
    if (count <= c.levels[k].high) return static_cast<int>(k) + 1;
  return static_cast<int>(c.levels.size());
}

int64_t blockStart(int64_t year) {
  const int64_t jan1 = daysFromCivil(year, 1, 1);
  // 1 January 2024 is a Monday, weekday 1, so its block starts on 31 December 2023.
  return jan1 - weekdayOfDays(jan1);
}

}  // namespace palimber::report
