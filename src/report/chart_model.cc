/*
 * Turns report tables into what the charts draw: the kind of chart and its wording from the
 * report's name, then bars, timelines, punch cards or userid rankings from the rows, and the ticks
 * and number texts for the axes. Columns are looked up by name with a position to fall back on,
 * and counts pass through drawableCount, so that a missing or odd cell becomes 0. Times travel as
 * whole numbers of days, months or years: timeOf reads them from cells and timeText writes them
 * back.
 */
#include "report/chart_model.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>

#include "core/civil_date.h"
#include "report/digit_groups.h"

namespace palimber::report {
namespace {

bool isCountOfUserids(const Table& t) { return t.count == "userids"; }

std::string twoDigits(int64_t v) { return (v >= 0 && v < 10 ? "0" : "") + std::to_string(v); }

// Digits of s[at, at + n) as a number, or -1 when one of them is not a digit.
int digitsAt(std::string_view s, size_t at, size_t n) {
  // Reading past the end gives -1 too, so callers may ask for digits before they have checked the
  // length of the text.
  if (at + n > s.size()) return -1;
  int v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

bool isLeapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12, as it indexes the table; dayNumberOf tests the month before it calls this.
int daysInMonth(int64_t y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeapYear(y) ? 29 : kDays[m - 1];
}

// "YYYY-MM" as months since year 0.
bool monthNumberOf(std::string_view text, int64_t& month) {
  const int y = digitsAt(text, 0, 4);
  const int m = digitsAt(text, 5, 2);
  // The length is tested before text[4] is read, so a short or empty text is refused without
  // touching it.
  if (text.size() != 7 || y < 0 || text[4] != '-' || m < 1 || m > 12) return false;
  // "2024-03" gives 2024 * 12 + 2 = 24290; monthText divides by 12 to get the year 2024 back, and
  // the remainder 2 is March.
  month = int64_t{y} * 12 + m - 1;
  return true;
}

std::string monthText(int64_t month) {
  return std::to_string(month / 12) + "-" + twoDigits(month % 12 + 1);
}

bool yearOf(const Value& v, int64_t& year) {
  const std::optional<double> n = numberOf(v);
  // Written as a negated range so that a NaN, which fails every comparison, is refused as well,
  // before the cast to an integer.
  if (!n || !(*n >= 0 && *n <= 9999) || *n != std::floor(*n)) return false;
  year = static_cast<int64_t>(*n);
  return true;
}

std::optional<size_t> columnOr(const Table& t, std::string_view name, size_t fallback) {
  if (auto i = columnIndex(t, name)) return i;
  // A table with too few columns for the fallback gives no column at all rather than an index past
  // its end.
  return fallback < t.columns.size() ? std::optional<size_t>(fallback) : std::nullopt;
}

int weekdayIndex(const Value& v) {
  if (const auto* s = std::get_if<std::string>(&v)) {
    // Setting bit 0x20 makes ASCII letters lower case, so the names match in any case. The length
    // test comes first and keeps the comparison within three letters.
    for (size_t i = 0; i < kWeekdayNames.size(); ++i)
      if (s->size() == 3 && std::equal(s->begin(), s->end(), kWeekdayNames[i].begin(),
                                       [](char a, char b) { return (a | 0x20) == (b | 0x20); }))
        return static_cast<int>(i);
  }
  // Anything that is not a name must be a whole number from 0 to 6; the result is -1 otherwise,
  // which punchCard takes as a row to skip.
  const std::optional<double> n = numberOf(v);
  return n && *n >= 0 && *n < kWeekdays && *n == std::floor(*n) ? static_cast<int>(*n) : -1;
}

// "week", "month" or "year", after the period column of a table of
// authors over time; "month" when it has none of them.
std::string periodNoun(const Table& t) {
  if (columnIndex(t, "week_ending")) return "week";
  if (columnIndex(t, "year")) return "year";
  return "month";
}

}  // namespace

// Reports not listed here, such as totals, history and the two ranges, draw no chart even though
// chartTitle has a title for them.
ChartKind chartKind(std::string_view report) {
  if (report == "hours" || report == "weekdays") return ChartKind::kCategories;
  if (report == "days" || report == "weeks" || report == "months" || report == "years")
    return ChartKind::kTimeline;
  if (report == "hours-by-weekday") return ChartKind::kPunchCard;
  if (report == "userids" || report == "authors") return ChartKind::kUserids;
  if (report == "authors-over-time") return ChartKind::kAuthorsOverTime;
  if (report == "calendar") return ChartKind::kCalendar;
  return ChartKind::kNone;
}

bool hasChart(const std::string& report) { return chartKind(report) != ChartKind::kNone; }

std::string countNoun(const Table& t) { return isCountOfUserids(t) ? "Userids" : "Messages"; }

std::string chartTitle(const Table& t) {
  const std::string noun = countNoun(t);
  const std::string& r = t.report;
  if (r == "hours") return noun + " by hour of day";
  if (r == "weekdays") return noun + " by weekday";
  if (r == "hours-by-weekday") return noun + " by hour and weekday";
  if (r == "days") return noun + " per day";
  if (r == "weeks") return noun + " per week";
  if (r == "months") return noun + " per month";
  if (r == "years") return noun + " per year";
  // These two titles, like the calendar's, say messages whatever the table counts, while the
  // others follow countNoun.
  if (r == "userids") return "Messages by userid";
  if (r == "authors") return "Messages by author";
  if (r == "authors-over-time") return "Authors per " + periodNoun(t);
  if (r == "calendar") return "Messages per day of the calendar";
  if (r == "totals") return "Totals";
  if (r == "history") return noun + " per day, with the weekday";
  if (r == "date-range") return noun + " in a range of dates";
  if (r == "hour-range") return noun + " in a range of hours";
  // An unknown report is named as it is, with what it counts: a report "x" with an empty count
  // becomes "x (messages)".
  return r + " (" + (t.count.empty() ? std::string("messages") : t.count) + ")";
}

std::string chartDescription(const Table& t) {
  const bool users = isCountOfUserids(t);
  const std::string who = users ? "Userids that wrote" : "Messages written";
  const std::string once = users ? ", each userid counted once" : "";
  const std::string& r = t.report;
  if (r == "hours") return who + " in each hour of the day" + once + ".";
  if (r == "weekdays") return who + " on each day of the week" + once + ".";
  if (r == "hours-by-weekday")
    return who + " in each hour of each weekday" + once +
           "; the area of a circle grows with the count.";
  if (r == "days") return who + " on each day.";
  if (r == "weeks") return who + " in each week, by the date the week ends.";
  if (r == "months") return who + " in each month.";
  if (r == "years") return who + " in each year.";
  if (r == "userids")
    return "The busiest userids by messages written, and how many userids wrote 1, 2-3, 4-7, "
           "... messages.";
  if (r == "authors")
    return "The busiest authors by messages written, and how many authors wrote 1, 2-3, 4-7, "
           "... messages.";
  if (r == "authors-over-time") {
    const std::string p = periodNoun(t);
    return "Authors who wrote in each " + p + ": new ones (their first " + p +
           "), returning ones (back after a pause) and staying ones (active the " + p +
           " before too); below the axis the leavers, whose last " + p +
           " it was, lighter where it is within the data's last year and they may write again.";
  }
  if (r == "calendar")
    return "Messages written on each day, a column per week and a block per year; the darker, "
           "the more.";
  return chartTitle(t) + ".";
}

// Null, text that is no number, NaN, infinity, zero and negative values all become 0, so sums and
// maxima built from these counts start finite and cannot shrink.
double drawableCount(const Value* v) {
  if (v == nullptr) return 0;
  const std::optional<double> n = numberOf(*v);
  return n && std::isfinite(*n) && *n > 0 ? *n : 0;
}

// Bars keep the table's order, one for each row: a row without a label or count still gets its
// bar, with an empty label or the value 0.
CategoryChart categoryChart(const Table& t) {
  const bool hours = t.report == "hours";
  CategoryChart out;
  out.axisTitle = hours ? "Hour of day" : "Weekday";
  const std::optional<size_t> label = columnOr(t, hours ? "hour" : "weekday", 0);
  const std::optional<size_t> count = countColumn(t);
  for (const std::vector<Value>& row : t.rows) {
    Category c;
    if (const Value* v = cell(row, label)) {
      const std::optional<double> n = numberOf(*v);
      // Whole hours are padded, so 7 becomes "07"; any other value keeps its own text. The range
      // is tested before the cast.
      c.label = hours && n && *n >= 0 && *n < 100 && *n == std::floor(*n)
                    ? twoDigits(static_cast<int64_t>(*n))
                    : valueText(*v);
    }
    c.value = drawableCount(cell(row, count));
    out.bars.push_back(std::move(c));
  }
  return out;
}

bool dayNumberOf(std::string_view date, int64_t& day) {
  const int y = digitsAt(date, 0, 4);
  const int m = digitsAt(date, 5, 2);
  const int d = digitsAt(date, 8, 2);
  // The order matters: daysInMonth may only be asked once the month is known to be 1 to 12.
  // Through it "2023-02-29" is refused and "2024-02-29" accepted.
  if (date.size() != 10 || y < 0 || date[4] != '-' || date[7] != '-' || m < 1 || m > 12 || d < 1 ||
      d > daysInMonth(y, m))
    return false;
  day = daysFromCivil(y, m, d);
  return true;
}

std::string dateText(int64_t day) {
  const CivilDate c = civilFromDays(day);
  return std::to_string(c.year) + "-" + twoDigits(c.month) + "-" + twoDigits(c.day);
}

std::string timeText(TimeUnit unit, int64_t x) {
  if (unit == TimeUnit::kDay) return dateText(x);
  return unit == TimeUnit::kMonth ? monthText(x) : std::to_string(x);
}

// Years are read as numbers, days and months from text alone. On failure x is left as it was, and
// callers skip the row.
bool timeOf(TimeUnit unit, const Value& v, int64_t& x) {
  if (unit == TimeUnit::kYear) return yearOf(v, x);
  const auto* s = std::get_if<std::string>(&v);
  if (s == nullptr) return false;
  return unit == TimeUnit::kDay ? dayNumberOf(*s, x) : monthNumberOf(*s, x);
}

Timeline timeline(const Table& t) {
  Timeline out;
  std::optional<size_t> at;
  if (t.report == "weeks") {
    // A step of 7 also marks the table as weekly for the code below. There the weekday is (x % 7 +
    // 11) % 7, counted from Sunday: day 0 gives 4, a Thursday, and moves on 2 days to Saturday.
    // Adding 11 keeps the sum positive for days before day 0.
    out.step = 7;
    out.axisTitle = "Week ending";
    at = columnOr(t, "week_ending", 0);
  } else if (t.report == "months") {
    out.unit = TimeUnit::kMonth;
    out.axisTitle = "Month";
    at = columnOr(t, "month", 0);
  } else if (t.report == "years") {
    out.unit = TimeUnit::kYear;
    out.axisTitle = "Year";
    at = columnOr(t, "year", 0);
  } else {
    out.axisTitle = "Date";
    at = columnOr(t, "date", 0);
  }
  const std::optional<size_t> count = countColumn(t);
  for (const std::vector<Value>& row : t.rows) {
    const Value* when = cell(row, at);
    if (when == nullptr) continue;
    TimePoint p;
    if (!timeOf(out.unit, *when, p.x)) continue;
    // A week is labelled with the date of its last message: its place on
    // the axis is the Saturday that ends its calendar week, so that weeks
    // stand 7 days apart and only a week without messages is a gap.
    if (out.step == 7) p.x += 6 - ((p.x % 7 + 11) % 7);
    p.value = drawableCount(cell(row, count));
    out.points.push_back(p);
  }
  std::stable_sort(out.points.begin(), out.points.end(),
                   [](const TimePoint& a, const TimePoint& b) { return a.x < b.x; });
  // Two labels of one calendar week (dates that went back) share its place.
  size_t kept = 0;
  // Merges in place, kept being the end of the points already settled. Without the step of 7,
  // points at the same place stay separate, in the table's order thanks to the stable sort.
  for (size_t i = 0; i < out.points.size(); ++i) {
    if (kept > 0 && out.points[kept - 1].x == out.points[i].x && out.step == 7) {
      out.points[kept - 1].value += out.points[i].value;
    } else {
      out.points[kept++] = out.points[i];
    }
  }
  out.points.resize(kept);
  return out;
}

// Tries ever coarser steps until the ticks number at most maxTicks: days and weeks on a day axis,
// then months, then years. A range that is not empty gets at least one tick.
std::vector<TimeTick> timeTicks(TimeUnit unit, int64_t first, int64_t last, int maxTicks) {
  std::vector<TimeTick> out;
  if (last < first) return out;
  maxTicks = std::max(maxTicks, 1);
  const auto fits = [&](int64_t count) { return count <= maxTicks; };
  if (unit == TimeUnit::kDay) {
    for (int step : {1, 2, 7, 14}) {
      // Both ends count: 30 days with room for 10 ticks give 30 at step 1, 15 at step 2 and 5 at
      // step 7, so the ticks stand a week apart.
      if (!fits((last - first) / step + 1)) continue;
      for (int64_t x = first; x <= last; x += step) out.push_back({x, dateText(x)});
      return out;
    }
  }
  // Months and years as month numbers; on a day axis each tick sits on the
  // first day of its month.
  const auto monthOf = [unit](int64_t x) {
    if (unit == TimeUnit::kDay) {
      const CivilDate c = civilFromDays(x);
      return c.year * 12 + c.month - 1;
    }
    return unit == TimeUnit::kMonth ? x : x * 12;
  };
  const auto xOfMonth = [unit](int64_t month) {
    if (unit == TimeUnit::kDay) return daysFromCivil(month / 12, static_cast<int>(month % 12 + 1), 1);
    return unit == TimeUnit::kMonth ? month : month / 12;
  };
  const int64_t firstMonth = monthOf(first);
  const int64_t lastMonth = monthOf(last);
  const auto collect = [&](int64_t stepMonths, bool yearLabels) {
    out.clear();
    for (int64_t m = firstMonth; m <= lastMonth; ++m) {
      // Multiples of the step, not distances from the first month, so that a step of 3 falls on
      // January, April, July and October wherever the axis starts.
      if (m % stepMonths != 0) continue;
      const int64_t x = xOfMonth(m);
      // On a day axis starting on 15 March, the tick for March would sit on the 1st, before the
      // axis, and is left out.
      if (x < first || x > last) continue;
      out.push_back({x, yearLabels ? std::to_string(m / 12) : monthText(m)});
    }
  };
  if (unit != TimeUnit::kYear) {
    for (int step : {1, 2, 3, 6}) {
      collect(step, false);
      if (fits(static_cast<int64_t>(out.size()))) break;
    }
    // Tested again because the loop also ends when even half-years are too many, and because a
    // short range of days may hold no first of a month; both go on to the years.
    if (fits(static_cast<int64_t>(out.size())) && !out.empty()) return out;
  }
  // Steps of 1, 2, 5, 10, 20, 50 years and so on: 1990 to 2024 with room for 10 gives 35, then 18,
  // then 7 ticks. The loop ends because a large enough step leaves one tick or none.
  for (int64_t years = 1;; years *= 10) {
    for (int64_t k : {1, 2, 5}) {
      collect(12 * years * k, true);
      if (fits(static_cast<int64_t>(out.size()))) {
        // No round year lies in the range: its start is labelled instead, so that the axis does
        // not stay bare.
        if (out.empty()) out.push_back({first, timeText(unit, first)});
        return out;
      }
    }
  }
}

PunchCard punchCard(const Table& t) {
  PunchCard out;
  const std::optional<size_t> hourAt = columnOr(t, "hour", 0);
  const std::optional<size_t> dayAt = columnOr(t, "weekday", 1);
  const std::optional<size_t> count = countColumn(t);
  for (const std::vector<Value>& row : t.rows) {
    const Value* h = cell(row, hourAt);
    const Value* d = cell(row, dayAt);
    if (h == nullptr || d == nullptr) continue;
    const std::optional<double> hour = numberOf(*h);
    const int day = weekdayIndex(*d);
    // Both indexes must be settled before counts is touched: the hour whole and below kHours, the
    // weekday found.
    if (!hour || !(*hour >= 0 && *hour < kHours) || *hour != std::floor(*hour) || day < 0) continue;
    double& c = out.counts[static_cast<size_t>(day)][static_cast<size_t>(*hour)];
    c += drawableCount(cell(row, count));
    // Rows of the same hour and weekday add up, so the maximum is taken from the running sum, not
    // from the single row's count.
    out.max = std::max(out.max, c);
  }
  return out;
}

UseridChart useridChart(const Table& t, size_t topCount) {
  UseridChart out;
  const std::optional<size_t> idAt = columnOr(t, "userid", 0);
  const std::optional<size_t> nameAt = columnIndex(t, "name");
  const std::optional<size_t> count = countColumn(t);
  // Every userid counts in the distribution; only the busiest are drawn,
  // and only theirs are made into posters.
  struct Ranked {
    double value;
    size_t row;
  };
  std::vector<Ranked> ranked;
  for (size_t i = 0; i < t.rows.size(); ++i) {
    const double value = drawableCount(cell(t.rows[i], count));
    // Userids without a whole message are in neither the distribution, the total nor the ranking.
    if (value < 1) continue;
    // 2^62 keeps the bucket arithmetic below in range.
    const uint64_t messages = static_cast<uint64_t>(std::min(std::floor(value), 0x1p62));
    // The position of the highest set bit: 5 messages have a bit width of 3 and land in bucket 2,
    // which holds 4 to 7.
    const size_t bucket = static_cast<size_t>(std::bit_width(messages) - 1);
    // Buckets in between are made too, with 0 userids, so that bucket k always starts at 2^k and
    // gaps in the distribution stay visible.
    while (out.buckets.size() <= bucket) {
      const uint64_t low = uint64_t{1} << out.buckets.size();
      out.buckets.push_back(
          {low == 1 ? std::string("1")
                    : tickText(static_cast<double>(low)) + "-" + tickText(static_cast<double>(2 * low - 1)),
           0});
    }
    out.buckets[bucket].userids += 1;
    ++out.useridCount;
    ranked.push_back({value, i});
  }
  // Most first; equal counts in the table's order.
  const size_t top = std::min(topCount, ranked.size());
  // Only the first `top` places are put in order. This sort is not stable, so the row number has
  // to decide between equal counts.
  std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(top), ranked.end(),
                    [](const Ranked& a, const Ranked& b) { return a.value != b.value ? a.value > b.value : a.row < b.row; });
  for (size_t k = 0; k < top; ++k) {
    const std::vector<Value>& row = t.rows[ranked[k].row];
    Poster p;
    if (const Value* v = cell(row, idAt)) p.userid = valueText(*v);
    if (const Value* v = cell(row, nameAt)) p.name = valueText(*v);
    p.value = ranked[k].value;
    out.top.push_back(std::move(p));
  }
  return out;
}

std::vector<double> countTicks(double max, int target) {
  // A maximum that is NaN, infinite or not above 0 is treated as 0 and yields the ticks 0 and 1.
  if (!(max > 0) || !std::isfinite(max)) max = 0;
  target = std::max(target, 1);
  // At least 1, so that the ticks fall on whole counts. For a maximum of 230 and a target of 5
  // this is 46; the next round step is 50, and the ticks run from 0 to 250.
  const double raw = std::max(max / target, 1.0);
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double norm = raw / magnitude;
  const double step = (norm <= 1 ? 1 : norm <= 2 ? 2 : norm <= 5 ? 5 : 10) * magnitude;
  // The small amount taken off keeps a rounding error in the division from adding a tick above a
  // maximum that is an exact multiple of the step.
  const double steps = std::max(std::ceil(max / step - 1e-9), 1.0);
  std::vector<double> out;
  for (int i = 0; i <= static_cast<int>(steps); ++i) out.push_back(i * step);
  return out;
}

std::string plainNumber(double v) {
  // The bound keeps the cast in range, and whole numbers below it are written without an exponent.
  if (std::fabs(v) < 1e15 && v == std::floor(v)) return std::to_string(static_cast<int64_t>(v));
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

std::string tickText(double v) {
  // Past 1e15 the shortest form, which may take an exponent: hundreds of
  // digits would not fit any chart.
  if (!std::isfinite(v) || std::fabs(v) >= 1e15 || v == std::floor(v))
    return groupedDigits(plainNumber(v));
  // Below 1 a second decimal keeps a small average from reading as none.
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed,
                                       std::fabs(v) < 1 ? 2 : 1);
  std::string s = ec == std::errc() ? std::string(buf, end) : std::string();
  // Looks for the point first, so that zeros of the whole part stay: 9.96 is written "10.0" and
  // becomes "10", not "1".
  while (s.find('.') != std::string::npos && (s.back() == '0' || s.back() == '.')) {
    const bool point = s.back() == '.';
    s.pop_back();
    if (point) break;
  }
  // A small negative such as -0.001 rounds to "-0.00" and is cut to "-0", which would read oddly
  // on an axis.
  return groupedDigits(s == "-0" ? "0" : s);
}
}  // namespace palimber::report
