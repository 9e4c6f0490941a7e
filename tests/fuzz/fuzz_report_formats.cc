// Every report format on any table, and the cleaning of names and authors
// on any bytes. No output holds a control character (C0 but a tab, DEL,
// C1) other than the line ends the format writes itself, nor a byte outside
// well-formed UTF-8; a CSV cell of a text that a spreadsheet would evaluate
// starts with a quote mark, and a number cell is a number in fixed
// notation; the JSON parses, and its strings decode to no control character
// but a tab. A cleaned name or author is one printable line that cleaning
// changes no further, and an author's key does not depend on ASCII case.
//
// Input: a byte naming the report (and, in its top bit, the count), one
// the number of columns, one the terminal width; the database's name; per
// column a byte (below 0x80 one of the reports' column names, else a text
// that follows); then values until the bytes end, each a kind byte and its
// bytes. A text is a length byte and as many bytes.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "archive/charset_converter.h"
#include "archive/mail_address.h"
#include "report/csv_format.h"
#include "report/html_page.h"
#include "report/json_format.h"
#include "report/svg_chart.h"
#include "report/term_chart.h"

using namespace palimber::report;

namespace {

const char* const kReports[] = {"totals", "userids", "history", "hours", "days", "weeks",
                                "months", "years", "weekdays", "hours-by-weekday",
                                "date-range", "hour-range", "authors", "authors-over-time",
                                "cohorts", "calendar"};
const char* const kColumns[] = {"userid", "name", "messages", "userids", "hour", "weekday",
                                "average", "percent", "date", "week_ending", "month", "year",
                                "first_date", "last_date", "period_days", "days_with_messages",
                                "average_per_day", "active", "new", "returning", "staying",
                                "leavers", "provisional"};

struct Bytes {
  const uint8_t* p;
  size_t n;

  uint8_t byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  template <class T>
  T raw() {
    T v{};
    const size_t k = std::min(sizeof v, n);
    std::memcpy(&v, p, k);
    p += k;
    n -= k;
    return v;
  }
  std::string text() {
    const size_t len = std::min<size_t>(byte(), n);
    std::string s(reinterpret_cast<const char*>(p), len);
    p += len;
    n -= len;
    return s;
  }
};

Value valueOf(Bytes& in) {
  switch (in.byte() % 6) {
    case 0: return in.raw<int64_t>();
    case 1: return int64_t{in.raw<int8_t>()};  // counts a chart can draw
    case 2: return in.raw<double>();
    case 3: return in.raw<float>();
    case 4: return Percent{in.raw<double>()};
    default: return in.text();
  }
}

bool isC1At(std::string_view s, size_t i) {
  return static_cast<uint8_t>(s[i]) == 0xC2 && i + 1 < s.size() &&
         static_cast<uint8_t>(s[i + 1]) <= 0x9F;
}

// Well-formed UTF-8 without control characters but tabs and the line ends
// of the format: "\n", or in CSV "\r\n" only.
void checkPrintable(std::string_view out, bool crlf) {
  if (!palimber::archive::isValidUtf8(out)) std::abort();
  for (size_t i = 0; i < out.size(); ++i) {
    const auto u = static_cast<uint8_t>(out[i]);
    if (u == '\t') continue;
    if (u == '\n') {
      if (crlf && (i == 0 || out[i - 1] != '\r')) std::abort();
      continue;
    }
    if (u == '\r') {
      if (!crlf || i + 1 >= out.size() || out[i + 1] != '\n') std::abort();
      continue;
    }
    if (u < 0x20 || u == 0x7F || isC1At(out, i)) std::abort();
  }
}

// RFC 4180 as a spreadsheet reads it; aborts on anything else.
std::vector<std::vector<std::string>> parseCsv(std::string_view s) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string cell;
  bool quoted = false;  // the cell began with a quote
  bool open = false;    // inside its quotes
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (open) {
      if (c == '"' && i + 1 < s.size() && s[i + 1] == '"') {
        cell += '"';
        i += 2;
      } else if (c == '"') {
        open = false;
        ++i;
        if (i < s.size() && s[i] != ',' && s[i] != '\r') std::abort();
      } else {
        cell += c;
        ++i;
      }
      continue;
    }
    if (c == '"') {
      if (quoted || !cell.empty()) std::abort();
      quoted = open = true;
      ++i;
    } else if (c == ',' || c == '\r') {
      row.push_back(std::move(cell));
      cell.clear();
      quoted = false;
      if (c == '\r') {
        if (i + 1 >= s.size() || s[i + 1] != '\n') std::abort();
        rows.push_back(std::move(row));
        row.clear();
        ++i;
      }
      ++i;
    } else {
      cell += c;
      ++i;
    }
  }
  if (open || quoted || !cell.empty() || !row.empty()) std::abort();  // every line ended
  return rows;
}

