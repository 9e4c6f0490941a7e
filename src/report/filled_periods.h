// The periods a chart of the page covers: the months and years of one
// author drawn on the axis of the whole database, every period of its span
// a row, those without messages zero; and the calendar's recent years.
#pragma once

#include <string_view>

#include "report/report_table.h"

namespace palimber::report {

// For a "months" or "years" table: a row for every month or year from that
// of date `first` to that of `last` ("YYYY-MM-DD"), ascending, with the
// table's counts where it has the period and 0 in its other columns
// elsewhere. The span grows to take in any period of the table outside it,
// so that no count is lost; an unreadable bound is the table's own. Rows
// whose period does not read are left out, as the charts leave them out.
// Any other table as it is.
Table filledPeriods(const Table& t, std::string_view first, std::string_view last);

// For a table of dates ("date" column, ascending, as the calendar's): the
// rows of the last `years` calendar years it reaches, from 1 January of
// the year `years` - 1 before that of its last date. A table of no
// readable last date as it is.
Table recentYears(const Table& t, int years);

}  // namespace palimber::report
