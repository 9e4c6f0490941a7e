#include "stats/cohorts_acc.h"

#include <algorithm>
#include <array>
#include <bit>

#include "stats/calendar_periods.h"

namespace palimber::tables {
namespace {

class FirstPeriodsAcc final : public StepsOf<FirstPeriodsAcc> {
 public:
  FirstPeriodsAcc(const Shared& sh, const TableQuery& q, PositionWords& w)
      : StepsOf(sh, q, w), first_(w.reserve(1, WordJoin::kMin)) {}
  void step(const MessageRecord& r, int64_t pos) {
    if (pos <= 0) return;
    const int32_t index = indexOf_(r.date);
    if (index < 0) return;
    uint32_t& f = words_.at(pos, 0)[first_];
    const auto p = static_cast<uint32_t>(index) + 1;
    if (f == 0 || p < f) f = p;
  }
  void merge(Acc&) override {}
  Table finish() override { return start({}); }
  std::vector<uint32_t> firsts() const {
    std::vector<uint32_t> out(sh_.listed + 1, 0);
    for (size_t pos = 1; pos <= sh_.listed; ++pos) out[pos] = words_.at(static_cast<int64_t>(pos), 0)[first_];
    return out;
  }

 private:
  size_t first_;
  PeriodIndexOf indexOf_{q_.period};
};

// As the authors over time count active periods: runs in database order,
// each piece's first run of an author left to the join. A cell of the
// triangle is [cohort - lowest cohort][periods after the first].
class CohortsAcc final : public StepsOf<CohortsAcc> {
 public:
  CohortsAcc(const Shared& sh, const TableQuery& q, PositionWords& w)
      : StepsOf(sh, q, w),
        runFirst_(w.reserve(1, WordJoin::kNone)),
        runLast_(w.reserve(1, WordJoin::kNone)),
        firsts_(*q.firstPeriods) {
    for (size_t pos = 1; pos < firsts_.size(); ++pos) {
      if (firsts_[pos] == 0) continue;
      lo_ = std::min(lo_, firsts_[pos]);
      hi_ = std::max(hi_, firsts_[pos]);
    }
    span_ = hi_ >= lo_ ? static_cast<size_t>(periodCount(q.period)) - (lo_ - 1) : 0;
    cells_.assign(hi_ >= lo_ ? static_cast<size_t>(hi_ - lo_ + 1) * span_ : 0, 0);
  }

  void step(const MessageRecord& r, int64_t pos) {
    if (pos <= 0 || static_cast<size_t>(pos) >= firsts_.size()) return;
    const int32_t index = indexOf_(r.date);
    if (index < 0) return;
    const auto p = static_cast<uint32_t>(index) + 1;
    uint32_t* w = words_.at(pos, 0);
    uint32_t& last = w[runLast_];
    if (last == 0) {
      w[runFirst_] = p;
    } else if (p != last) {
      if (p < last) backwards_ = true;
      count(static_cast<size_t>(pos), p);
    }
    last = p;
  }

  void merge(Acc& next) override {
    auto& b = static_cast<CohortsAcc&>(next);
    countFirstRuns();
    backwards_ = backwards_ || b.backwards_;
    for (size_t i = 0; i < cells_.size(); ++i) cells_[i] += b.cells_[i];
    for (size_t pos = 1; pos <= sh_.listed; ++pos) {
      uint32_t* x = words_.at(static_cast<int64_t>(pos), 0);
      const uint32_t* y = b.words_.at(static_cast<int64_t>(pos), 0);
      if (y[runLast_] == 0) continue;
      if (y[runFirst_] != x[runLast_]) {
        if (x[runLast_] != 0 && y[runFirst_] < x[runLast_]) backwards_ = true;
        count(pos, y[runFirst_]);
      }
      x[runLast_] = y[runLast_];
    }
  }

  Table finish() override {
    countFirstRuns();
    if (backwards_) countExactly();
    const CalendarPeriod period = q_.period;
    std::vector<std::string> columns = {periodColumn(period), "authors"};
    uint32_t lastActive = 0;
    for (size_t c = 0; hi_ >= lo_ && c <= hi_ - lo_; ++c)
      for (size_t k = 0; k < span_; ++k)
        if (cells_[c * span_ + k] != 0) lastActive = std::max(lastActive, static_cast<uint32_t>(lo_ + c + k));
    const size_t offsets = lastActive >= lo_ ? lastActive - lo_ + 1 : 0;
    for (size_t k = 0; k < offsets; ++k) columns.push_back(std::to_string(k));
    Table t = start(columns);
    t.count = "userids";
    for (size_t c = 0; hi_ >= lo_ && c <= hi_ - lo_; ++c) {
      const int64_t size = cells_[c * span_];
      if (size == 0) continue;
      const auto index = static_cast<int32_t>(lo_ + c - 1);
      std::vector<Value> row = {periodLabel(index, period), size};
      // The triangle: as many periods later as the data reaches.
      for (size_t k = 0; lo_ + c + k <= lastActive; ++k) row.emplace_back(cells_[c * span_ + k]);
      t.rows.push_back(std::move(row));
    }
    return t;
  }

