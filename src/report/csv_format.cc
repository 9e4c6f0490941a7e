#include "report/csv_format.h"

#include <algorithm>
#include <charconv>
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
  // Most cells need no cleaning: not copied to be cleaned.
  std::string cleaned;
  std::string_view text = raw;
  if (!isFieldText(raw)) text = cleaned = fieldText(raw);
  const bool quoted = holdsAnyOf(text, ",\"\r\n");
  if (quoted) out += '"';
  // The quote mark makes the cell text for the spreadsheet and shows it as
  // written; a script sees one character more.
  if (startsFormula(text)) out += '\'';
  for (size_t at = 0; at < text.size();) {
    const size_t quote = std::min(text.find('"', at), text.size());
    out.append(text, at, quote - at);
    if (quote == text.size()) break;
    out += "\"\"";
    at = quote + 1;
  }
  if (quoted) out += '"';
}

void appendValue(std::string& out, const Value& v) {
  if (const auto* s = std::get_if<std::string>(&v)) {
    appendText(out, *s);
  } else if (const auto* i = std::get_if<int64_t>(&v)) {
    char digits[24];
    out.append(digits, static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, *i).ptr - digits));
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

std::string csvHeader(const Table& t) {
  std::string out;
  for (size_t i = 0; i < t.columns.size(); ++i) {
    if (i > 0) out += ',';
    appendText(out, t.columns[i]);
  }
  out += "\r\n";
  return out;
}

std::string csvRows(const Table& t, size_t from, size_t to) {
  std::string out;
  for (size_t r = from; r < to && r < t.rows.size(); ++r) {
    const std::vector<Value>& row = t.rows[r];
    for (size_t i = 0; i < t.columns.size(); ++i) {
      if (i > 0) out += ',';
      if (i < row.size()) appendValue(out, row[i]);
    }
    out += "\r\n";
  }
  return out;
}

std::string toCsv(const Table& t) { return csvHeader(t) + csvRows(t, 0, t.rows.size()); }

}  // namespace palimber::report
