#include "stats/report_tables.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <barrier>
#include <bit>
#include <exception>
#include <optional>
#include <thread>
#include <unordered_map>
#include <tuple>
#include <unordered_set>

#include "console/print.h"
#include "core/number_text.h"
#include "db/find_record.h"
#include "stats/statistics.h"
#include "stats/userid_positions.h"

#include "stats/authors_acc.h"
#include "stats/authors_over_time_acc.h"
#include "stats/calendar_acc.h"
#include "stats/cohorts_acc.h"
#include "stats/table_scan.h"

namespace palimber {
namespace tables {

class TotalsAcc final : public StepsOf<TotalsAcc> {
 public:
  using StepsOf::StepsOf;
  void step(const MessageRecord& r, int64_t) { days_.step(r.date); }
  void merge(Acc& next) override { days_.merge(static_cast<TotalsAcc&>(next).days_); }
  int64_t days() const { return days_.count; }
  Table finish() override {
    Table t = start({"messages", "userids", "first_date", "last_date", "period_days",
                     "days_with_messages", "average_per_day"});
    t.count = "messages";
    const int64_t period = int64_t{dayNumber(days_.last)} - dayNumber(days_.first) + 1;
    const double average = period > 0 ? static_cast<double>(recordCount()) / period : 0.0;
    t.rows.push_back({recordCount(), useridCount(), isoDateText(days_.first),
                      isoDateText(days_.last), period, days_.count, average});
    return t;
  }

 private:
  DayRuns days_;
};

class UseridsAcc final : public StepsOf<UseridsAcc> {
 public:
  // A piece holds fewer records than 2^32, so a word counts them.
  UseridsAcc(const Shared& sh, const TableQuery& q, PositionWords& w)
      : StepsOf(sh, q, w), offset_(w.reserve(1, WordJoin::kSum)) {}
  void step(const MessageRecord&, int64_t pos) { ++*words_.at(pos, offset_); }
  // The counts are joined with the pieces' words.
  void merge(Acc&) override {}
  Table finish() override {
    Table t = start({"userid", "messages"});
    t.count = "messages";
    const std::vector<UseridNumber>& list = sh_.state.useridList;
    auto countAt = [&](size_t i) { return int64_t{*words_.at(static_cast<int64_t>(i + 1), offset_)}; };
    std::vector<size_t> order(list.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (q_.top >= 0) {
      // Most first; equal counts in userid order.
      std::stable_sort(order.begin(), order.end(),
                       [&](size_t a, size_t b) { return countAt(a) > countAt(b); });
      if (order.size() > static_cast<size_t>(q_.top)) order.resize(static_cast<size_t>(q_.top));
    }
    t.rows.resize(order.size());
    auto make = [&](size_t from, size_t to) {
      for (size_t k = from; k < to; ++k) t.rows[k] = {useridText(list[order[k]]), countAt(order[k])};
    };
    forEachRun(sh_.state.workers, order.size(), kRowRun, make);
    return t;
  }

 private:
  size_t offset_;
};

class HistoryAcc final : public StepsOf<HistoryAcc> {
 public:
  using StepsOf::StepsOf;
  void step(const MessageRecord& r, int64_t) {
    if (!seen_) {
      first_ = r;
      seen_ = true;
    }
    if (r.userid != q_.userid &&
        std::find(q_.alsoUserids.begin(), q_.alsoUserids.end(), r.userid) == q_.alsoUserids.end())
      return;
    if (!runs_.empty() && runs_.back().date == r.date) {
      ++runs_.back().count;
    } else {
      runs_.push_back({r.date, weekdayOfRecord(r), 1});
    }
  }
  void merge(Acc& next) override {
    auto& b = static_cast<HistoryAcc&>(next);
    if (!seen_ && b.seen_) {
      first_ = b.first_;
      seen_ = true;
    }
    size_t i = 0;
    if (!runs_.empty() && !b.runs_.empty() && runs_.back().date == b.runs_.front().date) {
      runs_.back().count += b.runs_.front().count;
      i = 1;
    }
    runs_.insert(runs_.end(), b.runs_.begin() + static_cast<std::ptrdiff_t>(i), b.runs_.end());
  }
  Table finish() override {
    Table t = start({"date", "weekday", "messages"});
    t.count = "messages";
    // The dialogue counts from the date and weekday of the scan's first
    // record: a first run on that date shows that record's weekday.
    if (!runs_.empty() && runs_.front().date == first_.date) runs_.front().weekday = weekdayOfRecord(first_);
    for (const Run& r : runs_) t.rows.push_back({isoDateText(r.date), dayName(r.weekday), r.count});
    return t;
  }

