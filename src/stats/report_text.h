// A report table printed as the dialogue prints that report: the same
// titles, column heads, templates and tabs, line for line.
#pragma once

#include "report/report_table.h"
#include "stats/report_scan.h"
#include "stats/report_tables.h"

namespace palimber {

// Every report but the totals, which the dialogue prints from the date
// summary (printTotals).
void printTableLines(ReportContext& ctx, const report::Table& t, const TableQuery& q);

// The report made by the tables' scan and printed as printTableLines
// prints it; false when a memory check refused it (the refusal line is
// printed).
bool printReportLines(ReportContext& ctx, const TableQuery& q);

}  // namespace palimber
