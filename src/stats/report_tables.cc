#include "stats/report_tables.h"

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <optional>

#include "core/number_text.h"
#include "db/find_record.h"
#include "stats/bucket_list.h"
#include "stats/statistics.h"
#include "stats/userid_positions.h"

namespace palimber {
namespace {

using report::Table;
using report::Value;

constexpr int kHours = 24;
constexpr int kWeekdays = 7;
constexpr const char* kDayNames[kWeekdays] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

std::string dayName(int weekday) {
  return weekday >= 0 && weekday < kWeekdays ? kDayNames[weekday] : "???";
}

// Damaged records (hour above 23, weekday 7) count in none of the hour and
// weekday tables, as in the dialogue's reports.
bool clockValid(const MessageRecord& r) {
  return hourOfRecord(r) < kHours && weekdayOfRecord(r) < kWeekdays;
}

double ratio(double a, double b) { return b != 0 ? a / b : 0.0; }
float ratio(float a, float b) { return b != 0 ? a / b : 0.0f; }

class Base : public TableAccumulator {
 public:
  Base(RunState& state, const TableQuery& q) : state_(state), query_(q) {}

 protected:
  Table start(std::vector<std::string> columns) const {
    Table t;
    t.report = tableReportName(query_.report);
    t.count = useridMode() ? "userids" : "messages";
    t.database = state_.databaseName;
    t.columns = std::move(columns);
    return t;
  }
  bool useridMode() const { return query_.mode == StatsMode::kUserids; }
  // A bucket list's growth goes through the memory check; a refusal spoils
  // the table.
  std::function<bool(int64_t)> growthCheck() {
    return [this](int64_t bytes) {
      if (!checkFreeMemory(state_, bytes)) refused_ = true;
      return !refused_;
    };
  }
  std::string countName() const { return useridMode() ? "userids" : "messages"; }
  int64_t useridCount() const { return state_.useridCount(); }

  RunState& state_;
  TableQuery query_;
};

// Runs of equal dates in database order, as the days with messages count.
struct DayRuns {
  void step(PackedDate d) {
    if (count == 0 || d != last) ++count;
    last = d;
  }
  int64_t count = 0;
  PackedDate last = 0;
};

class TotalsAcc : public Base {
 public:
  using Base::Base;
  void step(const MessageRecord& r) override {
    if (records_ == 0) first_ = r.date;
    ++records_;
    days_.step(r.date);
  }
  Table finish() override {
    Table t = start({"messages", "userids", "first_date", "last_date", "period_days",
                     "days_with_messages", "average_per_day"});
    t.count = "messages";
    const PackedDate last = records_ ? days_.last : PackedDate{0};
    const PackedDate first = records_ ? first_ : PackedDate{0};
    const int64_t period = int64_t{dayNumber(last)} - dayNumber(first) + 1;
    const double average = period > 0 ? static_cast<double>(records_) / period : 0.0;
    t.rows.push_back({records_, useridCount(), isoDateText(first), isoDateText(last), period,
                      days_.count, average});
    return t;
  }

 private:
  int64_t records_ = 0;
  PackedDate first_ = 0;
  DayRuns days_;
};

class UseridsAcc : public Base {
 public:
  UseridsAcc(RunState& s, const TableQuery& q)
      : Base(s, q), positions_(s.useridList), counts_(s.useridList.size() + 1, 0) {}
  void step(const MessageRecord& r) override {
    ++counts_[static_cast<size_t>(positions_.find(r.userid))];
  }
  Table finish() override {
    Table t = start({"userid", "messages"});
    t.count = "messages";
    std::vector<size_t> order(state_.useridList.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (query_.top >= 0) {
      // Most first; equal counts in userid order.
      std::stable_sort(order.begin(), order.end(),
                       [&](size_t a, size_t b) { return counts_[a + 1] > counts_[b + 1]; });
      if (order.size() > static_cast<size_t>(query_.top)) order.resize(static_cast<size_t>(query_.top));
    }
    for (size_t i : order)
      t.rows.push_back({useridText(state_.useridList[i]), counts_[i + 1]});
    return t;
  }

 private:
  UseridPositions positions_;
  std::vector<int64_t> counts_;
};

class HistoryAcc : public Base {
 public:
  using Base::Base;
  void step(const MessageRecord& r) override {
    if (r.userid != query_.userid) return;
    if (count_ != 0 && r.date == date_) {
      ++count_;
      return;
    }
    flush();
    date_ = r.date;
    weekday_ = weekdayOfRecord(r);
    count_ = 1;
  }
  Table finish() override {
    flush();
    return std::move(table_);
  }

