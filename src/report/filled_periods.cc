/*
 * Rebuilds the rows behind two kinds of chart. filledPeriods turns each period into a plain
 * number, indexes the table's rows by it, then counts through the span, copying the rows it has
 * and making zero rows for the gaps. recentYears drops rows from before a cutoff date. Both return
 * a new table and leave their argument untouched.
 */
#include "report/filled_periods.h"

#include <algorithm>
#include <map>
#include <optional>

#include "report/chart_model.h"

namespace palimber::report {
namespace {

std::optional<int64_t> digits(std::string_view text, size_t at, size_t n) {
  // Too short a text gives no value, so the loop never reads past its end.
  if (text.size() < at + n) return std::nullopt;
  int64_t v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    v = v * 10 + (text[i] - '0');
  }
  return v;
}

// "YYYY-MM..." as months since year 0.
std::optional<int64_t> monthOf(std::string_view text) {
  const auto year = digits(text, 0, 4), month = digits(text, 5, 2);
  // A month that was read proves at least seven characters, so text[4] is there; the test of month
  // has to stay in front of it.
  if (!year || !month || text[4] != '-' || *month < 1 || *month > 12) return std::nullopt;
  return *year * 12 + *month - 1;
}

std::optional<int64_t> yearOf(std::string_view text) {
  // Takes a bare year and a full date alike, since the bounds come as dates and the table's cells
  // as years.
  if (text.size() != 4 && (text.size() < 5 || text[4] != '-')) return std::nullopt;
  return digits(text, 0, 4);
}

std::string twoDigits(int64_t n) { return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10); }

}  // namespace

Table filledPeriods(const Table& t, std::string_view first, std::string_view last) {
  const bool months = t.report == "months";
  if (!months && t.report != "years") return t;
  Table out = t;
  out.rows.clear();
  const size_t at = columnIndex(t, months ? "month" : "year").value_or(0);
  const auto periodOf = [&](std::string_view text) { return months ? monthOf(text) : yearOf(text); };
  // Points into t.rows, which outlives the map. Where two rows name the same period, emplace keeps
  // the first.
  std::map<int64_t, const std::vector<Value>*> byPeriod;
  for (const std::vector<Value>& row : t.rows) {
    const Value* v = cell(row, at);
    if (!v) continue;
    const std::string text = valueText(*v);
    if (text.size() != (months ? 7u : 4u)) continue;
    if (const auto n = periodOf(text)) byPeriod.emplace(*n, &row);
  }
  std::optional<int64_t> from = periodOf(first), to = periodOf(last);
  if (!byPeriod.empty()) {
    from = std::min(from.value_or(byPeriod.begin()->first), byPeriod.begin()->first);
    to = std::max(to.value_or(byPeriod.rbegin()->first), byPeriod.rbegin()->first);
  }
  if (!from || !to) return out;
  const size_t width = std::max(t.columns.size(), at + 1);
  for (int64_t n = *from; n <= *to; ++n) {
    if (const auto it = byPeriod.find(n); it != byPeriod.end()) {
      out.rows.push_back(*it->second);
      continue;
    }
    // At least at + 1 wide, so that row[at] exists even in a table without columns.
    std::vector<Value> row(width, Value(int64_t{0}));
    if (months) {
      // Undoes monthOf: 2024-03 is 2024 * 12 + 2 = 24290, and 24290 / 12 gives 2024, remainder 2,
      // so month 03.
      row[at] = std::to_string(n / 12) + "-" + twoDigits(n % 12 + 1);
    } else {
      row[at] = n;
    }
    out.rows.push_back(std::move(row));
  }
  return out;
}

Table recentYears(const Table& t, int years) {
  const std::optional<size_t> at = columnIndex(t, "date");
  const Value* lastCell = at && !t.rows.empty() ? cell(t.rows.back(), at) : nullptr;
  int64_t last = 0;
  if (!lastCell || !dayNumberOf(valueText(*lastCell), last)) return t;
  // A last date in 2024 with years 3 gives 2022-01-01. Dates written this way sort as text in date
  // order, so the loop compares strings.
  const std::string from = std::to_string(std::stoi(dateText(last).substr(0, 4)) - (years - 1)) + "-01-01";
  Table out = t;
  out.rows.clear();
  for (const std::vector<Value>& row : t.rows) {
    const Value* v = cell(row, at);
    if (!v || valueText(*v) >= from) out.rows.push_back(row);
  }
  return out;
}

}  // namespace palimber::report
