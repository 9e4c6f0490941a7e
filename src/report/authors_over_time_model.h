// The rows of an authors-over-time table as the charts draw them: per
// period the active authors and their parts, and the leavers, provisional
// ones apart.
#pragma once

#include <cstddef>
#include <optional>

#include "report/period_series.h"
#include "report/report_table.h"

namespace palimber::report {

// The series of an authors-over-time chart, in this order.
enum AuthorSeries : size_t {
  kActive,       // who wrote in the period: new + returning + staying
  kNew,          // their first period
  kReturning,    // active before, but not in the period before
  kStaying,      // active in the period before too
  kLeavers,      // their last period
  kProvisional,  // leavers of a period near the data's end, who may write again
  kAuthorSeriesCount,
};

struct AuthorRows {
  Period period = Period::kMonth;
  std::vector<PeriodRow> rows;  // ascending, each with kAuthorSeriesCount values
};

// The rows of the columns named week_ending, month or year (the first
// column where none is), active, new, returning, staying, leavers and
// provisional ("yes" puts the row's leavers under kProvisional); rows whose
// period does not read are left out, and two rows of one period add up.
AuthorRows authorRows(const Table& t);

// The series the charts draw: coarser periods where they outnumber `room`,
// the moving average of the active authors.
PeriodSeries authorSeries(const Table& t, size_t room, const std::optional<DateSpan>& span);

}  // namespace palimber::report
