#include "stats/cohorts_acc.h"

#include <algorithm>
#include <array>
#include <bit>
#include <mutex>

#include "stats/calendar_periods.h"

namespace palimber::tables {
namespace {

// By month, in one scan whatever the order of the records: each author's
// active periods as a mask of the 64 from the first it has (its base), and
// those 64 or more after that as events (position << 32 | period), which
// are few. A record before the base moves it down, the mask's top bits
// becoming events; the pieces' rows join the same way. Periods are kept as
// index + 1, 0 being none. A cell of the triangle is
// [cohort - lowest cohort][periods after the first].
class CohortsAcc final : public StepsOf<CohortsAcc> {
 public:
  CohortsAcc(const Shared& sh, const TableQuery& q, PositionWords& w)
      : StepsOf(sh, q, w), row_(w.reserve(3, WordJoin::kNone)) {}

  void step(const MessageRecord& r, int64_t pos) {
    if (pos <= 0) return;
    const int32_t index = indexOf_(r.date);
    if (index < 0) return;
    add(pos, words_.at(pos, row_), static_cast<uint32_t>(index) + 1, events_);
  }

  void joinPositions(const std::vector<Acc*>& pieces, size_t from, size_t to, size_t part, size_t parts) override {
    std::call_once(partsMade_, [&] { parts_.resize(parts); });
    std::vector<uint64_t>& events = parts_[part];
    const size_t end = std::min(to, sh_.listed + 1);
    for (size_t k = 1; k < pieces.size(); ++k)
      for (size_t pos = std::max<size_t>(from, 1); pos < end; ++pos)
        join(static_cast<int64_t>(pos), static_cast<CohortsAcc&>(*pieces[k]), events);
  }
  void joined() override { joined_ = true; }

  void merge(Acc& next) override {
    auto& b = static_cast<CohortsAcc&>(next);
    parts_.push_back(std::move(b.events_));
    if (joined_) return;
    for (size_t pos = 1; pos <= sh_.listed; ++pos) join(static_cast<int64_t>(pos), b, events_);
  }

  Table finish() override {
    const size_t listed = sh_.listed;
    uint32_t lo = UINT32_MAX, hi = 0;
    for (size_t pos = 1; pos <= listed; ++pos) {
      const uint32_t f = base(rowAt(static_cast<int64_t>(pos)));
      if (f == 0) continue;
      lo = std::min(lo, f);
      hi = std::max(hi, f);
    }
    const size_t span = hi >= lo ? static_cast<size_t>(periodCount(q_.period)) - (lo - 1) : 0;
    std::vector<int64_t> cells(hi >= lo ? static_cast<size_t>(hi - lo + 1) * span : 0, 0);
    for (size_t pos = 1; pos <= listed; ++pos) {
      const uint32_t* w = rowAt(static_cast<int64_t>(pos));
      const uint32_t f = base(w);
      if (f == 0) continue;
      int64_t* cohort = &cells[(f - lo) * span];
      for (uint64_t m = mask(w); m != 0; m &= m - 1) ++cohort[std::countr_zero(m)];
    }
    // The events, each once: the same period may have come in several
    // pieces, or again after others.
    std::vector<uint64_t> events = std::move(events_);
    for (std::vector<uint64_t>& part : parts_) events.insert(events.end(), part.begin(), part.end());
    std::vector<std::vector<uint64_t>>().swap(parts_);
    std::sort(events.begin(), events.end());
    events.erase(std::unique(events.begin(), events.end()), events.end());
    for (uint64_t e : events) {
      const uint32_t f = base(rowAt(static_cast<int64_t>(e >> 32)));
      const auto p = static_cast<uint32_t>(e);
      ++cells[(f - lo) * span + (p - f)];
    }
    const CalendarPeriod period = q_.period;
    std::vector<std::string> columns = {periodColumn(period), "authors"};
    uint32_t lastActive = 0;
    for (size_t c = 0; hi >= lo && c <= hi - lo; ++c)
      for (size_t k = 0; k < span; ++k)
        if (cells[c * span + k] != 0) lastActive = std::max(lastActive, static_cast<uint32_t>(lo + c + k));
    const size_t offsets = lastActive >= lo ? lastActive - lo + 1 : 0;
    for (size_t k = 0; k < offsets; ++k) columns.push_back(std::to_string(k));
    Table t = start(columns);
    t.count = "userids";
    for (size_t c = 0; hi >= lo && c <= hi - lo; ++c) {
      const int64_t size = cells[c * span];
      if (size == 0) continue;
      const auto index = static_cast<int32_t>(lo + c - 1);
      std::vector<Value> row = {periodLabel(index, period), size};
      // The triangle: as many periods later as the data reaches.
      for (size_t k = 0; lo + c + k <= lastActive; ++k) row.emplace_back(cells[c * span + k]);
      t.rows.push_back(std::move(row));
    }
    return t;
  }

