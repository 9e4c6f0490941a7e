/*
 * Turns a table of periods into the rows the charts draw and hands them to periodSeries. Columns
 * are found by name, and the period column sets the unit in which a row's place on the axis is
 * read. Rows are then sorted by that place and merged, so that what leaves here is ascending with
 * one row per period.
 */
#include "report/authors_over_time_model.h"

#include <algorithm>
#include <string>

#include "core/civil_date.h"

namespace palimber::report {
namespace {

bool isYes(const Value* v) {
  if (v == nullptr) return false;
  if (const auto* s = std::get_if<std::string>(v)) return *s == "yes" || *s == "true" || *s == "1";
  const std::optional<double> n = numberOf(*v);
  return n && *n == 1;
}

}  // namespace

AuthorRows authorRows(const Table& t) {
  AuthorRows out;
  std::optional<size_t> at;
  if ((at = columnIndex(t, "week_ending"))) {
    out.period = Period::kWeek;
  } else if ((at = columnIndex(t, "month"))) {
    out.period = Period::kMonth;
  } else if ((at = columnIndex(t, "year"))) {
    out.period = Period::kYear;
  } else if (!t.columns.empty()) {
    // The period stays kMonth here, so rows whose first cell does not read as a month drop out.
    at = 0;
  }
  // In the order of AuthorSeries, so that k indexes both this list and values; kProvisional has no
  // column and is filled by the swap below.
  const std::optional<size_t> columns[] = {columnIndex(t, "active"),    columnIndex(t, "new"),
                                           columnIndex(t, "returning"), columnIndex(t, "staying"),
                                           columnIndex(t, "leavers")};
  const std::optional<size_t> provisional = columnIndex(t, "provisional");
  for (const std::vector<Value>& row : t.rows) {
    const Value* when = cell(row, at);
    PeriodRow r;
    if (when == nullptr || !timeOf(unitOf(out.period), *when, r.x)) continue;
    // A week stands at the Saturday it ends on, whatever its label.
    if (out.period == Period::kWeek) r.x += 6 - weekdayOfDays(r.x);
    r.values.assign(kAuthorSeriesCount, 0);
    for (size_t k = 0; k < std::size(columns); ++k) r.values[k] = drawableCount(cell(row, columns[k]));
    // kProvisional is still 0 at this point: a "yes" row with 12 leavers ends with kLeavers 0 and
    // kProvisional 12.
    if (isYes(cell(row, provisional))) std::swap(r.values[kLeavers], r.values[kProvisional]);
    out.rows.push_back(std::move(r));
  }
  std::stable_sort(out.rows.begin(), out.rows.end(),
                   [](const PeriodRow& a, const PeriodRow& b) { return a.x < b.x; });
  size_t kept = 0;
  for (size_t i = 0; i < out.rows.size(); ++i) {
    if (kept > 0 && out.rows[kept - 1].x == out.rows[i].x) {
      for (size_t k = 0; k < kAuthorSeriesCount; ++k) out.rows[kept - 1].values[k] += out.rows[i].values[k];
    } else {
      // Before anything has merged, kept equals i, and moving a row onto itself could lose its
      // values.
      if (kept != i) out.rows[kept] = std::move(out.rows[i]);
      ++kept;
    }
  }
  out.rows.resize(kept);
  return out;
}

PeriodSeries authorSeries(const Table& t, size_t room, const std::optional<DateSpan>& span) {
  const AuthorRows rows = authorRows(t);
  return periodSeries(rows.period, rows.rows, kAuthorSeriesCount, room, span, kActive);
}

}  // namespace palimber::report
