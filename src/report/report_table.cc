#include "report/report_table.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace palimber::report {

namespace {

// Room for the longest fixed text of a double: 309 digits before the point
// of the largest, 324 places after it for the smallest.
constexpr size_t kFixedRoom = 400;

// With `decimals` below 0 the shortest text that reads back the same value.
template <class Number>
std::string fixedText(Number number, int decimals = -1) {
  char buf[kFixedRoom];
  const std::to_chars_result r =
      decimals < 0 ? std::to_chars(buf, buf + sizeof buf, number, std::chars_format::fixed)
                   : std::to_chars(buf, buf + sizeof buf, number, std::chars_format::fixed, decimals);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

}  // namespace

std::string valueText(const Value& v) {
  if (const auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&v)) return fixedText(*d);
  // The float's own shortest text: widened to a double it would show
  // digits of the widening ("27.0700626373291" for 27.07f).
  if (const auto* f = std::get_if<float>(&v)) return fixedText(*f);
  if (const auto* p = std::get_if<Percent>(&v)) return fixedText(p->value, 2);
  return std::get<std::string>(v);
}

std::optional<double> numberOf(const Value& v) {
  if (const auto* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* f = std::get_if<float>(&v)) return *f;
  if (const auto* p = std::get_if<Percent>(&v)) return p->value;
  const std::string& s = std::get<std::string>(v);
  double out = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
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
