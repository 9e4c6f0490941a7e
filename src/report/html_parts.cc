/*
 * Builds the HTML pieces that a page is joined from: its frame, the tables, and the figures around
 * SVG charts. Table values pass through shownValue for their wording and then through markupText
 * for escaping, mostly inside cellTag or numberCell. The date span read from the totals by spanOf
 * sets what the calendar covers. The functions keep no state and return strings, so the caller
 * alone decides the order, except that pageStart must come first and pageEnd last.
 */
#include "report/html_parts.h"

#include <algorithm>
#include <cmath>

#include "report/chart_model.h"
#include "report/digit_groups.h"
#include "report/filled_periods.h"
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
.about { margin: 4px 0 0; color: #3d3d3d; }
/* A wide table scrolls in its own box rather than widen the page. */
.scroll { overflow-x: auto; }
table.cohorts { width: auto; min-width: 100%; }
table.cohorts th, table.cohorts td { padding: 4px 8px; }
table.cohorts thead th.span { text-align: center; border-bottom: 1px solid #c9d0d8; }
table.cohorts tbody th { font-weight: 600; }
table.cohorts td.s1 { background: #eef3f9; }
table.cohorts td.s2 { background: #d7dfe9; }
table.cohorts td.s3 { background: #c0cbd8; }
table.cohorts td.s4 { background: #a9b7c8; }
table.cohorts td.s5 { background: #92a3b8; }
table.cohorts td.s6 { background: #7b8fa7; }
table.cohorts td.s7 { background: #5c7390; color: #fff; }
table.cohorts td.s8 { background: #465f80; color: #fff; }
table.cohorts td.s9 { background: #324e73; color: #fff; }
table.cohorts td.s10 { background: #1f3f66; color: #fff; }
/* The shades are the figure: printed as they are. */
table.cohorts td { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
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

// Decides the alignment of a whole column: a single text cell makes it a text column. Rows too
// short to reach the column have no say, and a column without any cell counts as text.
bool isNumericColumn(const Table& t, size_t column) {
  bool any = false;
  for (const std::vector<Value>& row : t.rows) {
    if (column >= row.size()) continue;
    if (!isNumber(row[column])) return false;
    any = true;
  }
  return any;
}

// Escapes both the text and the link target, so callers pass them raw; escaping beforehand would
// show the entities to the reader. The tag name goes in as it is and must be a literal.
std::string cellTag(std::string_view tag, bool numeric, const std::string& text,
                    const std::string* href = nullptr) {
  std::string content = markupText(text);
  if (href != nullptr) content = "<a href=\"" + markupText(*href) + "\">" + content + "</a>";
  return "<" + std::string(tag) + (numeric ? " class=\"num\">" : ">") + content + "</" +
         std::string(tag) + ">";
}

// Columns whose whole numbers name a year or an hour rather than count.
bool isLabelColumn(std::string_view column) {
  // Callers use this to switch off grouping: 2024 under year stays 2024, while under messages it
  // becomes 2,024.
  return column == "year" || column == "hour" || column == "from" || column == "to";
}

// Used for cohort cells, which need a shade class and a tooltip besides the number. The extra
// class is written unescaped, so it must be a plain class name; an empty title leaves the
// attribute out.
std::string numberCell(const Value& v, std::string_view extra = {}, const std::string& title = {}) {
  std::string out = "<td class=\"num";
  if (!extra.empty()) out += " " + std::string(extra);
  out += "\"";
  if (!title.empty()) out += " title=\"" + markupText(title) + "\"";
  return out + ">" + markupText(shownValue(v)) + "</td>";
}

// Takes a fraction, not a percentage: 0.25 is handed on as 25.
std::string percentText(double share) { return valueText(Percent{share * 100.0}) + "%"; }

// Compares ids as text, so a userid stored as a number still finds its page. The first match wins,
// and the pointer returned leads into links, so it holds only as long as links does. Each call
// walks the list, which dataTable does once per row.
const std::string* linkOf(const AuthorLinks& links, const Value* userid) {
  if (userid == nullptr || links.empty()) return nullptr;
  const std::string text = valueText(*userid);
  for (const auto& [id, href] : links)
    if (id == text) return &href;
  return nullptr;
}

}  // namespace

std::string pageTitle(const std::string& title, const std::string& database) {
  return title.empty() ? "Statistics of " + database : title;
}

std::string pageStart(std::string_view title) {
  // Leaves html, body and main open for pageEnd. The empty elements are closed with a slash to
  // keep the page readable as XML. The style sheet goes in unescaped, which works only while it
  // holds no < or &, and it applies under the strict policy only because of the style-src entry.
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

std::string shownValue(const Value& v, bool grouped) {
  // Text is never grouped or rounded; only numbers go on from here.
  if (!isNumber(v)) return valueText(v);
  std::string text;
  if (std::holds_alternative<int64_t>(v)) {
    text = valueText(v);
  } else {
    const double d = *numberOf(v);
    // Percent serves here just for its fixed decimals, no percent sign is added. NaN and
    // infinities keep the wording valueText gives them, and groupedDigits passes those through
    // unchanged.
    text = std::isfinite(d) ? valueText(Percent{d}) : valueText(v);  // two decimals
  }
  return grouped ? groupedDigits(text) : text;
}

std::string statements(const Table& totals, HourClock clock) {
  const std::vector<Value>* row = totals.rows.empty() ? nullptr : &totals.rows.front();
  // Gives null for a missing row as well as for a missing column, so the test below covers an
  // empty totals table too.
  const auto at = [&](std::string_view column) { return row ? cell(*row, columnIndex(totals, column)) : nullptr; };
  const Value* messages = at("messages");
  const Value* first = at("first_date");
  const Value* last = at("last_date");
  std::string out = "<p class=\"about span\">";
  // A count that is missing, not a number, zero or negative all ends in the same sentence, and so
  // does a missing date.
  if (!messages || !first || !last || numberOf(*messages).value_or(0) <= 0) {
    out += "No messages.";
  } else {
    const std::string from = valueText(*first), to = valueText(*last);
    out += "Messages from <time>" + markupText(from) + "</time> to <time>" + markupText(to) + "</time>";
    int64_t a = 0, b = 0;
    // The number of days is an addition: when a date does not read, or the two are in reverse
    // order, the sentence just ends after the dates.
    if (dayNumberOf(from, a) && dayNumberOf(to, b) && b >= a) {
      // Both ends count, so a first and last date on the same day make 1 day, and 1 to 31 March
      // make 31.
      const int64_t days = b - a + 1;
      out += ": " + markupText(shownValue(days)) + (days == 1 ? " day" : " days");
    }
    out += ".";
  }
  out += "</p>\n<p class=\"about clock\">";
  switch (clock) {
    case HourClock::kAsRecorded: out += "Dates and hours are as the forum recorded them."; break;
    case HourClock::kPostersOwn:
      out += "Dates and hours are on the posters\u2019 own clocks, as each message gave its time.";
      break;
    case HourClock::kUtc: out += "Dates and hours are in UTC."; break;
  }
  return out + "</p>\n";
}

// Names in the list get their fixed wording. Any other is made readable by rule: first_year
// becomes First year, with only the first letter raised.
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
  // Lower and upper case letters lie 32 apart in ASCII; the range test keeps digits and bytes of
  // UTF-8 sequences as they are.
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 32);
  return out;
}

std::string dataTable(const Table& t, bool ranked, const AuthorLinks& links) {
  std::vector<bool> numeric;
  // Settled for all columns before the first row is written, because the heading cells need the
  // same alignment as the cells below them.
  for (size_t c = 0; c < t.columns.size(); ++c) numeric.push_back(isNumericColumn(t, c));
  const std::optional<size_t> userid = columnIndex(t, "userid");
  const std::optional<size_t> name = columnIndex(t, "name");
  // The link sits on the name where there is such a column and on the userid otherwise, but the
  // page is always looked up by userid, as names need not be unique.
  const std::optional<size_t> linked = name ? name : userid;
  std::string out = "<table class=\"data\">\n<thead><tr>";
  if (ranked) out += "<th class=\"num\">#</th>";
  for (size_t c = 0; c < t.columns.size(); ++c)
    out += cellTag("th", numeric[c], columnLabel(t.columns[c]));
  out += "</tr></thead>\n<tbody>\n";
  for (size_t r = 0; r < t.rows.size(); ++r) {
    const std::vector<Value>& row = t.rows[r];
    // Null without a userid column, in a row too short for it, or for an author without a page;
    // the cell is then written without a link.
    const std::string* href = linkOf(links, cell(row, userid));
    out += "<tr>";
    // The rank is the place of the row, so equal counts still get different ranks.
    if (ranked) out += cellTag("td", true, shownValue(static_cast<int64_t>(r + 1)));
    // Runs over the columns, not the values: a short row is filled up with empty cells and surplus
    // values are dropped, so every row matches the heading.
    for (size_t c = 0; c < t.columns.size(); ++c)
      out += cellTag("td", numeric[c], c < row.size() ? shownValue(row[c], !isLabelColumn(t.columns[c])) : "",
                     linked && c == *linked ? href : nullptr);
    out += "</tr>\n";
  }
  return out + "</tbody>\n</table>\n";
}

// Lays the first row on its side, one line per column with the label in front. Later rows are
// ignored.
std::string totalsTable(const Table& t) {
  if (t.rows.empty()) return "<p>No totals.</p>\n";
  const std::vector<Value>& row = t.rows.front();
  std::string out = "<table class=\"totals\">\n<tbody>\n";
  for (size_t c = 0; c < t.columns.size(); ++c) {
    // Alignment goes by the single cell here, since there is no column of values to agree with.
    const bool numeric = c < row.size() && isNumber(row[c]);
    out += "<tr><th scope=\"row\">" + markupText(columnLabel(t.columns[c])) + "</th>" +
           cellTag("td", numeric, c < row.size() ? shownValue(row[c], !isLabelColumn(t.columns[c])) : "") +
           "</tr>\n";
  }
  return out + "</tbody>\n</table>\n";
}

std::string figure(const Table& t) {
  const ChartKind kind = chartKind(t.report);
  // These take the full width of the grid: tables, the 24-hour punch card, the userid panels, and
  // the day and week timelines with their many points. The other charts share a line where there
  // is room.
  const bool wide = kind == ChartKind::kNone || kind == ChartKind::kPunchCard ||
                    kind == ChartKind::kUserids || t.report == "days" || t.report == "weeks";
  std::string out = std::string("<figure class=\"") + (wide ? "chart wide" : "chart") +
                    "\">\n<figcaption><strong>" + markupText(chartTitle(t)) + "</strong> <span>" +
                    markupText(chartDescription(t)) + "</span></figcaption>\n";
  // The caption already carries the title, so the drawing leaves out its own heading. A report
  // without a chart shows its rows in full.
  out += kind == ChartKind::kNone ? dataTable(t, false) : toSvg(t, SvgOptions{.heading = false});
  return out + "</figure>\n";
}

std::optional<DateSpan> spanOf(const Table& totals) {
  const std::vector<Value>* row = totals.rows.empty() ? nullptr : &totals.rows.front();
  const Value* first = row ? cell(*row, columnIndex(totals, "first_date")) : nullptr;
  const Value* last = row ? cell(*row, columnIndex(totals, "last_date")) : nullptr;
  DateSpan span;
  // The order matters: the null tests guard the dereferences, and span is compared only after both
  // dates were read into it. One day alone is a valid span; reversed dates give none.
  if (!first || !last || !dayNumberOf(valueText(*first), span.first) || !dayNumberOf(valueText(*last), span.last) ||
      span.last < span.first)
    return std::nullopt;
  return span;
}

// Takes its title and description from the caller, unlike figure, which derives them from the
// table. What follows the caption depends on the table: a sentence when it has no rows, a drawing
// when its report has a chart, and otherwise the rows folded away behind a summary.
std::string wideFigure(const Table& t, std::string_view title, std::string_view description,
                       const SvgOptions& options) {
  std::string out = "<figure class=\"chart wide\">\n<figcaption><strong>" + markupText(title) +
                    "</strong> <span>" + markupText(description) + "</span></figcaption>\n";
  if (t.rows.empty()) {
    out += "<p>No messages.</p>\n";
  } else if (hasChart(t.report)) {
    // Copied to force the heading off, while the span and the years set by the caller still reach
    // the drawing.
    SvgOptions drawn = options;
    drawn.heading = false;
    out += toSvg(t, drawn);
  } else {
    out += "<details>\n<summary>The " + markupText(shownValue(static_cast<int64_t>(t.rows.size()))) +
           (t.rows.size() == 1 ? " row" : " rows") + " as a table</summary>\n" + dataTable(t, false) +
           "</details>\n";
  }
  return out + "</figure>\n";
}

std::string calendarFigure(const Table& calendar, const Table& totals) {
  // Cuts by the last date in the calendar's own rows, whereas the span below comes from the
  // totals.
  const Table recent = recentYears(calendar, kCalendarYears);
  std::optional<DateSpan> span = spanOf(totals);
  const std::optional<size_t> date = columnIndex(recent, "date");
  const Value* firstRow = recent.rows.empty() ? nullptr : cell(recent.rows.front(), date);
  const Value* lastRow = recent.rows.empty() ? nullptr : cell(recent.rows.back(), date);
  DateSpan rows;
  // Without usable dates in the totals the rows themselves give the span. They must be ascending,
  // as just the first and last are read, and since they are already cut to the recent years, this
  // span is not shortened again.
  if (!span && firstRow && lastRow && dayNumberOf(valueText(*firstRow), rows.first) &&
      dayNumberOf(valueText(*lastRow), rows.last))
    span = rows;
  // With no span at all the years stay at their defaults and the caption names no dates.
  if (!span) return wideFigure(recent, "Calendar of messages", "Each day by its messages.");
  const auto yearOf = [](int64_t day) { return std::stoi(dateText(day).substr(0, 4)); };
  SvgOptions options;
  options.lastYear = yearOf(span->last);
  // With kCalendarYears at 3, data from 2015 to 2024 is drawn from 2022, and data from 2023 to
  // 2024 from 2023, so no blank years come before the first message.
  options.firstYear = std::max(yearOf(span->first), options.lastYear - (kCalendarYears - 1));
  const bool cut = options.firstYear > yearOf(span->first);
  // Moves the start of the span to 1 January of the first year drawn, so that the caption and the
  // drawing tell of the same days. The caption spells out the number of years, so that wording has
  // to change together with kCalendarYears.
  if (cut) dayNumberOf(std::to_string(options.firstYear) + "-01-01", span->first);
  options.span = span;
  return wideFigure(recent, "Calendar of messages",
                    "Each day from " + dateText(span->first) + " to " + dateText(span->last) +
                        (cut ? " (the last three years)" : "") + " by its messages.",
                    options);
}

// Picks the class s1 to s10 of the style sheet; 0 means no shade. A part of the cohort is rounded
// up to ninths: of 100 authors, 1 gives 0.09 and so step 1, 50 gives 4.5 and so 5, and 99 gives
// 8.91 and so 9. Step 10 is left for all 100.
int shadeStep(int64_t active, int64_t cohort) {
  if (active <= 0 || cohort <= 0) return 0;
  if (active >= cohort) return 10;
  // Any author still there shows; only the whole cohort is the darkest.
  return std::clamp(static_cast<int>(std::ceil(9.0 * static_cast<double>(active) / static_cast<double>(cohort))),
                    1, 9);
}

// Expects the first period in column 0, the size of the cohort in column 1, and from column 2 on
// the authors active at each later offset.
std::string cohortTable(const Table& t) {
  if (t.rows.empty() || t.columns.size() < 2) return "<p>No authors.</p>\n";
  // The test above keeps this unsigned subtraction from wrapping around.
  const size_t offsets = t.columns.size() - 2;
  std::string out = "<div class=\"scroll\">\n<table class=\"data cohorts\">\n<thead>\n<tr>";
  // Kept in the singular, as the headings use it both alone and with an s added.
  const std::string unit = t.columns[0] == "year" || t.columns[0] == "month" ? t.columns[0] : "period";
  out += "<th scope=\"col\" rowspan=\"2\">First " + markupText(unit) +
         "</th><th scope=\"col\" class=\"num\" rowspan=\"2\">Authors</th>";
  // The first two headings span both header rows, so the second row holds only the offsets. With
  // no offsets this heading is dropped, as a colspan of 0 is not valid.
  if (offsets > 0)
    out += "<th scope=\"colgroup\" class=\"span\" colspan=\"" + std::to_string(offsets) +
           "\">Still active, " + markupText(unit) + "s after the first</th>";
  out += "</tr>\n<tr>";
  for (size_t k = 0; k < offsets; ++k) out += "<th scope=\"col\" class=\"num\">" + markupText(t.columns[k + 2]) + "</th>";
  out += "</tr>\n</thead>\n<tbody>\n";
  for (const std::vector<Value>& row : t.rows) {
    const std::string label = row.empty() ? std::string() : valueText(row[0]);
    const Value size = row.size() > 1 ? row[1] : Value(int64_t{0});
    const int64_t cohort = static_cast<int64_t>(numberOf(size).value_or(0));
    out += "<tr><th scope=\"row\">" + markupText(label) + "</th>" + numberCell(size);
    for (size_t k = 0; k < offsets; ++k) {
      // A row that ends early is different from a zero: the missing cell stays blank, while a 0 is
      // written out without a shade.
      if (k + 2 >= row.size()) {
        out += "<td></td>";  // later than the data reaches
        continue;
      }
      const Value& v = row[k + 2];
      const int64_t active = static_cast<int64_t>(numberOf(v).value_or(0));
      const int step = shadeStep(active, cohort);
      // An empty cohort has no share, which avoids dividing by zero, and the empty text then keeps
      // the tooltip away.
      const std::string share = cohort > 0 ? percentText(static_cast<double>(active) / static_cast<double>(cohort)) : "";
      // For 25 active out of 100, the step is 2.25 rounded up, so the class is s3, and the tooltip
      // gives the share, the size of the cohort and its first period.
      out += numberCell(v, step > 0 ? "s" + std::to_string(step) : std::string(),
                        share.empty() ? std::string() : share + " of the " + shownValue(size) + " who began in " + label);
    }
    out += "</tr>\n";
  }
  return out + "</tbody>\n</table>\n</div>\n";
}

}  // namespace palimber::report
