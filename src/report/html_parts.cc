#include "report/html_parts.h"

#include <cmath>

#include "report/chart_model.h"
#include "report/markup_text.h"
#include "report/svg_chart.h"

namespace palimber::report {
namespace {

// Screen first, and plain black on white in print; the charts scale with
// their figure, two to a row where the window is wide enough.
constexpr std::string_view kStyle = R"(
:root { color-scheme: light; }
* { box-sizing: border-box; }
body { margin: 0; background: #f3f4f6; color: #1b1b1b;
  font: 15px/1.5 system-ui, -apple-system, "Segoe UI", Roboto, "Helvetica Neue", Arial,
    sans-serif; }
main { max-width: 1140px; margin: 0 auto; padding: 32px 24px 40px; }
header.top { border-bottom: 3px solid #2f4a68; padding-bottom: 14px; margin-bottom: 8px; }
h1 { font-size: 28px; line-height: 1.2; margin: 0 0 6px; }
h2 { font-size: 19px; margin: 32px 0 12px; }
.made { margin: 0; color: #4d4d4d; }
nav.back { margin: 0 0 10px; font-size: 14px; }
a { color: #1f4e8c; }
a:visited { color: #5a3d8a; }
table { border-collapse: collapse; background: #fff; border: 1px solid #dde1e6; }
th, td { padding: 6px 14px; text-align: left; border-bottom: 1px solid #e6e9ed;
  vertical-align: top; }
/* A long name breaks where it must rather than widen the page past the window. */
h1, td, footer { overflow-wrap: anywhere; }
thead th { background: #e9edf2; font-weight: 600; border-bottom: 2px solid #2f4a68; }
th.num, td.num { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
table.totals th { font-weight: normal; color: #3d3d3d; }
table.totals td { font-weight: 600; }
table.data tbody tr:nth-child(even) { background: #f7f8fa; }
.charts { display: grid; grid-template-columns: repeat(auto-fit, minmax(440px, 1fr));
  grid-auto-flow: dense; gap: 20px; }
figure { margin: 0; background: #fff; border: 1px solid #dde1e6; border-radius: 6px;
  padding: 14px 16px 12px; break-inside: avoid; min-width: 0; }
figure.wide { grid-column: 1 / -1; }
figcaption { margin: 0 0 8px; }
figcaption strong { display: block; font-size: 16px; }
figcaption span { color: #4d4d4d; font-size: 14px; }
figure table { width: 100%; }
details > summary { cursor: pointer; margin-bottom: 10px; }
svg { display: block; width: 100%; height: auto; }
footer { margin-top: 40px; padding-top: 12px; border-top: 1px solid #dde1e6; color: #4d4d4d;
  font-size: 13px; }
@media (max-width: 520px) {
  main { padding: 24px 12px 32px; }
  .charts { grid-template-columns: 1fr; }
  th, td { padding: 6px 8px; }
}
@media print {
  body { background: #fff; font-size: 11pt; }
  main { max-width: none; padding: 0; }
  .charts { display: block; }
  figure { border-color: #888; margin-bottom: 12pt; }
  thead th { background: #fff; }
  nav.back { display: none; }
}
)";

bool isNumericColumn(const Table& t, size_t column) {
  bool any = false;
  for (const std::vector<Value>& row : t.rows) {
    if (column >= row.size()) continue;
    if (!isNumber(row[column])) return false;
    any = true;
  }
  return any;
}

std::string cellTag(std::string_view tag, bool numeric, const std::string& text,
                    const std::string* href = nullptr) {
  std::string content = markupText(text);
  if (href != nullptr) content = "<a href=\"" + markupText(*href) + "\">" + content + "</a>";
  return "<" + std::string(tag) + (numeric ? " class=\"num\">" : ">") + content + "</" +
         std::string(tag) + ">";
}

const std::string* linkOf(const AuthorLinks& links, const Value* userid) {
  if (userid == nullptr || links.empty()) return nullptr;
  const std::string text = valueText(*userid);
  for (const auto& [id, href] : links)
    if (id == text) return &href;
  return nullptr;
}

}  // namespace

std::string pageStart(std::string_view title) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n"
         // Nothing on the page may load or run: a saved report stays offline.
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
         "style-src 'unsafe-inline'\"/>\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>\n"
         "<meta name=\"generator\" content=\"PALIMBER\"/>\n"
         "<title>" +
         markupText(title) + "</title>\n<style>" + std::string(kStyle) +
         "</style>\n</head>\n<body>\n<main>\n";
}

std::string pageEnd(std::string_view footer) {
  return "<footer>" + markupText(footer) + "</footer>\n</main>\n</body>\n</html>\n";
}

std::string shownValue(const Value& v) {
  if (!isNumber(v) || std::holds_alternative<int64_t>(v)) return valueText(v);
  const double d = *numberOf(v);
  if (!std::isfinite(d)) return valueText(v);
  return valueText(Percent{d});  // two decimals
}

std::string columnLabel(std::string_view column) {
  static constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
      {"messages", "Messages"},
      {"userids", "Userids"},
      {"first_date", "First date"},
      {"last_date", "Last date"},
      {"period_days", "Period (days)"},
      {"days_with_messages", "Days with messages"},
      {"average_per_day", "Average per day"},
      {"userid", "Userid"},
      {"name", "Name"},
      {"week_ending", "Week ending"},
      {"share", "Share of all messages (%)"},
  };
  for (const auto& [name, label] : kLabels)
    if (column == name) return std::string(label);
  std::string out(column);
  for (char& c : out)
    if (c == '_') c = ' ';
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 32);
  return out;
}

std::string dataTable(const Table& t, bool ranked, const AuthorLinks& links) {
  std::vector<bool> numeric;
  for (size_t c = 0; c < t.columns.size(); ++c) numeric.push_back(isNumericColumn(t, c));
  const std::optional<size_t> userid = columnIndex(t, "userid");
  const std::optional<size_t> name = columnIndex(t, "name");
  const std::optional<size_t> linked = name ? name : userid;
  std::string out = "<table class=\"data\">\n<thead><tr>";
  if (ranked) out += "<th class=\"num\">#</th>";
  for (size_t c = 0; c < t.columns.size(); ++c)
    out += cellTag("th", numeric[c], columnLabel(t.columns[c]));
  out += "</tr></thead>\n<tbody>\n";
  for (size_t r = 0; r < t.rows.size(); ++r) {
    const std::vector<Value>& row = t.rows[r];
    const std::string* href = linkOf(links, cell(row, userid));
    out += "<tr>";
    if (ranked) out += cellTag("td", true, std::to_string(r + 1));
    for (size_t c = 0; c < t.columns.size(); ++c)
      out += cellTag("td", numeric[c], c < row.size() ? shownValue(row[c]) : "",
                     linked && c == *linked ? href : nullptr);
    out += "</tr>\n";
  }
  return out + "</tbody>\n</table>\n";
}

std::string totalsTable(const Table& t) {
  if (t.rows.empty()) return "<p>No totals.</p>\n";
  const std::vector<Value>& row = t.rows.front();
  std::string out = "<table class=\"totals\">\n<tbody>\n";
  for (size_t c = 0; c < t.columns.size(); ++c) {
    const bool numeric = c < row.size() && isNumber(row[c]);
    out += "<tr><th scope=\"row\">" + markupText(columnLabel(t.columns[c])) + "</th>" +
           cellTag("td", numeric, c < row.size() ? shownValue(row[c]) : "") + "</tr>\n";
  }
  return out + "</tbody>\n</table>\n";
}

std::string figure(const Table& t) {
  const ChartKind kind = chartKind(t.report);
  const bool wide = kind == ChartKind::kNone || kind == ChartKind::kPunchCard ||
                    kind == ChartKind::kUserids || t.report == "days" || t.report == "weeks";
  std::string out = std::string("<figure class=\"") + (wide ? "chart wide" : "chart") +
                    "\">\n<figcaption><strong>" + markupText(chartTitle(t)) + "</strong> <span>" +
                    markupText(chartDescription(t)) + "</span></figcaption>\n";
  out += kind == ChartKind::kNone ? dataTable(t, false) : toSvg(t, SvgOptions{.heading = false});
  return out + "</figure>\n";
}

}  // namespace palimber::report
