#include "stats/authors_over_time_acc.h"

#include <algorithm>
#include <mutex>

#include "stats/calendar_periods.h"

namespace palimber::tables {
namespace {

// The active periods of an author are counted as runs in database order,
// where its records come in time order: a record in a period after the one
// of its last record opens a new active period, one period later it is a
// staying one. Each piece leaves its authors' first period to the join,
// which knows where the piece before them ended. Periods are kept as index
// + 1, 0 being none.
class AuthorsOverTimeAcc final : public StepsOf<AuthorsOverTimeAcc> {
 public:
  AuthorsOverTimeAcc(const Shared& sh, const TableQuery& q, PositionWords& w)
      : StepsOf(sh, q, w),
        first_(w.reserve(1, WordJoin::kMin)),
        last_(w.reserve(1, WordJoin::kMax)),
        runFirst_(w.reserve(1, WordJoin::kNone)),
        runLast_(w.reserve(1, WordJoin::kNone)),
        periods_(static_cast<size_t>(periodCount(q.period))),
        active_(periods_, 0),
        staying_(periods_, 0) {}

  void step(const MessageRecord& r, int64_t pos) {
    const int32_t index = indexOf_(r.date);
    if (index < 0) return;
    lastDay_ = std::max(lastDay_, dayOf_(r.date));
    if (pos <= 0) return;
    const auto p = static_cast<uint32_t>(index) + 1;
    uint32_t* w = words_.at(pos, 0);
    if (w[first_] == 0 || p < w[first_]) w[first_] = p;
    if (p > w[last_]) w[last_] = p;
    uint32_t& last = w[runLast_];
    if (last == 0) {
      w[runFirst_] = p;
    } else if (p != last) {
      if (p < last) backwards_ = true;
      ++active_[p - 1];
      if (p == last + 1) ++staying_[p - 1];
    }
    last = p;
  }

  void joinPositions(const std::vector<Acc*>& pieces, size_t from, size_t to, size_t part, size_t parts) override {
    std::call_once(partsMade_, [&] { parts_.resize(parts); });
    Part& mine = parts_[part];
    mine.active.assign(periods_, 0);
    mine.staying.assign(periods_, 0);
    const size_t end = std::min(to, sh_.listed + 1);
    from = std::max<size_t>(from, 1);
    for (size_t pos = from; pos < end; ++pos) {
      const uint32_t f = words_.at(static_cast<int64_t>(pos), 0)[runFirst_];
      if (f != 0) ++mine.active[f - 1];
    }
    for (size_t k = 1; k < pieces.size(); ++k)
      for (size_t pos = from; pos < end; ++pos)
        joinPosition(static_cast<AuthorsOverTimeAcc&>(*pieces[k]), pos, mine);
  }
  void joined() override {
    joined_ = true;
    firstsCounted_ = true;
    for (const Part& part : parts_) {
      backwards_ = backwards_ || part.backwards;
      for (size_t i = 0; i < part.active.size(); ++i) {
        active_[i] += part.active[i];
        staying_[i] += part.staying[i];
      }
    }
  }

  void merge(Acc& next) override {
    auto& b = static_cast<AuthorsOverTimeAcc&>(next);
    countFirstRuns();
    backwards_ = backwards_ || b.backwards_;
    lastDay_ = std::max(lastDay_, b.lastDay_);
    for (size_t i = 0; i < periods_; ++i) {
      active_[i] += b.active_[i];
      staying_[i] += b.staying_[i];
    }
    if (joined_) return;
    Part all;
    all.active.swap(active_);
    all.staying.swap(staying_);
    for (size_t pos = 1; pos <= sh_.listed; ++pos) joinPosition(b, pos, all);
    active_.swap(all.active);
    staying_.swap(all.staying);
    backwards_ = backwards_ || all.backwards;
  }