 private:
  void flush() {
    if (table_.columns.empty()) {
      table_ = start({"date", "weekday", "messages"});
      table_.count = "messages";
    }
    if (count_ != 0) table_.rows.push_back({isoDateText(date_), dayName(weekday_), count_});
  }
  Table table_;
  PackedDate date_ = 0;
  int weekday_ = 0;
  int64_t count_ = 0;
};

// The userid-mode table of the hour and weekday reports: `perUserid` masks
// for each position of the userid list; position 0 gathers the userids
// not in the list and is never counted.
class Masks {
 public:
  Masks(const std::vector<UseridNumber>& list, size_t perUserid)
      : positions_(list), per_(perUserid), masks_((list.size() + 1) * perUserid, 0) {}
  void set(UseridNumber u, size_t slot, int bit) {
    masks_[static_cast<size_t>(positions_.find(u)) * per_ + slot] |= uint32_t{1} << bit;
  }
  // How many positions from 1 on have each bit set in mask `slot`.
  std::array<int64_t, kHours> count(size_t slot) const {
    std::array<int64_t, kHours> totals{};
    for (size_t i = per_ + slot; i < masks_.size(); i += per_) {
      for (uint32_t m = masks_[i]; m != 0; m &= m - 1) ++totals[static_cast<size_t>(std::countr_zero(m))];
    }
    return totals;
  }

 private:
  UseridPositions positions_;
  size_t per_;
  std::vector<uint32_t> masks_;
};

class HoursAcc : public Base {
 public:
  HoursAcc(RunState& s, const TableQuery& q) : Base(s, q) {
    if (useridMode()) masks_.emplace(s.useridList, 1);
  }
  void step(const MessageRecord& r) override {
    if (clockValid(r)) {
      if (masks_) {
        masks_->set(r.userid, 0, hourOfRecord(r));
      } else {
        ++counts_[static_cast<size_t>(hourOfRecord(r))];
      }
    }
    days_.step(r.date);
    ++records_;
  }
  Table finish() override {
    Table t = start({"hour", countName(), "average", "percent"});
    const std::array<int64_t, kHours> totals = masks_ ? masks_->count(0) : counts_;
    for (int h = 0; h < kHours; ++h) {
      const int64_t total = totals[static_cast<size_t>(h)];
      if (masks_) {
        // The dialogue's single precision, shown in full.
        const float f = static_cast<float>(total);
        t.rows.push_back({int64_t{h}, total, double{ratio(f, static_cast<float>(days_.count))},
                          double{ratio(f, static_cast<float>(useridCount())) * 100.0f}});
      } else {
        const double d = static_cast<double>(total);
        t.rows.push_back({int64_t{h}, total, ratio(d, static_cast<double>(days_.count)),
                          ratio(d, static_cast<double>(state_.recordCount)) * 100.0});
      }
    }
    return t;
  }

