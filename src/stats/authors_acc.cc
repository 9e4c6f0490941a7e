#include "stats/authors_acc.h"

#include <algorithm>
#include <atomic>

#include "stats/report_scan.h"

namespace palimber::tables {
namespace {

// A date as a word: ascending with the date, 0 for none.
uint32_t dateWord(PackedDate d) { return static_cast<uint32_t>(int32_t{d} + 32769); }
PackedDate wordDate(uint32_t w) { return static_cast<PackedDate>(static_cast<int32_t>(w) - 32769); }
// The year and month of a date word: year * 16 + month, one value a month.
uint32_t monthOf(uint32_t w) { return static_cast<uint32_t>(wordDate(w) >> 5) & 0xFFFFu; }

class AuthorsAcc final : public StepsOf<AuthorsAcc> {
 public:
  AuthorsAcc(const Shared& sh, const TableQuery& q, PositionWords& w)
      : StepsOf(sh, q, w),
        count_(w.reserve(1, WordJoin::kSum)),
        first_(w.reserve(1, WordJoin::kMin)),
        last_(w.reserve(1, WordJoin::kMax)),
        // The days and months with messages are counted as runs of equal
        // dates and months in database order, as the records of an author
        // come in time order; the pieces join at their edges.
        days_(w.reserve(1, WordJoin::kNone)),
        months_(w.reserve(1, WordJoin::kNone)),
        runFirst_(w.reserve(1, WordJoin::kNone)),
        runLast_(w.reserve(1, WordJoin::kNone)) {}

  void step(const MessageRecord& r, int64_t pos) {
    if (pos <= 0) return;
    uint32_t* w = words_.at(pos, 0);
    const uint32_t d = dateWord(r.date);
    ++w[count_];
    if (w[first_] == 0 || d < w[first_]) w[first_] = d;
    if (d > w[last_]) w[last_] = d;
    uint32_t& last = w[runLast_];
    if (last == 0) {
      w[runFirst_] = d;
      w[days_] = 1;
      w[months_] = 1;
    } else if (d != last) {
      if (d < last) backwards_ = true;
      ++w[days_];
      if (monthOf(d) != monthOf(last)) ++w[months_];
    }
    last = d;
  }

  void joinPositions(const std::vector<Acc*>& pieces, size_t from, size_t to, size_t, size_t) override {
    bool back = false;
    for (size_t k = 1; k < pieces.size(); ++k)
      for (size_t p = std::max<size_t>(from, 1); p < to && p <= sh_.listed; ++p)
        joinPosition(static_cast<AuthorsAcc&>(*pieces[k]), p, back);
    if (back) backwardsJoined_ = true;
  }
  void joined() override {
    joined_ = true;
    backwards_ = backwards_ || backwardsJoined_;
  }
  void merge(Acc& next) override {
    auto& b = static_cast<AuthorsAcc&>(next);
    backwards_ = backwards_ || b.backwards_;
    if (joined_) return;
    for (size_t p = 1; p <= sh_.listed; ++p) joinPosition(b, p, backwards_);
  }

  Table finish() override {
    Table t = start({"userid", "messages", "first", "last", "days", "months", "percent"});
    t.count = "messages";
    const size_t listed = sh_.listed;
    std::vector<uint32_t> days(listed + 1), months(listed + 1);
    for (size_t p = 1; p <= listed; ++p) {
      days[p] = words_.at(static_cast<int64_t>(p), 0)[days_];
      months[p] = words_.at(static_cast<int64_t>(p), 0)[months_];
    }
    if (backwards_) countDistinct(&days, &months);
    const std::vector<UseridNumber>& list = sh_.state.useridList;
    std::vector<size_t> order;
    for (size_t p = 1; p <= listed; ++p)
      if (words_.at(static_cast<int64_t>(p), 0)[count_] > 0) order.push_back(p);
    auto countAt = [&](size_t p) { return int64_t{words_.at(static_cast<int64_t>(p), 0)[count_]}; };
    // Most first; equal counts in userid order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return countAt(a) > countAt(b); });
    const double total = static_cast<double>(recordCount());
    t.rows.resize(order.size());
    // A row a listed author: in runs side by side, as the userids report's.
    auto make = [&](size_t from, size_t to) {
      for (size_t k = from; k < to; ++k) {
        const size_t p = order[k];
        const uint32_t* w = words_.at(static_cast<int64_t>(p), 0);
        t.rows[k] = {useridText(list[p - 1]), countAt(p), isoDateText(wordDate(w[first_])),
                     isoDateText(wordDate(w[last_])), int64_t{days[p]}, int64_t{months[p]},
                     report::Percent{total > 0 ? 100.0 * static_cast<double>(countAt(p)) / total : 0.0}};
      }
    };
    forEachRun(sh_.state.workers, order.size(), kRowRun, make);
    return t;
  }

 private:
  // Records of an author that go back in time: the days and months are
  // counted again exactly, from every record's position and date sorted.
  void countDistinct(std::vector<uint32_t>* days, std::vector<uint32_t>* months) {
    std::fill(days->begin(), days->end(), 0);
    std::fill(months->begin(), months->end(), 0);
    const std::vector<uint64_t> keys =
        positionKeys(sh_, [](const MessageRecord& r) { return int64_t{dateWord(r.date)}; });
    uint64_t lastDay = 0, lastMonth = 0;
    for (uint64_t k : keys) {
      const size_t pos = static_cast<size_t>(k >> 32);
      const uint64_t month = (k >> 32) << 32 | monthOf(static_cast<uint32_t>(k));
      if (k != lastDay) ++(*days)[pos];
      if (month != lastMonth || lastDay == 0) ++(*months)[pos];
      lastDay = k;
      lastMonth = month;
    }
  }

  // The runs of the next piece `b` at position p joined to this one's.
  void joinPosition(const AuthorsAcc& b, size_t p, bool& backwards) {
    uint32_t* x = words_.at(static_cast<int64_t>(p), 0);
    const uint32_t* y = b.words_.at(static_cast<int64_t>(p), 0);
    if (y[runLast_] == 0) return;
    if (x[runLast_] == 0) {
      x[days_] = y[days_];
      x[months_] = y[months_];
      x[runFirst_] = y[runFirst_];
    } else {
      if (y[runFirst_] < x[runLast_]) backwards = true;
      x[days_] += y[days_] - (y[runFirst_] == x[runLast_] ? 1 : 0);
      x[months_] += y[months_] - (monthOf(y[runFirst_]) == monthOf(x[runLast_]) ? 1 : 0);
    }
    x[runLast_] = y[runLast_];
  }

  size_t count_, first_, last_, days_, months_, runFirst_, runLast_;
  bool backwards_ = false;
  bool joined_ = false;
  std::atomic<bool> backwardsJoined_{false};
};

}  // namespace

std::unique_ptr<Acc> makeAuthorsAcc(const Shared& sh, const TableQuery& q, PositionWords& w) {
  return std::make_unique<AuthorsAcc>(sh, q, w);
}

}  // namespace palimber::tables