 private:
  struct Run {
    PackedDate date;
    int weekday;
    int64_t count;
  };
  std::vector<Run> runs_;
  MessageRecord first_;
  bool seen_ = false;
};

// What the masks of every position from 1 on hold, counted.
struct MaskTally {
  std::vector<std::array<int64_t, kHours>> bits;  // per mask: positions with each bit
  std::array<int64_t, kHours> any{};              // positions with each bit in some mask
  std::array<int64_t, kWeekdays> nonZero{};       // per mask: positions with any bit
};

// The userid-mode table of the hour and weekday reports: `per` masks for
// each position of the userid list; position 0 gathers the userids not in
// the list and is never counted.
class Masks {
 public:
  Masks(PositionWords& words, size_t per)
      : words_(words), per_(per), offset_(words.reserve(per, WordJoin::kOr)) {}
  void set(int64_t pos, size_t slot, int bit) { words_.at(pos, offset_)[slot] |= uint32_t{1} << bit; }

  // The counts over the positions from 1 on, made in one pass (in runs
  // side by side when there are workers) once the pieces are joined.
  using Tally = MaskTally;
  const Tally& tally(WorkerPool* workers) {
    if (tally_) return *tally_;
    const size_t n = positions();
    auto count = [&](size_t from, size_t to, Tally& t) {
      t.bits.assign(per_, {});
      for (size_t p = from + 1; p <= to; ++p) {
        uint32_t all = 0;
        for (size_t k = 0; k < per_; ++k) {
          const uint32_t m = maskAt(p, k);
          all |= m;
          if (k < kWeekdays) t.nonZero[k] += m != 0;
          for (uint32_t b = m; b != 0; b &= b - 1) ++t.bits[k][static_cast<size_t>(std::countr_zero(b))];
        }
        for (; all != 0; all &= all - 1) ++t.any[static_cast<size_t>(std::countr_zero(all))];
      }
    };
    constexpr size_t kRun = 8192;
    std::vector<Tally> parts((n + kRun - 1) / kRun);
    auto run = [&](size_t from, size_t to) {
      for (size_t r = from; r < to; ++r) count(r * kRun, std::min(n, (r + 1) * kRun), parts[r]);
    };
    forEachRun(workers, parts.size(), 1, run);
    Tally& t = tally_.emplace();
    t.bits.assign(per_, {});
    for (const Tally& part : parts) {
      for (size_t k = 0; k < per_; ++k)
        for (int b = 0; b < kHours; ++b) t.bits[k][static_cast<size_t>(b)] += part.bits[k][static_cast<size_t>(b)];
      for (int b = 0; b < kHours; ++b) t.any[static_cast<size_t>(b)] += part.any[static_cast<size_t>(b)];
      for (int d = 0; d < kWeekdays; ++d) t.nonZero[static_cast<size_t>(d)] += part.nonZero[static_cast<size_t>(d)];
    }
    return t;
  }

 private:
  size_t positions() const {
    return words_.stride() == 0 ? 0 : words_.size() / words_.stride() - 1;
  }
  uint32_t maskAt(size_t p, size_t k) const {
    return words_.data()[p * words_.stride() + offset_ + k];
  }

  PositionWords& words_;
  size_t per_;
  size_t offset_;
  std::optional<Tally> tally_;
};

// The rows of the hour and weekday reports from their totals.
void hourRows(Table& t, const std::array<int64_t, kHours>& totals, bool byUserid, int64_t days,
              int64_t useridCount, int64_t recordCount) {
  for (int h = 0; h < kHours; ++h) {
    const int64_t total = totals[static_cast<size_t>(h)];
    if (byUserid) {
      // The dialogue's single precision, kept as such.
      const float f = static_cast<float>(total);
      t.rows.push_back({int64_t{h}, total, ratio(f, static_cast<float>(days)),
                        Percent{ratio(f, static_cast<float>(useridCount)) * 100.0f}});
    } else {
      const double d = static_cast<double>(total);
      t.rows.push_back({int64_t{h}, total, ratio(d, static_cast<double>(days)),
                        Percent{ratio(d, static_cast<double>(recordCount)) * 100.0}});
    }
  }
}

void weekdayRows(Table& t, const std::array<int64_t, kWeekdays>& totals, bool byUserid,
                 int64_t useridCount, int64_t recordCount) {
  for (int d = 0; d < kWeekdays; ++d) {
    const int64_t total = totals[static_cast<size_t>(d)];
    if (byUserid) {
      t.rows.push_back(
          {dayName(d), total,
           Percent{ratio(static_cast<float>(total), static_cast<float>(useridCount)) * 100.0f}});
    } else {
      t.rows.push_back({dayName(d), total,
                        Percent{ratio(static_cast<double>(total), static_cast<double>(recordCount)) * 100.0}});
    }
  }
}

// Messages per hour-and-weekday byte. Records of one hour follow one
// another, so a run of equal bytes is counted in a register and added once.
class ClockCounts {
 public:
  void step(uint8_t hourDay) {
    if (hourDay != value_) {
      counts_[value_] += run_;
      value_ = hourDay;
      run_ = 0;
    }
    ++run_;
  }
  // As step() for each of a run of records, the run kept in registers.
  void stepRun(const uint8_t* records, size_t n) {
    uint8_t value = value_;
    int64_t run = run_;
    for (size_t i = 0; i < n; ++i) {
      const uint8_t hourDay = decodeRecord(records + i * kRecordSize).hourDay;
      if (hourDay != value) {
        counts_[value] += run;
        value = hourDay;
        run = 0;
      }
      ++run;
    }
    value_ = value;
    run_ = run;
  }
  void merge(ClockCounts& b) {
    flush();
    b.flush();
    for (size_t i = 0; i < counts_.size(); ++i) counts_[i] += b.counts_[i];
  }
  void flush() {
    counts_[value_] += run_;
    run_ = 0;
  }
  // The records of hour `h` and weekday `d`, both valid; flushed first.
  int64_t at(int h, int d) const { return counts_[static_cast<size_t>(h * 8 + d)]; }
  std::array<int64_t, kHours> hours() const {
    std::array<int64_t, kHours> t{};
    for (int h = 0; h < kHours; ++h)
      for (int d = 0; d < kWeekdays; ++d) t[static_cast<size_t>(h)] += at(h, d);
    return t;
  }
  std::array<int64_t, kWeekdays> weekdays() const {
    std::array<int64_t, kWeekdays> t{};
    for (int h = 0; h < kHours; ++h)
      for (int d = 0; d < kWeekdays; ++d) t[static_cast<size_t>(d)] += at(h, d);
    return t;
  }

