// A report as one JSON object for scripts.
#pragma once

#include <string>
#include <string_view>

#include "report/report_table.h"

namespace palimber::report {

// {"report": ..., "count": ..., "database": ..., "rows": [{column: value,
// ...}, ...]} on one line, with the keys of each row in column order, and
// numbers as JSON numbers in valueText's form (a NaN or infinity, which no
// report makes, as null). Texts as fieldText makes them: no control
// character but a tab, bytes that are not UTF-8 as U+FFFD. A row shorter
// than the columns has null for the missing values; values beyond the
// columns are left out. Ends in a line feed.
std::string toJson(const Table& t);

// A text as toJson writes it (a JSON string, quotes included), for writers
// that make their own rows.
std::string jsonText(std::string_view text);

}  // namespace palimber::report
