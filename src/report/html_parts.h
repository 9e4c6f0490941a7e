// The pieces the report's pages share: one style sheet, the head that lets
// nothing load or run, and the tables and figures of report tables. Every
// text is escaped.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report/chart_model.h"
#include "report/report_table.h"
#include "report/svg_chart.h"

namespace palimber::report {

// By userid text, the page of that author, relative to the page that links.
using AuthorLinks = std::vector<std::pair<std::string, std::string>>;

// The clock the hours and dates of a database are on: a captured database
// keeps the forum's own record of them; an imported one each message's
// own clock, or UTC.
enum class HourClock { kAsRecorded, kPostersOwn, kUtc };

// The title of the report's pages: `title`, else "Statistics of DATABASE".
std::string pageTitle(const std::string& title, const std::string& database);

// "<!DOCTYPE html>" up to the opening of <main>: the title (escaped here),
// the style sheet, and a policy that blocks every load and script.
std::string pageStart(std::string_view title);
// The footer line (escaped here) and the end of the document.
std::string pageEnd(std::string_view footer);

// "Messages", "First date", ...: a column's heading.
std::string columnLabel(std::string_view column);
// Numbers for people: whole ones as digits, the rest with two decimals,
// `grouped` with thousands separators.
std::string shownValue(const Value& v, bool grouped = true);

// What the page says of its figures, one paragraph each: the dates the
// totals' first row spans (first_date to last_date, and how many days) and
// the clock its hours are on.
std::string statements(const Table& totals, HourClock clock);

// The first row of a table as rows of heading and value.
std::string totalsTable(const Table& t);

// A table of all rows and columns; `ranked` puts a place number first.
// Where `links` has the row's userid, the row's author (its name cell, or
// the userid's without a name column) links to that page.
std::string dataTable(const Table& t, bool ranked, const AuthorLinks& links = {});

// A chart in a figure with its caption; a report without a chart as its
// table. Timelines of days and weeks, punch cards and userids span the row.
std::string figure(const Table& t);

// The days from the first to the last date of the totals' first row;
// none where they do not read.
std::optional<DateSpan> spanOf(const Table& totals);

// A chart across the row under the caption given: the drawing toSvg makes
// of the report with these options (never its heading), or, for a report
// it has no drawing for, the table folded away.
std::string wideFigure(const Table& t, std::string_view title, std::string_view description,
                       const SvgOptions& options = {});

// The years of the calendar the pages show: the last of its dates'.
inline constexpr int kCalendarYears = 3;

// The calendar of every day with messages as a wide figure of its last
// kCalendarYears years (those the span of `totals` reaches), a cell for
// each day of that span, with a caption that gives the dates it covers.
std::string calendarFigure(const Table& calendar, const Table& totals);

// The cohorts table (a first period, its authors, then those active 0, 1,
// 2, ... periods later) as a table whose later cells are shaded by the
// share of their cohort, darker for more, each cell with its number.
std::string cohortTable(const Table& t);
// The shade step of a cell: 0 for none, else 1 to 10 by the share (any
// share above 0 at least 1, the whole cohort 10).
int shadeStep(int64_t active, int64_t cohort);

}  // namespace palimber::report