 private:
  std::array<int64_t, 256> counts_{};
  uint8_t value_ = 0;
  int64_t run_ = 0;
};

class HoursAcc final : public StepsOf<HoursAcc> {
 public:
  HoursAcc(const Shared& sh, const TableQuery& q, PositionWords& w) : StepsOf(sh, q, w) {
    if (useridMode()) masks_.emplace(w, 1);
  }
  void step(const MessageRecord& r, int64_t pos) {
    if (!masks_) {
      clock_.step(r.hourDay);
    } else if (clockValid(r)) {
      masks_->set(pos, 0, hourOfRecord(r));
    }
    days_.step(r.date);
  }
  void merge(Acc& next) override {
    auto& b = static_cast<HoursAcc&>(next);
    clock_.merge(b.clock_);
    days_.merge(b.days_);
  }
  void seal() override { clock_.flush(); }
  Table finish() override {
    clock_.flush();
    Table t = start({"hour", countName(), "average", "percent"});
    hourRows(t, masks_ ? masks_->tally(sh_.state.workers).bits[0] : clock_.hours(), useridMode(),
             days_.count, useridCount(), recordCount());
    return t;
  }

 private:
  ClockCounts clock_;
  std::optional<Masks> masks_;
  DayRuns days_;
};

class WeekdaysAcc final : public StepsOf<WeekdaysAcc> {
 public:
  WeekdaysAcc(const Shared& sh, const TableQuery& q, PositionWords& w) : StepsOf(sh, q, w) {
    if (useridMode()) masks_.emplace(w, 1);
  }
  bool stepRun(const uint8_t* records, const int64_t*, size_t n) {
    if (masks_) return false;
    clock_.stepRun(records, n);
    return true;
  }
  void step(const MessageRecord& r, int64_t pos) {
    if (!masks_) {
      clock_.step(r.hourDay);
    } else if (clockValid(r)) {
      masks_->set(pos, 0, weekdayOfRecord(r));
    }
  }
  void merge(Acc& next) override { clock_.merge(static_cast<WeekdaysAcc&>(next).clock_); }
  void seal() override { clock_.flush(); }
  Table finish() override {
    clock_.flush();
    Table t = start({"weekday", countName(), "percent"});
    std::array<int64_t, kWeekdays> totals{};
    if (masks_) {
      const std::array<int64_t, kHours>& bits = masks_->tally(sh_.state.workers).bits[0];
      std::copy(bits.begin(), bits.begin() + kWeekdays, totals.begin());
    } else {
      totals = clock_.weekdays();
    }
    weekdayRows(t, totals, useridMode(), useridCount(), recordCount());
    return t;
  }

