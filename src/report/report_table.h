// The neutral form of one report that every output format renders: named
// columns and rows of values, with what the count column counts and which
// database the numbers come from. The formats are pure functions of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace palimber::report {

// A share of a whole in percent.
struct Percent {
  double value = 0;
  bool operator==(const Percent&) const = default;
};

// A value of a report: a count, a number, a number of single precision (the
// dialogue's own averages, which a double would show with digits the value
// never had), a percentage, or a text.
using Value = std::variant<int64_t, double, std::string, float, Percent>;

struct Table {
  // "totals", "userids", "history", "hours", "days", "weeks", "months",
  // "years", "weekdays", "hours-by-weekday", "date-range", "hour-range".
  std::string report;
  std::string count;     // "messages" or "userids": what the count column counts
  std::string database;  // "FORUM.12"
  std::vector<std::string> columns;
  std::vector<std::vector<Value>> rows;
};

// Integers as their digits; doubles and floats as the shortest text that
// reads back to the same value of their own precision, in fixed notation
// ("0.1", "2", "400000", "-0", "nan", "inf"); percentages with two
// decimals ("27.07"); strings unchanged. Never an exponent, never a
// thousands separator.
std::string valueText(const Value& v);

// Whether the value is a number of any kind (not a string).
inline bool isNumber(const Value& v) { return !std::holds_alternative<std::string>(v); }

// The value as a number: numbers of every kind as they are, a string when
// the whole of it is a decimal number, nullopt otherwise.
std::optional<double> numberOf(const Value& v);

// Position of the column with this name; nullopt when there is none.
std::optional<size_t> columnIndex(const Table& t, std::string_view name);

// The column holding the counts: the one named after t.count, else
// "messages", else "userids"; nullopt when none of them is there.
std::optional<size_t> countColumn(const Table& t);

// The value in the row at the column, or nullptr when the row is shorter.
inline const Value* cell(const std::vector<Value>& row, std::optional<size_t> column) {
  return column && *column < row.size() ? &row[*column] : nullptr;
}

}  // namespace palimber::report
