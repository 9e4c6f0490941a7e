/*
 * Turns rows of periods into evenly spaced chart points and words the notes that go with them.
 * Places on the axis are day, month or year numbers: coarserX carries one up to a longer period,
 * and firstDayOf and lastDayOf carry it back to days, where it can be compared with the data's
 * span. periodSeries first settles the period to draw, then sums the rows into its points,
 * averages them if coarsened, marks the partial ones and last computes the moving average, which
 * needs those marks. The notes read the finished series.
 */
#include "report/period_series.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/civil_date.h"

namespace palimber::report {
namespace {

// January counts as 0, so April 2005 is 2005 * 12 + 3 = 24063; firstDayOfMonth undoes this with
// 24063 - 2005 * 12 + 1 = 4.
int64_t monthOfDay(int64_t day) {
  const CivilDate c = civilFromDays(day);
  return c.year * 12 + c.month - 1;
}

// Floor division: months before year 0 stay in the year before.
int64_t yearOfMonth(int64_t month) { return month >= 0 ? month / 12 : (month - 11) / 12; }

int64_t firstDayOfMonth(int64_t month) {
  const int64_t y = yearOfMonth(month);
  return daysFromCivil(y, static_cast<int>(month - y * 12) + 1, 1);
}

std::string plural(Period p, int64_t n) {
  return std::string(periodName(p)) + (n == 1 ? "" : "s");
}

}  // namespace

std::string_view periodName(Period p) {
  switch (p) {
    case Period::kDay: return "day";
    case Period::kWeek: return "week";
    case Period::kMonth: return "month";
    case Period::kYear: return "year";
  }
  return "day";
}

std::string periodAxisTitle(Period p) {
  switch (p) {
    case Period::kDay: return "Date";
    case Period::kWeek: return "Week ending";
    case Period::kMonth: return "Month";
    case Period::kYear: return "Year";
  }
  return "Date";
}

Period periodOf(const Timeline& t) {
  if (t.unit == TimeUnit::kMonth) return Period::kMonth;
  if (t.unit == TimeUnit::kYear) return Period::kYear;
  // Days and weeks share the day unit, so only the step tells them apart.
  return t.step == 7 ? Period::kWeek : Period::kDay;
}

TimeUnit unitOf(Period p) {
  return p == Period::kMonth ? TimeUnit::kMonth : p == Period::kYear ? TimeUnit::kYear : TimeUnit::kDay;
}

int64_t stepOf(Period p) { return p == Period::kWeek ? 7 : 1; }

// The week case, and the month and year cases for days and weeks, read x as a day number, so a
// month or year must not be asked for its week.
int64_t coarserX(Period from, int64_t x, Period to) {
  if (to == from) return x;
  switch (to) {
    case Period::kDay: return x;
    // Moves on to the Saturday that ends the week: a Saturday (6) stays where it is, a Sunday (0)
    // moves six days.
    case Period::kWeek: return x + 6 - weekdayOfDays(x);
    case Period::kMonth: return from == Period::kYear ? x * 12 : monthOfDay(x);
    case Period::kYear:
      if (from == Period::kMonth) return yearOfMonth(x);
      return civilFromDays(x).year;
  }
  return x;
}

int64_t firstDayOf(Period p, int64_t x) {
  switch (p) {
    case Period::kDay: return x;
    case Period::kWeek: return x - 6;
    case Period::kMonth: return firstDayOfMonth(x);
    case Period::kYear: return daysFromCivil(x, 1, 1);
  }
  return x;
}

int64_t lastDayOf(Period p, int64_t x) {
  switch (p) {
    case Period::kDay:
    case Period::kWeek: return x;
    // The day before the next month starts, which settles month lengths and leap years; December's
    // next month falls in the following year by itself.
    case Period::kMonth: return firstDayOfMonth(x + 1) - 1;
    case Period::kYear: return daysFromCivil(x + 1, 1, 1) - 1;
  }
  return x;
}

int movingAverageLength(Period p) {
  switch (p) {
    case Period::kDay: return 28;
    case Period::kWeek: return 12;
    case Period::kMonth: return 6;
    case Period::kYear: return 3;
  }
  return 1;
}

std::string movingAverageName(Period p) {
  return std::to_string(movingAverageLength(p)) + "-" + std::string(periodName(p)) + " average";
}

PeriodSeries periodSeries(Period reported, const std::vector<PeriodRow>& rows, size_t seriesCount,
                          size_t room, const std::optional<DateSpan>& span, size_t averaged) {
  PeriodSeries s;
  s.reported = s.drawn = reported;
  s.values.assign(seriesCount, {});
  // Without rows there is no first or last place: the points stay empty, but values still has one
  // empty list for each series.
  if (rows.empty()) return s;
  // With room for none, a single row would otherwise be pushed all the way to a year.
  room = std::max<size_t>(room, 1);
  const int64_t step = stepOf(reported);
  const int64_t first = rows.front().x;
  const int64_t last = rows.back().x;
  // The finest period whose points fit; years however many.
  for (int p = static_cast<int>(reported); p <= static_cast<int>(Period::kYear); ++p) {
    s.drawn = static_cast<Period>(p);
    const int64_t points =
        (coarserX(reported, last, s.drawn) - coarserX(reported, first, s.drawn)) / stepOf(s.drawn) + 1;
    if (points <= static_cast<int64_t>(room)) break;
  }
  const int64_t drawnStep = stepOf(s.drawn);
  const int64_t x0 = coarserX(reported, first, s.drawn);
  const size_t points = static_cast<size_t>((coarserX(reported, last, s.drawn) - x0) / drawnStep) + 1;
  for (size_t i = 0; i < points; ++i) s.x.push_back(x0 + static_cast<int64_t>(i) * drawnStep);
  for (std::vector<double>& v : s.values) v.assign(points, 0);
  const auto indexOf = [&](int64_t x) {
    return static_cast<size_t>((coarserX(reported, x, s.drawn) - x0) / drawnStep);
  };
  // Rows that fall in the same point add up, and a row with too few values adds nothing to the
  // later series.
  for (const PeriodRow& r : rows) {
    const size_t i = indexOf(r.x);
    for (size_t k = 0; k < seriesCount && k < r.values.size(); ++k) s.values[k][i] += r.values[k];
  }
  if (s.coarsened()) {
    // Each point the average of the reported periods in it, those without
    // a row among them: every one from the first row to the last.
    std::vector<int64_t> inside(points, 0);
    // The end points are divided only by the periods the rows reach. With daily rows of 4 on 30
    // January and 6 on 1 February drawn as months, January is 4 / 2 = 2 and February 6 / 1 = 6.
    for (int64_t x = first; x <= last; x += step) ++inside[indexOf(x)];
    for (std::vector<double>& v : s.values)
      for (size_t i = 0; i < points; ++i) v[i] /= static_cast<double>(inside[i]);
  }
  s.partial.assign(points, false);
  if (span)
    for (size_t i = 0; i < points; ++i)
      s.partial[i] = firstDayOf(s.drawn, s.x[i]) < span->first || lastDayOf(s.drawn, s.x[i]) > span->last;
  // A window that holds a partial period would dip where only the data
  // does: none is drawn there.
  s.average.assign(points, std::numeric_limits<double>::quiet_NaN());
  // An index past the last series asks for no average and leaves every point NaN.
  if (averaged < seriesCount) {
    const size_t length = static_cast<size_t>(movingAverageLength(s.drawn));
    double sum = 0;
    size_t partial = 0;
    // A running sum and a count of partial points slide along together, each dropping the point
    // that leaves the window before the average is taken. For years the length is 3: if only the
    // first point is partial, the windows ending at indexes 0 to 2 give none, and the first
    // average is at index 3.
    for (size_t i = 0; i < points; ++i) {
      sum += s.values[averaged][i];
      partial += s.partial[i];
      if (i >= length) {
        sum -= s.values[averaged][i - length];
        partial -= s.partial[i - length];
      }
      if (i + 1 >= length && partial == 0) s.average[i] = sum / static_cast<double>(length);
    }
  }
  return s;
}

PeriodSeries periodSeries(const Timeline& t, size_t room, const std::optional<DateSpan>& span) {
  std::vector<PeriodRow> rows;
  rows.reserve(t.points.size());
  for (const TimePoint& p : t.points) rows.push_back({p.x, {p.value}});
  return periodSeries(periodOf(t), rows, 1, room, span, 0);
}

std::string coarserNote(const PeriodSeries& s, std::string_view mark) {
  if (!s.coarsened()) return "";
  const std::string fine(periodName(s.reported));
  return "Too many " + plural(s.reported, 2) + " to draw one by one: each " + std::string(mark) +
         " is the average " + fine + " of a " + std::string(periodName(s.drawn)) + ".";
}

std::string partialNote(const PeriodSeries& s, const std::optional<DateSpan>& span,
                        std::string_view how) {
  std::vector<std::string> names;
  for (size_t i = 0; i < s.size(); ++i)
    if (s.partial[i]) {
      std::string name = timeText(unitOf(s.drawn), s.x[i]);
      if (s.drawn == Period::kWeek) name = "the week to " + name;
      names.push_back(std::move(name));
    }
  // The span is tested here because its dates are read below.
  if (names.empty() || !span) return "";
  std::string list = names.front();
  for (size_t i = 1; i < names.size(); ++i)
    list += (i + 1 == names.size() ? " and " : ", ") + names[i];
  // Past three, the list says less than the marks do.
  if (names.size() > 3) list = std::to_string(names.size()) + " " + plural(s.drawn, 2);
  std::string note = list + (names.size() == 1 ? " is" : " are") + " only partly inside the data (" +
                     dateText(span->first) + " to " + dateText(span->last) + "): " + std::string(how) +
                     ".";
  // A name such as "the week to ..." needs a capital once it opens the sentence; a note that
  // starts with a digit is left alone.
  if (note[0] >= 'a' && note[0] <= 'z') note[0] = static_cast<char>(note[0] - 'a' + 'A');
  return note;
}

}  // namespace palimber::report
