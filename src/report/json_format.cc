/*
 * Builds the object by hand in one growing string, pairing each column name with the row's value
 * at the same index. Names and string values share one escaping path, which jsonText also offers
 * to callers; other values go out as bare number text.
 */
#include "report/json_format.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "report/utf8_text.h"

namespace palimber::report {
namespace {

// Strings through the library, numbers as valueText writes them: its own
// writer would show 400000.0 and 27.0700626373291 where the table means
// 400000 and 27.07.
void appendString(std::string& out, std::string_view text) {
  out += nlohmann::json(fieldText(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void appendValue(std::string& out, const Value& v) {
  // Strings must be taken first: every other kind of value has a number, so the optional below is
  // never empty. That double only tests for finiteness, so a large int64_t keeps all its digits.
  if (const auto* s = std::get_if<std::string>(&v)) {
    appendString(out, *s);
  } else if (const std::optional<double> n = numberOf(v); !std::isfinite(*n)) {
    out += "null";
  } else {
    out += valueText(v);
  }
}

}  // namespace

std::string jsonText(std::string_view text) {
  std::string out;
  appendString(out, text);
  return out;
}

std::string toJson(const Table& t) {
  std::string out = "{\"report\":";
  appendString(out, t.report);
  out += ",\"count\":";
  appendString(out, t.count);
  out += ",\"database\":";
  appendString(out, t.database);
  out += ",\"rows\":[";
  for (size_t r = 0; r < t.rows.size(); ++r) {
    const std::vector<Value>& row = t.rows[r];
    out += r == 0 ? "{" : ",{";
    for (size_t i = 0; i < t.columns.size(); ++i) {
      if (i > 0) out += ',';
      appendString(out, t.columns[i]);
      out += ':';
      if (i < row.size()) {
        appendValue(out, row[i]);
      } else {
        out += "null";
      }
    }
    out += '}';
  }
  out += "]}\n";
  return out;
}

}  // namespace palimber::report