 private:
  ClockCounts clock_;
  std::optional<Masks> masks_;
};

class HourWeekdayAcc final : public StepsOf<HourWeekdayAcc> {
 public:
  // The hour report's and the weekday report's totals, which the counts
  // per hour and weekday hold as well: a userid wrote in an hour when it
  // did on some weekday.
  std::array<int64_t, kHours> hourTotals() {
    return masks_ ? masks_->tally(sh_.state.workers).any : clock_.hours();
  }
  std::array<int64_t, kWeekdays> weekdayTotals() {
    return masks_ ? masks_->tally(sh_.state.workers).nonZero : clock_.weekdays();
  }
  HourWeekdayAcc(const Shared& sh, const TableQuery& q, PositionWords& w) : StepsOf(sh, q, w) {
    if (useridMode()) masks_.emplace(w, kWeekdays);
  }
  bool stepRun(const uint8_t* records, const int64_t*, size_t n) {
    if (masks_) return false;
    clock_.stepRun(records, n);
    return true;
  }
  void step(const MessageRecord& r, int64_t pos) {
    if (!masks_) {
      clock_.step(r.hourDay);
    } else if (clockValid(r)) {
      masks_->set(pos, static_cast<size_t>(weekdayOfRecord(r)), hourOfRecord(r));
    }
  }
  void merge(Acc& next) override { clock_.merge(static_cast<HourWeekdayAcc&>(next).clock_); }
  void seal() override { clock_.flush(); }
  Table finish() override {
    clock_.flush();
    Table t = start({"hour", "weekday", countName()});
    std::array<std::array<int64_t, kWeekdays>, kHours> counts{};
    for (int d = 0; d < kWeekdays; ++d) {
      const std::array<int64_t, kHours> bits =
          masks_ ? masks_->tally(sh_.state.workers).bits[static_cast<size_t>(d)]
                 : std::array<int64_t, kHours>{};
      for (int h = 0; h < kHours; ++h)
        counts[static_cast<size_t>(h)][static_cast<size_t>(d)] =
            masks_ ? bits[static_cast<size_t>(h)] : clock_.at(h, d);
    }
    for (int h = 0; h < kHours; ++h)
      for (int d = 0; d < kWeekdays; ++d)
        t.rows.push_back({int64_t{h}, dayName(d), counts[static_cast<size_t>(h)][static_cast<size_t>(d)]});
    return t;
  }

 private:
  ClockCounts clock_;
  std::optional<Masks> masks_;
};

// The period tables stepped along with the first of them, that one first.
class PeriodAcc;
struct PeriodsAlong {
  size_t count = 0;
  std::vector<PeriodAcc*> counts, longer;  // message counts; userids of weeks, months, years
  PeriodAcc* day = nullptr;                // userids of days
  bool dayCovers = false;                  // no longer period began after the day did
};

// Dates, weeks, months and years, found in database order as the
// dialogue's period reports find them. A piece keeps its periods in order;
// where it starts inside the period the piece before ends with, the two
// join. In userid mode the first and the last period of a piece keep their
// userids, so that a joined period counts each once.
class PeriodAcc final : public StepsOf<PeriodAcc> {
 public:
  PeriodAcc(const Shared& sh, const TableQuery& q, PositionWords& w)
      : StepsOf(sh, q, w),
        period_(periodOf(q.report)) {
    if (useridMode()) {
      std::tie(stampOffset_, stampShift_) = w.reserveHalf();
      firstSet_.emplace(sh.listed);
      lastSet_.emplace(sh.listed);
    }
  }

  [[gnu::always_inline]] void step(const MessageRecord& r, int64_t pos) {
    // A record of the date and weekday of the one before opens no period
    // and changes no label: in message mode it only counts.
    if (!useridMode() && !periods_.empty() && r.date == lastDate_ &&
        weekdayOfRecord(r) == lastWeekday_) {
      ++periods_.back().count;
      return;
    }
    lastDate_ = r.date;
    lastWeekday_ = weekdayOfRecord(r);
    if (periods_.empty()) {
      state_.start(r);
      first_ = r;
      open(r);
    } else if (opens(r, state_)) {
      makeCurrent(r, state_);
      open(r);
    }
    take(r, pos);
    // A week is labelled with the date of its last record.
    if (q_.report == TableReport::kWeeks) makeCurrent(r, state_);
    periods_.back().labelDate = state_.currentDate;
  }

  // Period tables that follow one another (the page's eight) step each
  // record together. A record of the date and weekday of the one before
  // opens no period of any of them: the message counts only count, and a
  // userid seen in the day already was seen in every longer period, when
  // none of those began after the day did.
  size_t stepAlong(std::unique_ptr<Acc>* accs, size_t count, const uint8_t* records, const int64_t* pos,
                   size_t n) override {
    if (!along_) {
      PeriodsAlong& g = along_.emplace();
      for (size_t k = 0; k < count; ++k) {
        auto* a = dynamic_cast<PeriodAcc*>(accs[k].get());
        if (a == nullptr) break;
        ++g.count;
        if (!a->useridMode()) {
          g.counts.push_back(a);
        } else if (a->q_.report == TableReport::kDays && g.day == nullptr) {
          g.day = a;
        } else {
          g.longer.push_back(a);
        }
      }
    }
    PeriodsAlong& g = *along_;
    if (g.count == 1) {
      stepBlock(records, pos, n);
      return 1;
    }
    // The message counts of a run of one date, added where it ends.
    int64_t run = 0;
    auto addRun = [&] {
      if (run == 0) return;
      for (PeriodAcc* a : g.counts) a->periods_.back().count += run;
      run = 0;
    };
    for (size_t i = 0; i < n; ++i) {
      const MessageRecord r = decodeRecord(records + i * kRecordSize);
      const int64_t p = pos[i];
      if (!periods_.empty() && r.date == lastDate_ && weekdayOfRecord(r) == lastWeekday_) {
        ++run;
        if (p <= 0) {
          if (g.day != nullptr) g.day->takeApart(r, p);
          for (PeriodAcc* a : g.longer) a->takeApart(r, p);
          continue;
        }
        if (g.day != nullptr) {
          if (g.dayCovers && g.day->seen(p)) continue;
          g.day->takeListed(r, p);
        }
        for (PeriodAcc* a : g.longer) a->takeListed(r, p);
        continue;
      }
      addRun();
      const size_t dayPeriods = g.day ? g.day->periods_.size() : 0;
      bool longerOpened = false;
      for (PeriodAcc* a : g.counts) a->stepApart(r, p);
      for (PeriodAcc* a : g.longer) {
        const size_t before = a->periods_.size();
        a->stepApart(r, p);
        longerOpened = longerOpened || a->periods_.size() != before;
      }
      if (g.day != nullptr) {
        g.day->stepApart(r, p);
        if (g.day->periods_.size() != dayPeriods) {
          g.dayCovers = true;
        } else if (longerOpened) {
          g.dayCovers = false;
        }
      }
    }
    addRun();
    return g.count;
  }

