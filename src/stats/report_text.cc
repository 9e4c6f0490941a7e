#include "stats/report_text.h"

#include <algorithm>

#include "console/print.h"
#include "core/number_text.h"
#include "core/ordered_runs.h"
#include "core/userid.h"
#include "stats/count_order.h"

namespace palimber {
namespace {

using report::Table;
using report::Value;

int64_t integer(const Value& v) { return std::get<int64_t>(v); }
double real(const Value& v) { return *report::numberOf(v); }
const std::string& text(const Value& v) { return std::get<std::string>(v); }

// The dialogue's date text of a table's "yyyy-mm-dd": the year has four
// digits, the day never a minus sign, and the month is what stands
// between (a damaged date's "0-8" included).
std::string dialogueDate(const std::string& iso) {
  // Year, month and day, each field below 10 written as "0" and its number
  // ("08", "0-8"): the month ends after two characters, or for a negative
  // one at the next "-".
  if (iso.size() < 8 || iso[4] != '-') return iso;
  // "1980-08-15" has a digit at index 6, so the month ends at 7 and the result is "1980/08/15".
  // "1980-0-8-15" has "-" there, the search from 7 finds the next one at 8, and the result is
  // "1980/0-8/15".
  const size_t end = iso[6] == '-' ? iso.find('-', 7) : 7;
  // A text without a "-" after the month is passed on unchanged rather than cut in the wrong
  // place.
  if (end == std::string::npos || end >= iso.size() || iso[end] != '-') return iso;
  return iso.substr(0, 4) + "/" + iso.substr(5, end - 5) + "/" + iso.substr(end + 1);
}

void headings(ReportContext& ctx, std::string_view tail, std::string_view heads) {
  Channel& out = ctx.out();
  print(out, {ctx.capitalNoun(), tail, ctx.state.lineBreak});
  print(out, {heads, ctx.state.lineBreak});
}

// The userids report over the `n` userids of a list in its order: `left(i,
// room)` the text of the i-th (room for kUseridChars), `count(i)` its
// messages.
template <class Text, class Count>
void useridLines(ReportContext& ctx, size_t n, Text left, Count count) {
  Channel& out = ctx.out();
  print(out, {"Messages per userid", ctx.state.lineBreak});
  print(out, {"  Sorted by userid         Sorted by message count"});
  print(out, {"Userid      Messages        Userid       Messages", ctx.state.lineBreak});
  // The right half. Most counts are small: those are placed by counting.
  constexpr int64_t kCounted = 1 << 16;
  std::vector<uint32_t> start(kCounted + 2, 0), byCount(n);
  // The argument is evaluated before resize runs, so byCount still has its n places while it is
  // filled, and is then cut to the number that orderByCount returns.
  byCount.resize(orderByCount(n, kCounted, count, start, byCount));
  // Line i, its userid's and its right half's text made in `leftRoom` and
  // `rightRoom`, through put(items).
  auto line = [&](size_t i, char* leftRoom, char* rightRoom, auto put) {
    // The right half may be shorter than the left; the lines past its end carry the left half
    // alone.
    if (i < byCount.size()) {
      const size_t r = byCount[i];
      // Both userid texts are alive at once and may be views into their rooms, so a single shared
      // room would let the second overwrite the first.
      put({left(i, leftRoom), Tab{14}, count(i), Tab{29}, left(r, rightRoom), Tab{43}, count(r)});
    } else {
      put({left(i, leftRoom), Tab{14}, count(i)});
    }
  };
  constexpr const char* kLine = "& ###### & ######";
  // The column test keeps a channel that is already partway along a line on this branch: the other
  // one builds its text without knowing the current column.
  if (out.width() != 0 || out.column() != 1) {
    // A channel that wraps takes the lines one by one.
    char leftRoom[kUseridChars], rightRoom[kUseridChars];
    for (size_t i = 0; i < n; ++i)
      line(i, leftRoom, rightRoom, [&](std::initializer_list<UsingItem> items) { printUsing(out, kLine, items); });
  } else {
    // Into one without a width they are made as text, in runs side by
    // side, and handed on in order.
    constexpr size_t kRun = 1024;
    // Runs may be made at the same time, so each call has its own rooms and writes to its own
    // part. The left and count callbacks are shared between them and must therefore do no more
    // than read.
    auto make = [&](size_t k, std::string& part) {
      char leftRoom[kUseridChars], rightRoom[kUseridChars];
      part.reserve(kRun * 64);
      for (size_t i = k * kRun; i < std::min(n, (k + 1) * kRun); ++i)
        line(i, leftRoom, rightRoom, [&](std::initializer_list<UsingItem> items) {
          appendUsingLine(part, out.lineEnd(), kLine, items);
        });
    };
    makeInOrder(ctx.state.workers, (n + kRun - 1) / kRun, make,
                [&](size_t, const std::string& part) { out.lines(std::string_view(part)); });
  }
  print(out, {""});
}

// The room goes unused because the table already holds each userid as text; the views point into
// its rows, which must stay unchanged until the lines are out.
void userids(ReportContext& ctx, const Table& t) {
  useridLines(
      ctx, t.rows.size(), [&](size_t i, char*) { return std::string_view(text(t.rows[i][0])); },
      [&](size_t i) { return integer(t.rows[i][1]); });
}

// The N busiest alone, most first: a list cut by count has no halves to
// sort two ways.
void busiestUserids(ReportContext& ctx, const Table& t) {
  Channel& out = ctx.out();
  print(out, {"Messages per userid: the " + std::to_string(t.rows.size()) + " busiest of " +
                  std::to_string(ctx.state.useridCount()) + " userids",
              ctx.state.lineBreak});
  print(out, {"Userid      Messages", ctx.state.lineBreak});
  for (const auto& row : t.rows)
    printUsing(out, "& ######", {std::string_view(text(row[0])), Tab{14}, integer(row[1])});
  print(out, {""});
}

void history(ReportContext& ctx, const Table& t, UseridNumber userid) {
  Channel& out = ctx.out();
  print(out, {"Frequency distribution for userid ", useridText(userid), ctx.state.lineBreak});
  print(out, {"   Date      Day  Count", ctx.state.lineBreak});
  for (const auto& row : t.rows)
    printUsing(out, "&   &  ####", {dialogueDate(text(row[0])), text(row[1]), integer(row[2])});
  print(out, {""});
}

void periods(ReportContext& ctx, const Table& t, TableReport report) {
  // lastLine is line with one more "&" at its end, which takes the line break that closes the
  // report.
  struct Layout {
    const char* tail;
    const char* heads;
    const char* line;
    const char* lastLine;
  };
  static const Layout kDay{" per day", "   Date     Total", "&  #####", "&  #####&"};
  static const Layout kWeek{" per week", "Week ending   Total", "&    #####", "&    #####&"};
  static const Layout kMonth{" per month", "Month      Total", "&&&   ######", "&&&   ######&"};
  static const Layout kYear{" per year", "Year     Total", "&   #######", "&   #######&"};
  const Layout& l = report == TableReport::kDays    ? kDay
                    : report == TableReport::kWeeks ? kWeek
                    : report == TableReport::kMonths ? kMonth
                                                     : kYear;
  headings(ctx, l.tail, l.heads);
  Channel& out = ctx.out();
  // With no last row to carry the closing line break, an empty table needs its own ending here.
  if (t.rows.empty()) {
    print(out, {""});
    return;
  }
  const std::string_view lineBreak = ctx.state.lineBreak;
  for (size_t i = 0; i < t.rows.size(); ++i) {
    const bool last = i + 1 == t.rows.size();
    const char* tmpl = last ? l.lastLine : l.line;
    const int64_t count = integer(t.rows[i][1]);
    const std::string_view end = last ? lineBreak : std::string_view();
    // The month text is turned round: "1980-08" is split into "1980" and "08" and printed as
    // "08/1980". A text of five characters or fewer leaves the month empty.
    if (report == TableReport::kMonths) {
      const std::string& m = text(t.rows[i][0]);
      const std::string year = m.substr(0, 4), month = m.size() > 5 ? m.substr(5) : std::string();
      if (last) {
        printUsing(out, tmpl, {month, "/", year, count, end});
      } else {
        printUsing(out, tmpl, {month, "/", year, count});
      }
    } else if (report == TableReport::kYears) {
      // The year's cell is a number, unlike the text cells of the other periods, and becomes text
      // to fit the "&" field.
      const std::string year = plainNumberText(integer(t.rows[i][0]));
      if (last) {
        printUsing(out, tmpl, {year, count, end});
      } else {
        printUsing(out, tmpl, {year, count});
      }
    } else {
      const std::string date = dialogueDate(text(t.rows[i][0]));
      if (last) {
        printUsing(out, tmpl, {date, count, end});
      } else {
        printUsing(out, tmpl, {date, count});
      }
    }
  }
}

}  // namespace

void printTableLines(ReportContext& ctx, const Table& t, const TableQuery& q) {
  Channel& out = ctx.out();
  switch (q.report) {
    case TableReport::kTotals:
      break;
    case TableReport::kUserids:
      if (q.top >= 0) {
        busiestUserids(ctx, t);
      } else {
        userids(ctx, t);
      }
      break;
    case TableReport::kHistory:
      history(ctx, t, q.userid);
      break;
    case TableReport::kHours:
      headings(ctx, " per hour", "Hour   Total   Average    %");
      for (const auto& row : t.rows)
        printUsing(out, "###   ######  ####.###  ##.##",
                   {integer(row[0]), integer(row[1]), real(row[2]), real(row[3])});
      print(out, {""});
      break;
    case TableReport::kWeekdays:
      headings(ctx, " per day of week", "Day     Total      %");
      for (const auto& row : t.rows)
        printUsing(out, "&   #######   ###.##", {text(row[0]), integer(row[1]), real(row[2])});
      print(out, {""});
      break;
    case TableReport::kHoursByWeekday:
      headings(ctx, " per hour per day of week (totals)",
               "Hour   Sun    Mon    Tue    Wed    Thu    Fri    Sat");
      for (size_t h = 0; h + 6 < t.rows.size(); h += 7) {
        const auto c = [&](size_t d) { return integer(t.rows[h + d][2]); };
        printUsing(out, "###   ####   ####   ####   ####   ####   ####   ####",
                   {integer(t.rows[h][0]), c(0), c(1), c(2), c(3), c(4), c(5), c(6)});
      }
      print(out, {""});
      break;
    case TableReport::kDays:
    case TableReport::kWeeks:
    case TableReport::kMonths:
    case TableReport::kYears:
      periods(ctx, t, q.report);
      break;
    case TableReport::kDateRange:
      print(out,
            {"Total ", ctx.capitalNoun(), " for date range ", dateText(q.fromDate), " through ",
             dateText(q.toDate)},
            LineEnd::kKeep);
      print(out, {"    ", integer(t.rows.front()[2]), ctx.state.lineBreak});
      break;
    case TableReport::kHourRange:
      print(out,
            {"Total ", ctx.capitalNoun(), " for time range ", leadingZeroText(q.fromHour),
             ":00:00 through ", leadingZeroText(q.toHour), ":59:59"},
            LineEnd::kKeep);
      print(out, {"   ", integer(t.rows.front()[2]), ctx.state.lineBreak});
      break;
    case TableReport::kAuthors:
    case TableReport::kAuthorsOverTime:
    case TableReport::kCohorts:
    case TableReport::kCalendar:
      // No report of the dialogue's: the command writes it as a table.
      break;
  }
}

bool printReportLines(ReportContext& ctx, const TableQuery& q) {
  RunState& state = ctx.state;
  if (q.report == TableReport::kUserids && q.top < 0) {
    // Its lines come straight from the counts: no row per userid.
    std::vector<uint32_t> counts;
    if (!useridCountsOf(state, &counts)) return false;
    const std::vector<UseridNumber>& list = state.useridList;
    // The text is written into the caller's room and the view lasts until that room is used again.
    // Counts are held by position from 1, so list entry i has its count at i + 1.
    useridLines(
        ctx, list.size(), [&](size_t i, char* room) { return std::string_view(room, useridChars(list[i], room)); },
        [&](size_t i) { return int64_t{counts[i + 1]}; });
    return true;
  }
  Table table;
  if (!tableOf(state, q, &table)) return false;
  printTableLines(ctx, table, q);
  // The table is given back after printing, since the lines are read from its rows.
  releaseTable(state, table);
  return true;
}

}  // namespace palimber