 private:
  static constexpr uint32_t kWindow = 64;
  // A row: the base (low 16 bits) and the last period kept as an event
  // (high 16), then the mask's low and high words.
  static uint32_t base(const uint32_t* w) { return w[0] & 0xFFFFu; }
  static uint64_t mask(const uint32_t* w) { return uint64_t{w[2]} << 32 | w[1]; }
  static void setMask(uint32_t* w, uint64_t m) {
    w[1] = static_cast<uint32_t>(m);
    w[2] = static_cast<uint32_t>(m >> 32);
  }
  uint32_t* rowAt(int64_t pos) { return words_.at(pos, row_); }

  void keep(int64_t pos, uint32_t p, std::vector<uint64_t>& events) const {
    // The events grow with long-lived authors' periods, counted against
    // what memory allows.
    if (events.size() == events.capacity() && events.size() >= 4096)
      sh_.mayGrow(static_cast<int64_t>(events.size() * sizeof(uint64_t)));
    events.push_back(static_cast<uint64_t>(pos) << 32 | p);
  }
  // The row's base moved down to `to`: the periods leaving the top of the
  // mask become events.
  void lower(int64_t pos, uint32_t* w, uint32_t to, std::vector<uint64_t>& events) const {
    const uint32_t from = base(w), shift = from - to;
    uint64_t m = mask(w);
    const uint64_t leaving = shift >= kWindow ? m : m >> (kWindow - shift);
    for (uint64_t l = leaving; l != 0; l &= l - 1)
      keep(pos, from + (shift >= kWindow ? 0 : kWindow - shift) + static_cast<uint32_t>(std::countr_zero(l)), events);
    setMask(w, shift >= kWindow ? 0 : m << shift);
    w[0] = (w[0] & 0xFFFF0000u) | to;
  }
  // Period p active for the author of the row at pos.
  void add(int64_t pos, uint32_t* w, uint32_t p, std::vector<uint64_t>& events) const {
    if (base(w) == 0) {
      w[0] = p;
      setMask(w, 1);
      return;
    }
    if (p < base(w)) lower(pos, w, p, events);
    const uint32_t k = p - base(w);
    if (k < kWindow) {
      if (k < 32) {
        w[1] |= uint32_t{1} << k;
      } else {
        w[2] |= uint32_t{1} << (k - 32);
      }
    } else if (w[0] >> 16 != p) {
      keep(pos, p, events);
      w[0] = base(w) | p << 16;
    }
  }
  // The row of the next piece `b` at pos joined into this one's.
  void join(int64_t pos, CohortsAcc& b, std::vector<uint64_t>& events) {
    uint32_t* x = rowAt(pos);
    const uint32_t* y = b.rowAt(pos);
    const uint32_t by = base(y);
    if (by == 0) return;
    if (base(x) == 0) {
      std::copy(y, y + 3, x);
      return;
    }
    if (by < base(x)) lower(pos, x, by, events);
    // y's periods, each at its place above x's base.
    for (uint64_t m = mask(y); m != 0; m &= m - 1)
      add(pos, x, by + static_cast<uint32_t>(std::countr_zero(m)), events);
  }

  size_t row_;
  PeriodIndexOf indexOf_{q_.period};
  std::vector<uint64_t> events_;
  std::once_flag partsMade_;
  std::vector<std::vector<uint64_t>> parts_;  // the joins' events, and the later pieces'
  bool joined_ = false;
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

std::unique_ptr<Acc> makeCohortsAcc(const Shared& sh, const TableQuery& q, PositionWords& w) {
  return std::make_unique<CohortsAcc>(sh, q, w);
}

}  // namespace palimber::tables