  void merge(Acc& next) override {
    auto& b = static_cast<PeriodAcc&>(next);
    if (b.periods_.empty()) return;
    if (periods_.empty()) {
      takeOver(b);
      return;
    }
    close();
    b.close();
    auto bFirst = b.periods_.begin();
    const bool joined = !opens(b.first_, state_);
    if (joined) {
      Period& last = periods_.back();
      // A week takes the label of its last record; the other periods keep
      // the one their first record gave.
      if (q_.report == TableReport::kWeeks || q_.report == TableReport::kDays)
        last.labelDate = bFirst->labelDate;
      last.count += bFirst->count;
      if (useridMode()) {
        UseridSet both = *lastSet_;
        both.merge(*b.firstSet_);
        last.count = both.size();
        // A joined period's userids not in the list, counted as they grow
        // with the data.
        if (both.othersCount() >= 256)
          sh_.mayGrow(static_cast<int64_t>(both.othersCount()) * kSetEntryBytes);
        if (periods_.size() == 1) firstSet_ = both;
        lastSet_ = b.periods_.size() == 1 ? both : *b.lastSet_;
      }
      ++bFirst;
    } else if (useridMode()) {
      lastSet_ = b.lastSet_;
    }
    periods_.insert(periods_.end(), bFirst, b.periods_.end());
    // What decides the next piece's first record is the last period's; a
    // joined period's label values stay in its entry.
    state_ = b.state_;
    closed_ = periods_.size();
  }

  void seal() override {
    if (along_) closeAlong(*along_);
    close();
  }
  Table finish() override {
    close();
    Table t = start({label(), countName()});
    for (const Period& p : periods_) {
      Value labelValue;
      const int64_t year = 1970 + int64_t{p.year};
      switch (q_.report) {
        case TableReport::kDays:
        case TableReport::kWeeks: labelValue = isoDateText(p.labelDate); break;
        case TableReport::kMonths:
          labelValue = plainNumberText(year) + "-" + leadingZeroText(p.month);
          break;
        default: labelValue = year; break;
      }
      t.rows.push_back({labelValue, p.count});
    }
    return t;
  }

 private:
  struct Period {
    PackedDate labelDate = 0;
    int month = 0;
    int year = 0;
    int64_t count = 0;
  };

  std::string label() const {
    switch (q_.report) {
      case TableReport::kDays: return "date";
      case TableReport::kWeeks: return "week_ending";
      case TableReport::kMonths: return "month";
      default: return "year";
    }
  }
  bool opens(const MessageRecord& r, const PeriodState& p) const {
    return opensPeriod(period_, r, p);
  }
  void makeCurrent(const MessageRecord& r, PeriodState& p) const {
    palimber::makeCurrent(period_, r, p);
  }
  static CalendarPeriod periodOf(TableReport report) {
    switch (report) {
      case TableReport::kDays: return CalendarPeriod::kDay;
      case TableReport::kWeeks: return CalendarPeriod::kWeek;
      case TableReport::kMonths: return CalendarPeriod::kMonth;
      default: return CalendarPeriod::kYear;
    }
  }
  void takeOver(PeriodAcc& b) {
    // The stamps stay with the piece that made them; this piece's own are
    // not looked at again.
    stamp_ = b.stamp_;
    others_ = std::move(b.others_);
    firstSet_ = std::move(b.firstSet_);
    lastSet_ = std::move(b.lastSet_);
    closed_ = b.closed_;
    periods_ = std::move(b.periods_);
    state_ = b.state_;
    first_ = b.first_;
  }
  void open(const MessageRecord&) {
    Period p;
    p.labelDate = state_.currentDate;
    p.month = state_.currentMonth;
    p.year = state_.currentYear;
    periods_.push_back(p);
    if (useridMode() && ++stamp_ > kLastStamp) {
      // The stamps begin again: none of the periods before may match.
      for (size_t pos = 0; pos <= sh_.listed; ++pos)
        *words_.at(static_cast<int64_t>(pos), stampOffset_) &= ~(kLastStamp << stampShift_);
      stamp_ = 1;
    }
    others_.clear();
  }
  // The scan is over: the last period's userids are those stamped with
  // its stamp (the first period's were kept as they came).
  void close() {
    if (!useridMode() || periods_.empty() || closed_ == periods_.size()) return;
    lastSet_->assign(words_, stampOffset_, stampShift_, sh_.listed, stamp_, others_);
    closed_ = periods_.size();
  }
  [[gnu::always_inline]] void take(const MessageRecord& r, int64_t pos) {
    Period& p = periods_.back();
    if (!useridMode()) {
      ++p.count;
      return;
    }
    if (pos > 0) {
      takeListed(r, pos);
      return;
    }
    if (!others_.insert(r.userid).second) return;
    countGrowth(sh_, others_.size());
    ++p.count;
    if (periods_.size() == 1) firstSet_->insert(sh_, pos, r.userid);
  }
  // A userid of the list, by its stamp.
  [[gnu::always_inline]] void takeListed(const MessageRecord& r, int64_t pos) {
    uint32_t& s = *words_.at(pos, stampOffset_);
    if ((s >> stampShift_ & kLastStamp) == stamp_) return;
    s = (s & ~(kLastStamp << stampShift_)) | stamp_ << stampShift_;
    ++periods_.back().count;
    // The first period of a piece keeps its userids for a join.
    if (periods_.size() == 1) firstSet_->insert(sh_, pos, r.userid);
  }

