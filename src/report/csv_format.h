// A report as comma-separated values for scripts.
#pragma once

#include <string>
#include <string_view>

#include "report/report_table.h"

namespace palimber::report {

// RFC 4180: the header row of column names, then one line per row, every
// line ended by CR LF. A field is quoted only when it holds a comma, a
// double quote, CR or LF, and a quote inside is doubled. Numbers as
// valueText gives them, never changed. Texts as fieldText makes them (no
// control character but a tab, invalid UTF-8 as U+FFFD), and one that
// starts with = + - @, a tab or CR gets a ' in front, so that a spreadsheet
// shows it rather than evaluates it. A row shorter than the columns gets
// empty fields; values beyond the columns are left out.
std::string toCsv(const Table& t);

// The parts of toCsv: the header row, and the lines of rows [from, to),
// so that a long table's lines can be made in runs side by side and
// written in order.
std::string csvHeader(const Table& t);
std::string csvRows(const Table& t, size_t from, size_t to);

// One text cell as toCsv writes it, for writers that make their own rows.
std::string csvText(std::string_view text);

}  // namespace palimber::report
