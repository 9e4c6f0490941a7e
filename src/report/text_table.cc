/*
 * Formats a table in passes: the first makes every cell a printable text and notes which columns
 * hold only numbers, the second finds each column's width, the last pads and joins. The heading is
 * row 0 of the cells, so it widens its column like any other row.
 */
#include "report/text_table.h"

#include <algorithm>
#include <vector>

#include "report/utf8_text.h"

namespace palimber::report {
namespace {

// A long name must not push every other column off the line.
constexpr int kWidestText = 40;

}  // namespace

std::string toText(const Table& t) {
  const size_t n = t.columns.size();
  std::vector<std::vector<std::string>> cells;
  std::vector<bool> numeric(n, true);
  std::vector<int> width(n, 0);
  cells.reserve(t.rows.size() + 1);
  cells.emplace_back();
  for (size_t c = 0; c < n; ++c) cells[0].push_back(printableText(t.columns[c]));
  for (const std::vector<Value>& row : t.rows) {
    std::vector<std::string> line;
    for (size_t c = 0; c < n; ++c) {
      // A short row is filled with empty cells, which leave the column numeric; cells beyond the
      // columns are ignored.
      if (c >= row.size()) {
        line.emplace_back();
        continue;
      }
      // One text among the numbers turns the whole column, heading included, to the left.
      if (!isNumber(row[c])) numeric[c] = false;
      line.push_back(isNumber(row[c]) ? valueText(row[c]) : fitToWidth(printableText(valueText(row[c])), kWidestText));
    }
    cells.push_back(std::move(line));
  }
  for (const auto& line : cells)
    for (size_t c = 0; c < n; ++c) width[c] = std::max(width[c], displayWidth(line[c]));
  std::string out;
  for (const auto& line : cells) {
    std::string text;
    for (size_t c = 0; c < n; ++c) {
      const std::string pad(static_cast<size_t>(width[c] - displayWidth(line[c])), ' ');
      if (c > 0) text += "  ";
      text += numeric[c] ? pad + line[c] : line[c] + (c + 1 < n ? pad : std::string());
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out += text;
    out += '\n';
  }
  return out;
}

}  // namespace palimber::report