  // A userid's stamp is the number of the piece's period it was last seen
  // in, in half a word: the rows of the page's tables then fit in a cache
  // line. After the last, the numbers begin again at 1.
  static constexpr uint32_t kLastStamp = 0xFFFF;
  // The steps of the tables stepped along, where a record opens periods
  // or its userid is not listed: rare, and kept out of the common path.
  [[gnu::noinline]] void stepApart(const MessageRecord& r, int64_t pos) { step(r, pos); }
  [[gnu::noinline]] void takeApart(const MessageRecord& r, int64_t pos) { take(r, pos); }
  bool seen(int64_t pos) {
    return (*words_.at(pos, stampOffset_) >> stampShift_ & kLastStamp) == stamp_;
  }
  std::optional<PeriodsAlong> along_;
  // The tables stepped along with this one close together, their rows
  // read once.
  void closeAlong(PeriodsAlong& g) {
    std::vector<UseridSet::StampedAt> sets;
    std::vector<PeriodAcc*> closing;
    if (g.day != nullptr) closing.push_back(g.day);
    closing.insert(closing.end(), g.longer.begin(), g.longer.end());
    for (PeriodAcc* a : closing)
      if (!a->periods_.empty() && a->closed_ != a->periods_.size())
        sets.push_back({&*a->lastSet_, a->stampOffset_, a->stampShift_, a->stamp_, &a->others_});
    if (sets.size() < 2) return;
    UseridSet::assignAll(words_, sh_.listed, sets.data(), sets.size());
    for (PeriodAcc* a : closing) a->closed_ = a->periods_.size();
  }
  CalendarPeriod period_;
  size_t stampOffset_ = 0;
  int stampShift_ = 0;
  uint32_t stamp_ = 0;
  std::unordered_set<UseridNumber> others_;
  std::optional<UseridSet> firstSet_, lastSet_;
  size_t closed_ = 0;
  std::vector<Period> periods_;
  PeriodState state_;
  MessageRecord first_;
  PackedDate lastDate_ = 0;
  int lastWeekday_ = 0;
};

class HourRangeAcc final : public StepsOf<HourRangeAcc> {
 public:
  HourRangeAcc(const Shared& sh, const TableQuery& q, PositionWords& w) : StepsOf(sh, q, w) {
    if (useridMode()) set_.emplace(sh.listed);
  }
  void step(const MessageRecord& r, int64_t pos) {
    const int hour = hourOfRecord(r);
    if (hour < q_.fromHour || hour > q_.toHour) return;
    if (set_) {
      set_->insert(sh_, pos, r.userid);
    } else {
      ++count_;
    }
  }
  void merge(Acc& next) override {
    auto& b = static_cast<HourRangeAcc&>(next);
    count_ += b.count_;
    if (set_) set_->merge(*b.set_);
  }
  Table finish() override {
    Table t = start({"from", "to", countName()});
    t.rows.push_back({int64_t{q_.fromHour}, int64_t{q_.toHour}, set_ ? set_->size() : count_});
    return t;
  }

 private:
  std::optional<UseridSet> set_;
  int64_t count_ = 0;
};

// The date range from its first record: every record up to the first one
// dated after the ending date.
class DateRangeAcc final : public StepsOf<DateRangeAcc> {
 public:
  DateRangeAcc(const Shared& sh, const TableQuery& q, PositionWords& w) : StepsOf(sh, q, w) {
    if (useridMode()) set_.emplace(sh.listed);
  }
  void step(const MessageRecord& r, int64_t pos) {
    if (stopped_) return;
    if (q_.toDate != 0 && r.date > q_.toDate) {
      stopped_ = true;
      return;
    }
    if (set_) {
      set_->insert(sh_, pos, r.userid);
    } else {
      ++count_;
    }
  }
  bool done() const override { return stopped_; }
  void merge(Acc& next) override {
    if (stopped_) return;
    auto& b = static_cast<DateRangeAcc&>(next);
    count_ += b.count_;
    if (set_) set_->merge(*b.set_);
    stopped_ = b.stopped_;
  }
  Table finish() override {
    Table t = start({"from", "to", countName()});
    t.rows.push_back({isoDateText(q_.fromDate), isoDateText(q_.toDate), set_ ? set_->size() : count_});
    return t;
  }

