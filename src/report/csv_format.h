// A report as comma-separated values for scripts.
#pragma once

#include <string>

#include "report/report_table.h"

namespace palimber::report {

// RFC 4180: the header row of column names, then one line per row, every
// line ended by CR LF. A field is quoted only when it holds a comma, a
// double quote, CR or LF, and a quote inside is doubled. Numbers as
// valueText gives them. A row shorter than the columns gets empty fields;
// values beyond the columns are left out.
std::string toCsv(const Table& t);

}  // namespace palimber::report
