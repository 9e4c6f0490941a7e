/*
 * Reads cells and finds columns for the output formats; a missing column or a text that is no
 * number comes back as nullopt rather than as an error.
 */
#include "report/report_table.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace palimber::report {

std::string valueText(const Value& v) {
  if (const auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&v)) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, *d);
    return ec == std::errc() ? std::string(buf, end) : std::string();
  }
  return std::get<std::string>(v);
}

std::optional<double> numberOf(const Value& v) {
  if (const auto* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&v)) return *d;
  const std::string& s = std::get<std::string>(v);
  double out = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // Parsing stops at the first character that does not fit, so the end is compared too: "12" gives
  // 12, while "12 h" and "+5" give nullopt.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return out;
}

std::optional<size_t> columnIndex(const Table& t, std::string_view name) {
  for (size_t i = 0; i < t.columns.size(); ++i)
    if (t.columns[i] == name) return i;
  return std::nullopt;
}

std::optional<size_t> countColumn(const Table& t) {
  // An empty t.count is passed over, so it cannot match a column without a name.
  for (std::string_view name :
       {std::string_view(t.count), std::string_view("messages"), std::string_view("userids")})
    if (!name.empty())
      if (auto i = columnIndex(t, name)) return i;
  return std::nullopt;
}

}  // namespace palimber::report
