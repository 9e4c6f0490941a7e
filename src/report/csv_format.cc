#include "report/csv_format.h"

#include <string_view>

#include "core/text.h"
#include "report/utf8_text.h"

namespace palimber::report {
namespace {

// What a spreadsheet takes for the start of a formula (or, for a tab and
// a carriage return, what it drops before looking for one).
bool startsFormula(std::string_view text) {
  return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

// A few lines of our own: the library writers at hand quote every field.
void appendText(std::string& out, std::string_view raw) {
  const std::string text = fieldText(raw);
  const bool quoted = holdsAnyOf(text, ",\"\r\n");
  if (quoted) out += '"';
  // The quote mark makes the cell text for the spreadsheet and shows it as
  // written; a script sees one character more.
  if (startsFormula(text)) out += '\'';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  if (quoted) out += '"';
}

void appendValue(std::string& out, const Value& v) {
  if (const auto* s = std::get_if<std::string>(&v)) {
    appendText(out, *s);
  } else {
    // A number, whatever its sign, stays a number.
    out += valueText(v);
  }
}

}  // namespace

std::string csvText(std::string_view text) {
  std::string out;
  appendText(out, text);
  return out;
}

std::string toCsv(const Table& t) {
  std::string out;
  for (size_t i = 0; i < t.columns.size(); ++i) {
    if (i > 0) out += ',';
    appendText(out, t.columns[i]);
  }
  out += "\r\n";
  for (const std::vector<Value>& row : t.rows) {
    for (size_t i = 0; i < t.columns.size(); ++i) {
      if (i > 0) out += ',';
      if (i < row.size()) appendValue(out, row[i]);
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace palimber::report