 private:
  void count(size_t pos, uint32_t p) {
    const uint32_t f = firsts_[pos];
    if (f == 0 || p < f) return;
    ++cells_[(f - lo_) * span_ + (p - f)];
  }

  void countFirstRuns() {
    if (firstsCounted_) return;
    firstsCounted_ = true;
    for (size_t pos = 1; pos <= sh_.listed; ++pos) {
      const uint32_t f = words_.at(static_cast<int64_t>(pos), 0)[runFirst_];
      if (f != 0) count(pos, f);
    }
  }

  void countExactly() {
    std::fill(cells_.begin(), cells_.end(), 0);
    const CalendarPeriod period = q_.period;
    const std::vector<uint64_t> keys = positionKeys(sh_, [period](const MessageRecord& r) {
      const int32_t index = periodIndex(r.date, period);
      return index < 0 ? int64_t{-1} : int64_t{index} + 1;
    });
    for (uint64_t k : keys) count(static_cast<size_t>(k >> 32), static_cast<uint32_t>(k));
  }

  size_t runFirst_, runLast_;
  PeriodIndexOf indexOf_{q_.period};
  const std::vector<uint32_t>& firsts_;
  uint32_t lo_ = UINT32_MAX, hi_ = 0;
  size_t span_ = 0;
  std::vector<int64_t> cells_;
  bool backwards_ = false;
  bool firstsCounted_ = false;
};

// By year, every author's active years fit a word of 64 bits: the triangle
// comes out of the masks in one scan, whatever the order of the records.
class YearCohortsAcc final : public StepsOf<YearCohortsAcc> {
 public:
  YearCohortsAcc(const Shared& sh, const TableQuery& q, PositionWords& w)
      : StepsOf(sh, q, w), low_(w.reserve(1, WordJoin::kOr)), high_(w.reserve(1, WordJoin::kOr)) {}

  void step(const MessageRecord& r, int64_t pos) {
    if (pos <= 0) return;
    const int32_t year = yearOf_(r.date);
    if (year < 0 || year >= 64) return;
    words_.at(pos, 0)[year < 32 ? low_ : high_] |= uint32_t{1} << (year % 32);
  }
  void merge(Acc&) override {}

  Table finish() override {
    std::array<std::array<int64_t, 64>, 64> cells{};
    int lastActive = -1;
    for (size_t pos = 1; pos <= sh_.listed; ++pos) {
      const uint32_t* w = words_.at(static_cast<int64_t>(pos), 0);
      const uint64_t mask = uint64_t{w[high_]} << 32 | w[low_];
      if (mask == 0) continue;
      const int first = std::countr_zero(mask);
      for (uint64_t m = mask; m != 0; m &= m - 1) {
        const int year = std::countr_zero(m);
        ++cells[static_cast<size_t>(first)][static_cast<size_t>(year - first)];
        lastActive = std::max(lastActive, year);
      }
    }
    std::vector<std::string> columns = {periodColumn(CalendarPeriod::kYear), "authors"};
    int firstCohort = 64;
    for (int c = 0; c < 64; ++c)
      if (cells[static_cast<size_t>(c)][0] != 0) firstCohort = std::min(firstCohort, c);
    for (int k = 0; lastActive >= 0 && k <= lastActive - firstCohort; ++k) columns.push_back(std::to_string(k));
    Table t = start(columns);
    t.count = "userids";
    for (int c = 0; c < 64; ++c) {
      const auto& row = cells[static_cast<size_t>(c)];
      if (row[0] == 0) continue;
      std::vector<Value> out = {periodLabel(c, CalendarPeriod::kYear), row[0]};
      for (int k = 0; c + k <= lastActive; ++k) out.emplace_back(row[static_cast<size_t>(k)]);
      t.rows.push_back(std::move(out));
    }
    return t;
  }

 private:
  size_t low_, high_;
  PeriodIndexOf yearOf_{CalendarPeriod::kYear};
};

}  // namespace

std::unique_ptr<Acc> makeYearCohortsAcc(const Shared& sh, const TableQuery& q, PositionWords& w) {
  return std::make_unique<YearCohortsAcc>(sh, q, w);
}

std::unique_ptr<Acc> makeFirstPeriodsAcc(const Shared& sh, const TableQuery& q, PositionWords& w) {
  return std::make_unique<FirstPeriodsAcc>(sh, q, w);
}

std::vector<uint32_t> firstPeriodsOf(Acc& acc) { return static_cast<FirstPeriodsAcc&>(acc).firsts(); }

std::unique_ptr<Acc> makeCohortsAcc(const Shared& sh, const TableQuery& q, PositionWords& w) {
  return std::make_unique<CohortsAcc>(sh, q, w);
}

}  // namespace palimber::tables
