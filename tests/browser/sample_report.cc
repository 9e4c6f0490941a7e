/*
 * Draws messages day by day from a fixed-seed generator, tallies them once under each calendar
 * key, and lays the tallies out as report tables. sampleTables() does the generating, the counting
 * and nearly all the tables; sampleReport() calls it, hands most of the result on to the page and
 * adds a ranking of the busiest userids. One Rng feeds the userids first and then the messages, so
 * the order of draws is part of the data: a draw added or moved changes everything generated after
 * it.
 */
#include "tests/browser/sample_report.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <utility>

#include "report/chart_model.h"

namespace palimber::report::testing {
namespace {

// splitmix64: the same numbers on every platform, unlike the standard
// distributions.
class Rng {
 public:
  double uniform() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    // Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53, so the
    // result may be 0 but is always less than 1.
    return static_cast<double>((z ^ (z >> 31)) >> 11) * 0x1p-53;
  }
  // For a positive n the result is 0 to n - 1, because uniform() never reaches 1.
  int below(int n) { return static_cast<int>(uniform() * n); }

 private:
  // The fixed start value makes each new Rng repeat the same sequence.
  uint64_t state_ = 12;
};

constexpr int kUserids = 300;

// user is an index from 0 to kUserids - 1 into the ids and names of sampleTables(), not a userid.
struct Message {
  int64_t day;
  int hour;
  int user;
};

// Day 0 is weekday 4. The second step lifts a negative remainder into 0 to 6: day -5 gives -1,
// then 6.
int weekdayOf(int64_t day) { return static_cast<int>(((day + 4) % 7 + 7) % 7); }

int64_t dayOf(const char* date) {
  int64_t d = 0;
  dayNumberOf(date, d);
  return d;
}

// Picks an index with the given cumulative weights.
int pick(const std::vector<double>& cumulative, double u) {
  // Scaling by the last sum means the weights need not add up to 1. With sums 1, 3, 4 and u = 0.5
  // the target is 2, and the search ends at index 1. The list must not be empty.
  const double target = u * cumulative.back();
  size_t lo = 0, hi = cumulative.size() - 1;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    // The comparison is strict, so a target equal to a sum belongs to the next index, and an index
    // of weight 0 is never picked.
    if (cumulative[mid] > target)
      hi = mid;
    else
      lo = mid + 1;
  }
  return static_cast<int>(lo);
}

std::vector<double> cumulativeOf(const std::vector<double>& weights) {
  std::vector<double> out;
  double sum = 0;
  for (double w : weights) out.push_back(sum += w);
  return out;
}

// A counter per key of messages and of distinct userids.
template <typename Key>
struct Tally {
  // add() puts each key into both maps, so the keys of messages can drive a loop that prints
  // either count.
  std::map<Key, int64_t> messages;
  std::map<Key, std::set<int>> users;
  void add(const Key& k, int user) {
    ++messages[k];
    users[k].insert(user);
  }
  // Looks keys up with find, so asking for an hour or weekday without messages gives 0 and adds no
  // entry that a later loop would show.
  int64_t count(const Key& k, bool ofUserids) const {
    if (ofUserids) {
      auto it = users.find(k);
      return it == users.end() ? 0 : static_cast<int64_t>(it->second.size());
    }
    auto it = messages.find(k);
    return it == messages.end() ? 0 : it->second;
  }
};

Table tableOf(const std::string& report, bool ofUserids, std::vector<std::string> columns) {
  Table t;
  t.report = report;
  t.count = ofUserids ? "userids" : "messages";
  t.database = "FORUM.12";
  for (std::string& c : columns)
    if (c == "messages" && ofUserids) c = "userids";
  t.columns = std::move(columns);
  return t;
}

}  // namespace

