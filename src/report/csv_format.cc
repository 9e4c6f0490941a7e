#include "report/csv_format.h"

#include <string_view>

namespace palimber::report {
namespace {

// A few lines of our own: the library writers at hand quote every field.
void appendField(std::string& out, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

std::string toCsv(const Table& t) {
  std::string out;
  for (size_t i = 0; i < t.columns.size(); ++i) {
    if (i > 0) out += ',';
    appendField(out, t.columns[i]);
  }
  out += "\r\n";
  for (const std::vector<Value>& row : t.rows) {
    for (size_t i = 0; i < t.columns.size(); ++i) {
      if (i > 0) out += ',';
      if (i < row.size()) appendField(out, valueText(row[i]));
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace palimber::report