 private:
  std::array<int64_t, kHours> counts_{};
  std::optional<Masks> masks_;
  DayRuns days_;
  int64_t records_ = 0;
};

class WeekdaysAcc : public Base {
 public:
  WeekdaysAcc(RunState& s, const TableQuery& q) : Base(s, q) {
    if (useridMode()) masks_.emplace(s.useridList, 1);
  }
  void step(const MessageRecord& r) override {
    ++records_;
    if (!clockValid(r)) return;
    if (masks_) {
      masks_->set(r.userid, 0, weekdayOfRecord(r));
    } else {
      ++counts_[static_cast<size_t>(weekdayOfRecord(r))];
    }
  }
  Table finish() override {
    Table t = start({"weekday", countName(), "percent"});
    const std::array<int64_t, kHours> bits = masks_ ? masks_->count(0) : std::array<int64_t, kHours>{};
    for (int d = 0; d < kWeekdays; ++d) {
      if (masks_) {
        const int64_t total = bits[static_cast<size_t>(d)];
        t.rows.push_back({dayName(d), total,
                          double{ratio(static_cast<float>(total), static_cast<float>(useridCount())) *
                                 100.0f}});
      } else {
        const int64_t total = counts_[static_cast<size_t>(d)];
        t.rows.push_back({dayName(d), total,
                          ratio(static_cast<double>(total), static_cast<double>(state_.recordCount)) * 100.0});
      }
    }
    return t;
  }

 private:
  std::array<int64_t, kWeekdays> counts_{};
  std::optional<Masks> masks_;
  int64_t records_ = 0;
};

class HourWeekdayAcc : public Base {
 public:
  HourWeekdayAcc(RunState& s, const TableQuery& q) : Base(s, q) {
    if (useridMode()) masks_.emplace(s.useridList, kWeekdays);
  }
  void step(const MessageRecord& r) override {
    if (!clockValid(r)) return;
    const int h = hourOfRecord(r), d = weekdayOfRecord(r);
    if (masks_) {
      masks_->set(r.userid, static_cast<size_t>(d), h);
    } else {
      ++counts_[static_cast<size_t>(h)][static_cast<size_t>(d)];
    }
  }
  Table finish() override {
    Table t = start({"hour", "weekday", countName()});
    if (masks_) {
      for (int d = 0; d < kWeekdays; ++d) {
        const std::array<int64_t, kHours> totals = masks_->count(static_cast<size_t>(d));
        for (int h = 0; h < kHours; ++h)
          counts_[static_cast<size_t>(h)][static_cast<size_t>(d)] = totals[static_cast<size_t>(h)];
      }
    }
    for (int h = 0; h < kHours; ++h)
      for (int d = 0; d < kWeekdays; ++d)
        t.rows.push_back({int64_t{h}, dayName(d), counts_[static_cast<size_t>(h)][static_cast<size_t>(d)]});
    return t;
  }

 private:
  std::array<std::array<int64_t, kWeekdays>, kHours> counts_{};
  std::optional<Masks> masks_;
};

// Dates, weeks, months and years, found in database order as the
// dialogue's period reports find them.
class PeriodAcc : public Base {
 public:
  PeriodAcc(RunState& s, const TableQuery& q) : Base(s, q) {
    if (useridMode()) bucket_.emplace(growthCheck());
  }
  void step(const MessageRecord& r) override {
    if (!any_) {
      period_.start(r);
      any_ = true;
    }
    if (!opens(r)) {
      take(r);
    } else {
      emit();
      makeCurrent(r);
      count_ = 0;
      if (bucket_) bucket_->empty();
      take(r);
    }
    // A week is labelled with the date of its last record.
    if (query_.report == TableReport::kWeeks) makeCurrent(r);
  }
  Table finish() override {
    if (columns_.columns.empty()) columns_ = start({label(), countName()});
    if (any_) emit();
    return std::move(columns_);
  }