SampleTables sampleTables() {
  Rng rng;
  const int64_t first = dayOf("2023-03-01");
  const int64_t last = dayOf("2024-04-30");
  // These five days get no messages at all, which leaves a gap in the daily tables and makes
  // days_with_messages (422) smaller than period_days (427).
  const int64_t outageFrom = dayOf("2023-08-10");
  const int64_t outageTo = dayOf("2023-08-14");

  std::vector<std::string> ids;
  std::set<std::string> seen;
  while (ids.size() < kUserids) {
    const std::string id =
        std::to_string(10000 + rng.below(60000)) + "," + std::to_string(rng.below(8000));
    // A repeated id is dropped and drawn again, so ids ends with exactly kUserids different
    // entries in the order drawn.
    if (seen.insert(id).second) ids.push_back(id);
  }
  std::vector<std::string> names(kUserids);
  const char* kNames[] = {"Ann Example",     "Bob <Moderator>", "Zo\xC3\xAB & Co", "Jos\xC3\xA9",
                          "\"Quoted\" Carl", "D\xC3\xA1niel",   "Eve, the Second", "Fritz"};
  // Fills slots 0, 2, 4 up to 14, which are among the indexes with the highest weights below; the
  // other names stay empty.
  for (int i = 0; i < 8; ++i) names[static_cast<size_t>(i * 2)] = kNames[i];
  std::vector<double> userWeights;
  // A low index writes far more than a high one: index 0 weighs about 700 times as much as index
  // 299. The 5 flattens the top and keeps index 0 from dividing by zero.
  for (int i = 0; i < kUserids; ++i) userWeights.push_back(1 / std::pow(i + 5.0, 1.6));
  const std::vector<double> users = cumulativeOf(userWeights);
  const std::vector<double> hours =
      cumulativeOf({1.2, 0.7, 0.4, 0.3, 0.3, 0.5, 1.0, 1.8, 2.6, 3.0, 3.2, 3.4,
                    3.6, 3.3, 3.1, 3.2, 3.5, 3.9, 4.4, 5.2, 5.9, 6.1, 4.6, 2.6});
  const std::array<double, kWeekdays> dayFactor = {0.55, 1.05, 1.1, 1.08, 1.0, 0.95, 0.65};

  std::vector<Message> messages;
  for (int64_t d = first; d <= last; ++d) {
    if (d >= outageFrom && d <= outageTo) continue;
    // One sine wave a year, between 0.75 and 1.25, starting at 1 on the first day.
    const double season =
        1 + 0.25 * std::sin(2 * std::numbers::pi * static_cast<double>(d - first) / 365);
    const double trend =
        1 + 0.4 * static_cast<double>(d - first) / static_cast<double>(last - first);
    // The random factor runs from 0.75 to just under 1.25. At the very start, where season and
    // trend are 1, a weekday of factor 1.08 gets about 41 to 67 messages.
    const int n = static_cast<int>(
        std::lround(50 * season * trend * dayFactor[weekdayOf(d)] * (0.75 + 0.5 * rng.uniform())));
    // A braced list is evaluated left to right, so the hour is always drawn before the user.
    for (int i = 0; i < n; ++i)
      messages.push_back({d, pick(hours, rng.uniform()), pick(users, rng.uniform())});
  }

  Tally<int64_t> byDay, byWeek, byYear;
  Tally<std::string> byMonth;
  Tally<int> byHour, byWeekday;
  Tally<std::pair<int, int>> byHourWeekday;
  std::map<int, int64_t> perUser;
  for (const Message& m : messages) {
    const std::string date = dateText(m.day);
    byDay.add(m.day, m.user);
    // The key is the day on which the week ends, weekday 6: a message on weekday 2 is moved on by
    // 4 days. The last key may therefore lie after the last day of the period.
    byWeek.add(m.day + (6 - weekdayOf(m.day)), m.user);
    byMonth.add(date.substr(0, 7), m.user);
    byYear.add(std::stoll(date.substr(0, 4)), m.user);
    byHour.add(m.hour, m.user);
    byWeekday.add(weekdayOf(m.day), m.user);
    byHourWeekday.add({m.hour, weekdayOf(m.day)}, m.user);
    ++perUser[m.user];
  }

  SampleTables out;
  const int64_t total = static_cast<int64_t>(messages.size());
  const int64_t periodDays = last - first + 1;
  out.totals = tableOf("totals", false,
                       {"messages", "userids", "first_date", "last_date", "period_days",
                        "days_with_messages", "average_per_day"});
  out.totals.rows.push_back({total, static_cast<int64_t>(perUser.size()), dateText(first),
                             dateText(last), periodDays,
                             static_cast<int64_t>(byDay.messages.size()),
                             static_cast<double>(total) / static_cast<double>(periodDays)});

  for (bool u : {false, true}) {
    // In the userids pass the base is the number of different authors. One who writes at several
    // hours counts in each, so those percentages can add up to more than 100.
    const double all = u ? static_cast<double>(perUser.size()) : static_cast<double>(total);
    Table hoursTable = tableOf("hours", u, {"hour", "messages", "average", "percent"});
    for (int h = 0; h < kHours; ++h) {
      const int64_t c = byHour.count(h, u);
      // The average is over all days of the period, those of the outage included.
      hoursTable.rows.push_back({int64_t{h}, c, static_cast<double>(c) / periodDays,
                                 100.0 * static_cast<double>(c) / all});
    }
    out.charts.push_back(std::move(hoursTable));
    Table weekdays = tableOf("weekdays", u, {"weekday", "messages", "percent"});
    for (int d = 0; d < kWeekdays; ++d) {
      const int64_t c = byWeekday.count(d, u);
      weekdays.rows.push_back({std::string(kWeekdayNames[static_cast<size_t>(d)]), c,
                               100.0 * static_cast<double>(c) / all});
    }
    out.charts.push_back(std::move(weekdays));
    Table card = tableOf("hours-by-weekday", u, {"hour", "weekday", "messages"});
    for (int h = 0; h < kHours; ++h)
      for (int d = 0; d < kWeekdays; ++d)
        card.rows.push_back({int64_t{h}, std::string(kWeekdayNames[static_cast<size_t>(d)]),
                             byHourWeekday.count({h, d}, u)});
    out.charts.push_back(std::move(card));
    Table days = tableOf("days", u, {"date", "messages"});
    // Only days with messages get a row, while the hour and weekday tables above also show zeros.
    // The value comes from count(), as c holds messages even in the userids pass.
    for (const auto& [d, c] : byDay.messages) days.rows.push_back({dateText(d), byDay.count(d, u)});
    out.charts.push_back(std::move(days));
    Table weeks = tableOf("weeks", u, {"week_ending", "messages"});
    for (const auto& [d, c] : byWeek.messages)
      weeks.rows.push_back({dateText(d), byWeek.count(d, u)});
    out.charts.push_back(std::move(weeks));
    Table months = tableOf("months", u, {"month", "messages"});
    for (const auto& [m, c] : byMonth.messages) months.rows.push_back({m, byMonth.count(m, u)});
    out.charts.push_back(std::move(months));
    Table years = tableOf("years", u, {"year", "messages"});
    for (const auto& [y, c] : byYear.messages) years.rows.push_back({y, byYear.count(y, u)});
    out.charts.push_back(std::move(years));
  }

  // Each author's months and years, for the tables of change over time.
  std::map<int, std::set<int64_t>> monthsOf, yearsOf;
  for (const Message& m : messages) {
    const std::string date = dateText(m.day);
    // Months are numbered through, so that month - 1 also works across a new year: 2024-04 is 2024
    // * 12 + 3 = 24291.
    monthsOf[m.user].insert(std::stoll(date.substr(0, 4)) * 12 + std::stoll(date.substr(5, 2)) - 1);
    yearsOf[m.user].insert(std::stoll(date.substr(0, 4)));
  }
  out.authorsOverTime = tableOf("authors-over-time", true,
                                {"month", "active", "new", "returning", "staying", "leavers", "provisional"});
  const std::string lastText = dateText(last);
  const int64_t lastMonth = std::stoll(lastText.substr(0, 4)) * 12 + std::stoll(lastText.substr(5, 2)) - 1;
  // Fourteen months, 2023-03 to 2024-04, which is the whole period.
  for (int64_t month = lastMonth - 13; month <= lastMonth; ++month) {
    int64_t active = 0, fresh = 0, staying = 0, leavers = 0;
    for (const auto& [user, months] : monthsOf) {
      // An author leaves in the last month with a message, and is active in that month too. In the
      // final row everyone active therefore counts as a leaver.
      leavers += *months.rbegin() == month;
      if (!months.contains(month)) continue;
      ++active;
      fresh += *months.begin() == month;
      // A new author has no earlier month, so nobody is both new and staying, and the rest of the
      // active ones are returning. Someone who writes in March, April and June is new, then
      // staying, then returning.
      staying += months.contains(month - 1);
    }
    // month % 12 counts from 0, so values below 9 are January to September and need the leading
    // zero.
    const std::string label = std::to_string(month / 12) + (month % 12 < 9 ? "-0" : "-") + std::to_string(month % 12 + 1);
    // The last 12 months are provisional, here from 2023-05 on; only the first two rows say no.
    out.authorsOverTime.rows.push_back({label, active, fresh, active - fresh - staying, staying, leavers,
                                        std::string(month > lastMonth - 12 ? "yes" : "no")});
  }
  std::map<int64_t, std::map<int64_t, int64_t>> cohort;  // first year -> years later -> authors
  int64_t lastYear = 0;
  for (const auto& [user, years] : yearsOf) {
    // An author's first year is always at distance 0, so later[0] is the size of the cohort.
    for (int64_t y : years) ++cohort[*years.begin()][y - *years.begin()];
    lastYear = std::max(lastYear, *years.rbegin());
  }
  std::vector<std::string> cohortColumns = {"year", "authors"};
  // The earliest cohort has the longest span and sets the number of columns; begin() needs at
  // least one author.
  for (int64_t k = 0; k <= lastYear - cohort.begin()->first; ++k) cohortColumns.push_back(std::to_string(k));
  out.cohorts = tableOf("cohorts", true, cohortColumns);
  for (auto& [first, later] : cohort) {
    std::vector<Value> row = {std::to_string(first), later[0]};
    // Stops at the last year, so later cohorts get shorter rows. The lookup enters a 0 for a year
    // in which nobody of the cohort wrote, which is why later is not const.
    for (int64_t k = 0; first + k <= lastYear; ++k) row.emplace_back(later[k]);
    out.cohorts.rows.push_back(std::move(row));
  }
  out.calendar = tableOf("calendar", false, {"date", "weekday", "messages"});
  for (const auto& [d, c] : byDay.messages)
    out.calendar.rows.push_back({dateText(d), std::string(kWeekdayNames[static_cast<size_t>(weekdayOf(d))]), c});

  out.userids = tableOf("userids", false, {"userid", "name", "messages"});
  for (const auto& [user, c] : perUser)
    out.userids.rows.push_back(
        {ids[static_cast<size_t>(user)], names[static_cast<size_t>(user)], c});
  out.charts.push_back(out.userids);
  return out;
}

HtmlReport sampleReport() {
  SampleTables tables = sampleTables();
  HtmlReport r;
  r.database = "FORUM.12";
  r.generated = "2024-05-02 09:30";
  r.totals = tables.totals;
  r.charts = tables.charts;
  r.topUserids = tableOf("userids", false, {"userid", "name", "messages"});
  std::vector<std::vector<Value>> rows = tables.userids.rows;
  // Stable, so userids with equal counts keep their index order and the choice of 20 does not
  // depend on the library's sort.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    return std::get<int64_t>(a[2]) > std::get<int64_t>(b[2]);
  });
  // The minimum keeps resize from adding empty rows when there are fewer than 20 userids.
  rows.resize(std::min<size_t>(rows.size(), 20));
  r.topUserids.rows = std::move(rows);
  r.authorsOverTime = tables.authorsOverTime;
  r.cohorts = tables.cohorts;
  r.calendar = tables.calendar;
  return r;
}

}  // namespace palimber::report::testing
