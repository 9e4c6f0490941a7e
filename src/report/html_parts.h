// The pieces the report's pages share: one style sheet, the head that lets
// nothing load or run, and the tables and figures of report tables. Every
// text is escaped.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report/report_table.h"

namespace palimber::report {

// By userid text, the page of that author, relative to the page that links.
using AuthorLinks = std::vector<std::pair<std::string, std::string>>;

// "<!DOCTYPE html>" up to the opening of <main>: the title (escaped here),
// the style sheet, and a policy that blocks every load and script.
std::string pageStart(std::string_view title);
// The footer line (escaped here) and the end of the document.
std::string pageEnd(std::string_view footer);

// "Messages", "First date", ...: a column's heading.
std::string columnLabel(std::string_view column);
// Numbers for people: whole ones as digits, the rest with two decimals.
std::string shownValue(const Value& v);

// The first row of a table as rows of heading and value.
std::string totalsTable(const Table& t);

// A table of all rows and columns; `ranked` puts a place number first.
// Where `links` has the row's userid, the row's author (its name cell, or
// the userid's without a name column) links to that page.
std::string dataTable(const Table& t, bool ranked, const AuthorLinks& links = {});

// A chart in a figure with its caption; a report without a chart as its
// table. Timelines of days and weeks, punch cards and userids span the row.
std::string figure(const Table& t);

}  // namespace palimber::report
