// A table as plain text for a terminal or a text file: a heading line and
// a line per row, the columns aligned (numbers to the right), every text
// made printable. For the reports that have no lines of the dialogue's own.
#pragma once

#include <string>

#include "report/report_table.h"

namespace palimber::report {

std::string toText(const Table& t);

}  // namespace palimber::report