 private:
  std::string label() const {
    switch (query_.report) {
      case TableReport::kDays: return "date";
      case TableReport::kWeeks: return "week_ending";
      case TableReport::kMonths: return "month";
      default: return "year";
    }
  }
  bool opens(const MessageRecord& r) const {
    switch (query_.report) {
      case TableReport::kDays: return r.date != period_.currentDate;
      case TableReport::kWeeks: return period_.currentWeekday > weekdayOfRecord(r);
      case TableReport::kMonths: return monthOfRecord(r) != period_.currentMonth;
      default: return yearOfRecord(r) != period_.currentYear;
    }
  }
  void makeCurrent(const MessageRecord& r) {
    period_.currentDate = r.date;
    period_.currentWeekday = weekdayOfRecord(r);
    period_.currentMonth = monthOfRecord(r);
    if (query_.report != TableReport::kDays && query_.report != TableReport::kWeeks)
      period_.currentYear = yearOfRecord(r);
  }
  void take(const MessageRecord& r) {
    if (bucket_) {
      if (!bucket_->insert(r.userid)) refused_ = true;
    } else {
      ++count_;
    }
  }
  void emit() {
    if (columns_.columns.empty()) columns_ = start({label(), countName()});
    const int64_t count = bucket_ ? bucket_->entryCount() : count_;
    const int64_t year = 1970 + int64_t{period_.currentYear};
    Value labelValue;
    switch (query_.report) {
      case TableReport::kDays:
      case TableReport::kWeeks:
        labelValue = isoDateText(period_.currentDate);
        break;
      case TableReport::kMonths:
        labelValue = plainNumberText(year) + "-" + leadingZeroText(period_.currentMonth);
        break;
      default:
        labelValue = year;
        break;
    }
    columns_.rows.push_back({labelValue, count});
  }

  PeriodState period_;
  bool any_ = false;
  int64_t count_ = 0;
  std::optional<BucketList> bucket_;
  Table columns_;
};

class HourRangeAcc : public Base {
 public:
  HourRangeAcc(RunState& s, const TableQuery& q) : Base(s, q) {
    if (useridMode()) bucket_.emplace(growthCheck());
  }
  void step(const MessageRecord& r) override {
    const int hour = hourOfRecord(r);
    if (hour < query_.fromHour || hour > query_.toHour) return;
    if (bucket_) {
      if (!bucket_->insert(r.userid)) refused_ = true;
    } else {
      ++count_;
    }
  }
  Table finish() override {
    Table t = start({"from", "to", countName()});
    t.rows.push_back({int64_t{query_.fromHour}, int64_t{query_.toHour},
                      bucket_ ? bucket_->entryCount() : count_});
    return t;
  }