  Table finish() override {
    countFirstRuns();
    const CalendarPeriod period = q_.period;
    Table t = start({periodColumn(period), "active", "new", "returning", "staying", "leavers", "provisional"});
    t.count = "userids";
    const size_t listed = sh_.listed;
    std::vector<int64_t> fresh(periods_, 0), leaving(periods_, 0);
    uint32_t lo = UINT32_MAX, hi = 0;
    for (size_t pos = 1; pos <= listed; ++pos) {
      const uint32_t* w = words_.at(static_cast<int64_t>(pos), 0);
      if (w[first_] == 0) continue;
      ++fresh[w[first_] - 1];
      ++leaving[w[last_] - 1];
      lo = std::min(lo, w[first_]);
      hi = std::max(hi, w[last_]);
    }
    if (backwards_) countExactly();
    if (hi == 0) return t;
    // Leavers of the last twelve months may write again.
    const int32_t provisionalAfter = lastDay_ - 365;
    for (uint32_t p = lo; p <= hi; ++p) {
      const size_t i = p - 1;
      const auto index = static_cast<int32_t>(i);
      const int64_t active = active_[i];
      const int64_t returning = active - fresh[i] - staying_[i];
      t.rows.push_back({periodLabel(index, period), active, fresh[i], returning, staying_[i], leaving[i],
                        std::string(periodLastDay(index, period) > provisionalAfter ? "yes" : "no")});
    }
    return t;
  }

 private:
  // The first period of each author in this piece, the first piece's:
  // the first of all, active and not staying.
  void countFirstRuns() {
    if (firstsCounted_) return;
    firstsCounted_ = true;
    for (size_t pos = 1; pos <= sh_.listed; ++pos) {
      const uint32_t f = words_.at(static_cast<int64_t>(pos), 0)[runFirst_];
      if (f != 0) ++active_[f - 1];
    }
  }

  // Records that go back in time: every author's active periods from the
  // records' positions and periods sorted.
  void countExactly() {
    std::fill(active_.begin(), active_.end(), 0);
    std::fill(staying_.begin(), staying_.end(), 0);
    const CalendarPeriod period = q_.period;
    const std::vector<uint64_t> keys =
        positionKeys(sh_, [period](const MessageRecord& r) { return int64_t{periodIndex(r.date, period)}; });
    for (size_t k = 0; k < keys.size(); ++k) {
      const auto index = static_cast<size_t>(static_cast<uint32_t>(keys[k]));
      ++active_[index];
      if (k > 0 && keys[k - 1] >> 32 == keys[k] >> 32 && keys[k - 1] + 1 == keys[k]) ++staying_[index];
    }
  }

  // What a range of positions counts as the pieces join.
  struct Part {
    std::vector<int64_t> active, staying;
    bool backwards = false;
  };

  // The first run of the next piece `b` at position pos, after this
  // piece's last one.
  void joinPosition(const AuthorsOverTimeAcc& b, size_t pos, Part& part) {
    uint32_t* x = words_.at(static_cast<int64_t>(pos), 0);
    const uint32_t* y = b.words_.at(static_cast<int64_t>(pos), 0);
    if (y[runLast_] == 0) return;
    const uint32_t f = y[runFirst_];
    if (x[runLast_] == 0) {
      ++part.active[f - 1];
    } else if (f != x[runLast_]) {
      if (f < x[runLast_]) part.backwards = true;
      ++part.active[f - 1];
      if (f == x[runLast_] + 1) ++part.staying[f - 1];
    }
    x[runLast_] = y[runLast_];
  }

  size_t first_, last_, runFirst_, runLast_;
  PeriodIndexOf indexOf_{q_.period}, dayOf_{CalendarPeriod::kDay};
  size_t periods_;
  std::vector<int64_t> active_, staying_;
  int32_t lastDay_ = INT32_MIN;
  bool backwards_ = false;
  bool firstsCounted_ = false;
  bool joined_ = false;
  std::once_flag partsMade_;
  std::vector<Part> parts_;
};

}  // namespace

std::unique_ptr<Acc> makeAuthorsOverTimeAcc(const Shared& sh, const TableQuery& q, PositionWords& w) {
  return std::make_unique<AuthorsOverTimeAcc>(sh, q, w);
}

}  // namespace palimber::tables
