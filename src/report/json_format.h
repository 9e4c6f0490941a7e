// A report as one JSON object for scripts.
#pragma once

#include <string>

#include "report/report_table.h"

namespace palimber::report {

// {"report": ..., "count": ..., "database": ..., "rows": [{column: value,
// ...}, ...]} with the keys of each row in column order, integers and
// doubles as JSON numbers (doubles as the shortest text that reads back the
// same; a NaN or infinity, which no report makes, as null). Bytes that are
// not UTF-8 become U+FFFD. A row shorter than the columns has null for the
// missing values; values beyond the columns are left out. Ends in a line
// feed.
std::string toJson(const Table& t);

}  // namespace palimber::report