 private:
  std::optional<BucketList> bucket_;
  int64_t count_ = 0;
};

// The first record of the date range: the first dated on the beginning
// date, or the one after the last dated before it (a search by halving,
// which relies on ascending dates, as the dialogue's does).
int64_t rangeStart(RunState& state, PackedDate beginning) {
  if (beginning == 0 || state.recordCount == 0) return 1;
  int64_t n = findRecord(state, beginning, FindMode::kByDate);
  if (!(n >= 1 && state.currentRecord.date == beginning)) return n + 1;
  while (n > 1) {
    fetchRecord(state, n - 1);
    if (state.currentRecord.date < beginning) break;
    --n;
  }
  return n;
}

int64_t checkedAmount(RunState& state, const TableQuery& q) {
  const int64_t n = state.useridCount();
  const bool byUserid = q.mode == StatsMode::kUserids;
  switch (q.report) {
    case TableReport::kUserids: return 12 * n;
    case TableReport::kHours:
    case TableReport::kWeekdays: return byUserid ? 4 * n : 0;
    case TableReport::kHoursByWeekday: return byUserid ? 28 * n : 0;
    case TableReport::kDays:
    case TableReport::kWeeks:
    case TableReport::kMonths:
    case TableReport::kYears:
    case TableReport::kDateRange:
    case TableReport::kHourRange: return byUserid ? 4 * n : 0;
    default: return 0;
  }
}

}  // namespace

const char* tableReportName(TableReport report) {
  switch (report) {
    case TableReport::kTotals: return "totals";
    case TableReport::kUserids: return "userids";
    case TableReport::kHistory: return "history";
    case TableReport::kHours: return "hours";
    case TableReport::kDays: return "days";
    case TableReport::kWeeks: return "weeks";
    case TableReport::kMonths: return "months";
    case TableReport::kYears: return "years";
    case TableReport::kWeekdays: return "weekdays";
    case TableReport::kHoursByWeekday: return "hours-by-weekday";
    case TableReport::kDateRange: return "date-range";
    case TableReport::kHourRange: return "hour-range";
  }
  return "totals";
}

std::string isoDateText(PackedDate date) {
  std::string text = dateText(date);
  std::replace(text.begin(), text.end(), '/', '-');
  return text;
}

std::unique_ptr<TableAccumulator> makeAccumulator(RunState& state, const TableQuery& q) {
  if (const int64_t amount = checkedAmount(state, q); amount > 0 && !checkFreeMemory(state, amount))
    return nullptr;
  switch (q.report) {
    case TableReport::kTotals: return std::make_unique<TotalsAcc>(state, q);
    case TableReport::kUserids: return std::make_unique<UseridsAcc>(state, q);
    case TableReport::kHistory: return std::make_unique<HistoryAcc>(state, q);
    case TableReport::kHours: return std::make_unique<HoursAcc>(state, q);
    case TableReport::kWeekdays: return std::make_unique<WeekdaysAcc>(state, q);
    case TableReport::kHoursByWeekday: return std::make_unique<HourWeekdayAcc>(state, q);
    case TableReport::kDays:
    case TableReport::kWeeks:
    case TableReport::kMonths:
    case TableReport::kYears: return std::make_unique<PeriodAcc>(state, q);
    case TableReport::kHourRange: return std::make_unique<HourRangeAcc>(state, q);
    case TableReport::kDateRange: break;
  }
  return nullptr;
}

bool runAccumulators(RunState& state, std::vector<std::unique_ptr<TableAccumulator>>& accs,
                     std::vector<Table>* tables) {
  PeriodState period;
  bool refused = false;
  scanRecords(state, 1, period, [&](const MessageRecord& r, PeriodState&) {
    for (auto& a : accs) a->step(r);
    // A refusal has printed its line; the scan need not go on.
    for (auto& a : accs) refused = refused || a->refused();
    return !refused;
  });
  if (refused) return false;
  tables->clear();
  for (auto& a : accs) tables->push_back(a->finish());
  return true;
}

bool tableOf(RunState& state, const TableQuery& q, Table* table) {
  if (q.report == TableReport::kDateRange) {
    const bool byUserid = q.mode == StatsMode::kUserids;
    if (byUserid && !checkFreeMemory(state, 4 * state.useridCount())) return false;
    std::optional<BucketList> bucket;
    if (byUserid) bucket.emplace([&state](int64_t bytes) { return checkFreeMemory(state, bytes); });
    int64_t count = 0;
    PeriodState period;
    scanRecords(state, rangeStart(state, q.fromDate), period,
                [&](const MessageRecord& r, PeriodState&) {
                  if (q.toDate != 0 && r.date > q.toDate) return false;
                  if (bucket) {
                    if (!bucket->insert(r.userid)) return false;
                  } else {
                    ++count;
                  }
                  return true;
                });
    Table t;
    t.report = tableReportName(q.report);
    t.count = byUserid ? "userids" : "messages";
    t.database = state.databaseName;
    t.columns = {"from", "to", t.count};
    t.rows.push_back({isoDateText(q.fromDate), isoDateText(q.toDate),
                      bucket ? bucket->entryCount() : count});
    *table = std::move(t);
    return true;
  }
  std::vector<std::unique_ptr<TableAccumulator>> accs;
  accs.push_back(makeAccumulator(state, q));
  if (!accs.back()) return false;
  std::vector<Table> tables;
  if (!runAccumulators(state, accs, &tables)) return false;
  *table = std::move(tables.front());
  return true;
}

}  // namespace palimber