bool startsFormula(std::string_view cell) {
  return !cell.empty() && std::string_view("=+-@\t\r").find(cell.front()) != std::string_view::npos;
}

bool isNumberText(std::string_view cell) {
  if (cell == "nan" || cell == "-nan" || cell == "inf" || cell == "-inf") return true;
  if (cell.find_first_of("eE") != std::string_view::npos) return false;
  double d = 0;
  const auto [end, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), d);
  return ec == std::errc() && end == cell.data() + cell.size();
}

void checkCsv(const Table& t) {
  const std::string csv = toCsv(t);
  checkPrintable(csv, true);
  const auto rows = parseCsv(csv);
  if (rows.size() != t.rows.size() + 1) std::abort();
  for (size_t r = 0; r < rows.size(); ++r) {
    if (rows[r].size() != t.columns.size()) std::abort();
    for (size_t c = 0; c < rows[r].size(); ++c) {
      const std::string& cell = rows[r][c];
      const Value* v = r == 0 || c >= t.rows[r - 1].size() ? nullptr : &t.rows[r - 1][c];
      if (v != nullptr && isNumber(*v)) {
        if (!isNumberText(cell)) std::abort();
      } else if (startsFormula(cell)) {
        std::abort();
      }
    }
  }
}

void checkDecoded(const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const auto u = static_cast<uint8_t>(s[i]);
    if ((u < 0x20 && u != '\t') || u == 0x7F || isC1At(s, i)) std::abort();
  }
}

void checkJson(const Table& t) {
  const std::string json = toJson(t);
  if (json.empty() || json.back() != '\n') std::abort();
  checkPrintable(json, false);
  const auto j = nlohmann::ordered_json::parse(json, nullptr, false);
  if (j.is_discarded() || !j.is_object() || j.at("rows").size() != t.rows.size()) std::abort();
  for (const auto& [key, value] : j.items())
    if (value.is_string()) checkDecoded(value.get<std::string>());
  for (size_t r = 0; r < t.rows.size(); ++r) {
    for (const auto& [key, value] : j.at("rows").at(r).items()) {
      checkDecoded(key);
      if (value.is_string()) checkDecoded(value.get<std::string>());
    }
  }
}

void checkCleaned(std::string_view raw) {
  using palimber::archive::cleanAuthor;
  using palimber::archive::cleanDisplayName;
  const std::string name = cleanDisplayName(raw);
  const std::string author = cleanAuthor(raw);
  for (const std::string& s : {name, author}) {
    if (!palimber::archive::isValidUtf8(s)) std::abort();
    for (size_t i = 0; i < s.size(); ++i)
      if (static_cast<uint8_t>(s[i]) < 0x20 || s[i] == 0x7F || isC1At(s, i)) std::abort();
    if (!s.empty() && (s.front() == ' ' || s.back() == ' ')) std::abort();
    if (s.find("  ") != std::string::npos) std::abort();
  }
  if (cleanDisplayName(name) != name || cleanAuthor(author) != author) std::abort();
  std::string upper(raw);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (cleanAuthor(upper) != author) std::abort();
  for (char c : author)
    if (c >= 'A' && c <= 'Z') std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in{data, size};
  Table t;
  const uint8_t head = in.byte();
  t.report = kReports[(head & 0x7F) % std::size(kReports)];
  t.count = head & 0x80 ? "userids" : "messages";
  const size_t columns = 1 + in.byte() % 6;
  const int width = 40 + in.byte() % 100;
  t.database = in.text();
  for (size_t c = 0; c < columns; ++c) {
    const uint8_t pick = in.byte();
    t.columns.push_back(pick < 0x80 ? kColumns[pick % std::size(kColumns)] : in.text());
  }
  // Rows of any length, the last cut short where the bytes end.
  while (in.n > 0 && t.rows.size() < 64) {
    std::vector<Value> row;
    const size_t length = in.byte() % (columns + 2);
    for (size_t k = 0; k < length && in.n > 0; ++k) row.push_back(valueOf(in));
    t.rows.push_back(std::move(row));
  }

  checkCsv(t);
  checkJson(t);
  checkPrintable(toSvg(t), false);
  checkPrintable(toTerm(t, width), false);
  HtmlReport page;
  page.database = t.database;
  page.generated = "2003-07-01 10:52";
  page.totals = t;
  page.charts = {t};
  page.topUserids = t;
  checkPrintable(toHtml(page), false);

  checkCleaned(t.database);
  for (const std::string& c : t.columns) checkCleaned(c);
  for (const auto& row : t.rows)
    for (const Value& v : row)
      if (const auto* s = std::get_if<std::string>(&v)) checkCleaned(*s);
  return 0;
}
