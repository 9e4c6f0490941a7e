// What the charts show, taken out of a report table once so that the SVG
// and the terminal drawings agree: which reports have a chart, their titles
// and axes, and the series, grids and panels they draw.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/report_table.h"

namespace palimber::report {

inline constexpr int kHours = 24;
inline constexpr int kWeekdays = 7;
inline constexpr std::array<std::string_view, kWeekdays> kWeekdayNames = {
    "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

enum class ChartKind {
  kNone,
  kCategories,  // hours, weekdays: one bar per row
  kTimeline,    // days, weeks, months, years: counts over a date axis
  kPunchCard,   // hours-by-weekday: 7 x 24 marks
  kUserids,     // userids: top posters and how many wrote how much
  kAuthorsOverTime,  // authors-over-time: new, returning, staying and leaving per period
  kCalendar,         // calendar: a cell per day, weeks across, a block per year
};

ChartKind chartKind(std::string_view report);

// True for the reports toSvg and toTerm draw.
bool hasChart(const std::string& report);

// "Messages" or "Userids", after what the table counts.
std::string countNoun(const Table& t);

// "Messages by hour of day", "Userids per month", "Userids in a range of
// dates", ...; a report this program does not make: its name and count,
// "other (messages)".
std::string chartTitle(const Table& t);

// One sentence saying what the chart counts, for a caption.
std::string chartDescription(const Table& t);

// Counts below zero, NaN and infinities are drawn as 0.
double drawableCount(const Value* v);

// The days a chart's data covers, first and last inclusive, as days since
// 1970-01-01: a period reaching outside them is only partly in the data.
struct DateSpan {
  int64_t first = 0;
  int64_t last = 0;
  bool operator==(const DateSpan&) const = default;
};

struct Category {
  std::string label;  // "00".."23" for hours, "Sun".."Sat" for weekdays
  double value = 0;
};

struct CategoryChart {
  std::string axisTitle;  // "Hour of day", "Weekday"
  std::vector<Category> bars;
};

// One bar per row in row order; hours given as numbers get two digits.
CategoryChart categoryChart(const Table& t);

// The date axis counts days (days, weeks), months (months) or years.
enum class TimeUnit { kDay, kMonth, kYear };

struct TimePoint {
  int64_t x = 0;  // days since 1970-01-01, months since year 0, or the year
  double value = 0;
};

struct Timeline {
  TimeUnit unit = TimeUnit::kDay;
  int64_t step = 1;               // units one row covers: 7 for weeks, 1 otherwise
  std::string axisTitle;          // "Date", "Week ending", "Month", "Year"
  std::vector<TimePoint> points;  // ascending x; rows whose date does not read are left out
};

// A row's period as a place on the axis of `unit`: a date "YYYY-MM-DD"
// (kDay), a month "YYYY-MM" (kMonth), a year (kYear); false where it does
// not read so.
bool timeOf(TimeUnit unit, const Value& v, int64_t& x);

// A period missing between two rows counts none: the drawings go down to
// zero across the gap.
Timeline timeline(const Table& t);

struct TimeTick {
  int64_t x = 0;
  std::string label;  // "2024-03-15", "2024-03" or "2024"
};

// At most maxTicks ticks on whole days, months or years between first and
// last (inclusive), the finest steps first: days (1, 2, 7, 14), months
// (1, 2, 3, 6), years (1, 2, 5, 10, ...).
std::vector<TimeTick> timeTicks(TimeUnit unit, int64_t first, int64_t last, int maxTicks);

// "YYYY-MM-DD" as days since 1970-01-01, or false when it is not a date.
bool dayNumberOf(std::string_view date, int64_t& day);
std::string dateText(int64_t day);

// A point of the axis as the report writes it: "2024-03-15", "2024-03", "2024".
std::string timeText(TimeUnit unit, int64_t x);

struct PunchCard {
  std::array<std::array<double, kHours>, kWeekdays> counts{};  // [weekday][hour]
  double max = 0;
};

// Rows of hour (0..23) and weekday ("Sun".."Sat" or 0..6); other rows are
// left out.
PunchCard punchCard(const Table& t);

struct Poster {
  std::string userid;
  std::string name;  // empty without a name column
  double value = 0;
};

struct Bucket {
  std::string label;  // "1", "2-3", "4-7", ..., "1,024-2,047", ...
  double userids = 0;
};

struct UseridChart {
  std::vector<Poster> top;      // busiest first, ties in row order
  std::vector<Bucket> buckets;  // from "1" up to the busiest userid's, none skipped
  int64_t useridCount = 0;      // rows with a count of at least 1
};

UseridChart useridChart(const Table& t, size_t topCount = 20);

// 0, step, 2 step, ... up to the first multiple of step at or above max,
// about `target` steps of 1, 2 or 5 times a power of ten (at least 1, as
// counts are whole): the scale of a count axis.
std::vector<double> countTicks(double max, int target);

// A number as digits alone, without a fractional part when it has none and
// else the shortest text that reads back the same: "1200", "2.5". For
// data-* attributes, which programs read.
std::string plainNumber(double v);

// A number for a label people read: thousands grouped, and at most one
// decimal ("12,345", "2.5", "1,234.6"). Ticks, values and tooltips alike.
std::string tickText(double v);

}  // namespace palimber::report