 private:
  std::optional<UseridSet> set_;
  int64_t count_ = 0;
  bool stopped_ = false;
};

std::unique_ptr<Acc> makeAcc(const Shared& sh, const TableQuery& q, PositionWords& w) {
  switch (q.report) {
    case TableReport::kTotals: return std::make_unique<TotalsAcc>(sh, q, w);
    case TableReport::kUserids: return std::make_unique<UseridsAcc>(sh, q, w);
    case TableReport::kHistory: return std::make_unique<HistoryAcc>(sh, q, w);
    case TableReport::kHours: return std::make_unique<HoursAcc>(sh, q, w);
    case TableReport::kWeekdays: return std::make_unique<WeekdaysAcc>(sh, q, w);
    case TableReport::kHoursByWeekday: return std::make_unique<HourWeekdayAcc>(sh, q, w);
    case TableReport::kDays:
    case TableReport::kWeeks:
    case TableReport::kMonths:
    case TableReport::kYears: return std::make_unique<PeriodAcc>(sh, q, w);
    case TableReport::kHourRange: return std::make_unique<HourRangeAcc>(sh, q, w);
    case TableReport::kDateRange: return std::make_unique<DateRangeAcc>(sh, q, w);
    case TableReport::kAuthors: return makeAuthorsAcc(sh, q, w);
    case TableReport::kAuthorsOverTime: return makeAuthorsOverTimeAcc(sh, q, w);
    case TableReport::kCohorts:
      return q.period == CalendarPeriod::kYear ? makeYearCohortsAcc(sh, q, w) : makeCohortsAcc(sh, q, w);
    case TableReport::kCalendar: return makeCalendarAcc(sh, q, w);
  }
  return nullptr;
}

int64_t pieceAmount(const RunState& state, const TableQuery& q) {
  const int64_t n = state.useridCount();
  const bool byUserid = q.mode == StatsMode::kUserids;
  switch (q.report) {
    case TableReport::kUserids: return 4 * (n + 1);
    case TableReport::kHours:
    case TableReport::kWeekdays: return byUserid ? 4 * (n + 1) : 0;
    case TableReport::kHoursByWeekday: return byUserid ? 28 * (n + 1) : 0;
    case TableReport::kDays:
    case TableReport::kWeeks:
    case TableReport::kMonths:
    case TableReport::kYears: return byUserid ? 12 * (n + 1) : 0;
    case TableReport::kDateRange:
    case TableReport::kHourRange: return byUserid ? n / 8 + 8 : 0;
    case TableReport::kAuthors: return kAuthorsBytesPerUserid * (n + 1);
    case TableReport::kAuthorsOverTime: return kAuthorsOverTimeBytesPerUserid * (n + 1);
    case TableReport::kCohorts: return kCohortsBytesPerUserid * (n + 1);
    default: return 0;
  }
}

}  // namespace tables

using namespace tables;

namespace {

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
    case TableReport::kAuthors: return "authors";
    case TableReport::kAuthorsOverTime: return "authors-over-time";
    case TableReport::kCohorts: return "cohorts";
    case TableReport::kCalendar: return "calendar";
  }
  return "totals";
}

std::string isoDateText(PackedDate date) {
  std::string text = dateText(date);
  std::replace(text.begin(), text.end(), '/', '-');
  return text;
}


bool makeTables(RunState& state, const std::vector<TableQuery>& queries, std::vector<Table>* tables) {
  tables->clear();
  int64_t start = 1, endHint = 0;
  for (const TableQuery& q : queries) {
    if (q.report != TableReport::kDateRange) continue;
    start = rangeStart(state, q.fromDate);
    // About the last record of the range, found the same way: the last
    // dated before the day after the ending date.
    if (q.toDate != 0 && state.recordCount > 0) endHint = findRecord(state, q.toDate + 1, FindMode::kByDate);
  }
  // The table of positions is made only where a table is kept per userid.
  const bool byPosition = keptPerUserid(queries);
  static const std::vector<UseridNumber> kNone;
  // Made by the first piece while the others make their tables.
  UseridPositions positions(byPosition ? state.useridList : kNone, UseridPositions::Later{},
                            state.useridAliases);
  Shared shared{state, positions, state.useridList.size()};
  std::deque<PositionWords> words;
  std::vector<std::unique_ptr<Acc>> accs = runPieces(state, queries, start, endHint, shared, words);
  if (accs.empty()) return false;
  for (auto& a : accs) tables->push_back(a->finish());
  return true;
}

bool makePageTables(RunState& state, PageTables* page) {
  // One scan for every table of the page; the hour and weekday reports
  // come out of the counts per hour and weekday, the busiest userids out of
  // the messages per userid.
  const std::vector<TableQuery> queries = {
      {TableReport::kTotals},
      {TableReport::kHoursByWeekday, StatsMode::kMessages},
      {TableReport::kHoursByWeekday, StatsMode::kUserids},
      {TableReport::kDays, StatsMode::kMessages},   {TableReport::kDays, StatsMode::kUserids},
      {TableReport::kWeeks, StatsMode::kMessages},  {TableReport::kWeeks, StatsMode::kUserids},
      {TableReport::kMonths, StatsMode::kMessages}, {TableReport::kMonths, StatsMode::kUserids},
      {TableReport::kYears, StatsMode::kMessages},  {TableReport::kYears, StatsMode::kUserids},
      {TableReport::kUserids},
      {.report = TableReport::kAuthorsOverTime, .period = CalendarPeriod::kMonth},
      {.report = TableReport::kCohorts, .period = CalendarPeriod::kYear},
      {TableReport::kCalendar},
  };
  UseridPositions positions(state.useridList, UseridPositions::Later{}, state.useridAliases);
  Shared shared{state, positions, state.useridList.size()};
  std::deque<PositionWords> words;
  std::vector<std::unique_ptr<Acc>> accs = runPieces(state, queries, 1, 0, shared, words);
  if (accs.empty()) return false;
  const int64_t days = static_cast<TotalsAcc&>(*accs[0]).days();
  page->charts.clear();
  for (StatsMode mode : {StatsMode::kMessages, StatsMode::kUserids}) {
    const bool byUserid = mode == StatsMode::kUserids;
    auto& hw = static_cast<HourWeekdayAcc&>(*accs[byUserid ? 2 : 1]);
    Table hours;
    hours.report = "hours";
    hours.count = byUserid ? "userids" : "messages";
    hours.database = state.databaseName;
    hours.columns = {"hour", hours.count, "average", "percent"};
    hourRows(hours, hw.hourTotals(), byUserid, days, state.useridCount(), state.recordCount);
    Table weekdays;
    weekdays.report = "weekdays";
    weekdays.count = hours.count;
    weekdays.database = state.databaseName;
    weekdays.columns = {"weekday", weekdays.count, "percent"};
    weekdayRows(weekdays, hw.weekdayTotals(), byUserid, state.useridCount(), state.recordCount);
    page->charts.push_back(std::move(hours));
    page->charts.push_back(std::move(weekdays));
  }
  // In the page's order: each report in both counts.
  std::vector<Table> ordered;
  ordered.push_back(std::move(page->charts[0]));
  ordered.push_back(std::move(page->charts[2]));
  ordered.push_back(std::move(page->charts[1]));
  ordered.push_back(std::move(page->charts[3]));
  for (size_t i = 1; i <= 10; ++i) ordered.push_back(accs[i]->finish());
  page->totals = accs[0]->finish();
  page->charts = std::move(ordered);
  Table userids = accs[11]->finish();
  // The busiest: only their rows are copied, found among the counts by a
  // partial sort (most first, equal counts in list order).
  page->topUserids.report = userids.report;
  page->topUserids.count = userids.count;
  page->topUserids.database = userids.database;
  page->topUserids.columns = userids.columns;
  std::vector<std::pair<int64_t, size_t>> order(userids.rows.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = {-std::get<int64_t>(userids.rows[i][1]), i};
  const size_t top = std::min(order.size(), static_cast<size_t>(page->topCount));
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(top), order.end());
  page->topUserids.rows.clear();
  for (size_t k = 0; k < top; ++k) page->topUserids.rows.push_back(userids.rows[order[k].second]);
  page->charts.push_back(std::move(userids));
  page->authorsOverTime = accs[12]->finish();
  page->cohorts = accs[13]->finish();
  page->calendar = accs[14]->finish();
  return true;
}

bool useridCountsOf(RunState& state, std::vector<uint32_t>* counts) {
  UseridPositions positions(state.useridList, UseridPositions::Later{}, state.useridAliases);
  Shared shared{state, positions, state.useridList.size()};
  std::deque<PositionWords> words;
  if (runPieces(state, {{TableReport::kUserids}}, 1, 0, shared, words).empty()) return false;
  // The report's one word per position, joined.
  *counts = words.front().take();
  return true;
}

void releaseTable(RunState& state, Table& table) {
  if (state.workers != nullptr) {
    state.workers->forEachRun(table.rows.size(), kRowRun, [&](size_t from, size_t to) {
      for (size_t i = from; i < to; ++i) std::vector<Value>().swap(table.rows[i]);
    });
  }
  table.rows.clear();
}

bool tableOf(RunState& state, const TableQuery& q, Table* table) {
  std::vector<Table> tables;
  if (!makeTables(state, {q}, &tables)) return false;
  *table = std::move(tables.front());
  return true;
}

}  // namespace palimber
