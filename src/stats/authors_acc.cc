#include "stats/authors_acc.h"

#include <algorithm>
#include <atomic>

#include "stats/report_scan.h"

namespace palimber::tables {
namespace {

// A date as 16 bits, ascending with the date.
uint32_t dateBits(PackedDate d) { return static_cast<uint16_t>(static_cast<int32_t>(d) + 32768); }
PackedDate bitsDate(uint32_t b) { return static_cast<PackedDate>(static_cast<int32_t>(b & 0xFFFFu) - 32768); }
// One value a month of a date's bits.
uint32_t monthOf(uint32_t b) { return (b & 0xFFFFu) >> 5; }

// An author's row: four words, a quarter of a cache line. The messages; the
// first and last date (16 bits each); the days and months with messages
// (20 and 12 bits); the dates of the piece's first and latest record
// (16 bits each). A piece's row is empty while its count is 0.
constexpr size_t kCount = 0, kSpan = 1, kActive = 2, kRun = 3;
constexpr uint32_t kOneMonth = uint32_t{1} << 20;
uint32_t low(uint32_t w) { return w & 0xFFFFu; }
uint32_t high(uint32_t w) { return w >> 16; }
uint32_t pair(uint32_t lo, uint32_t hi) { return lo | hi << 16; }

class AuthorsAcc final : public StepsOf<AuthorsAcc> {
 public:
  // The days and months with messages are counted as runs of equal dates
  // and months in database order, as the records of an author come in
  // time order; the pieces join at their edges, every word by the join
  // of the rows here.
  AuthorsAcc(const Shared& sh, const TableQuery& q, PositionWords& w)
      : StepsOf(sh, q, w), row_(w.reserve(4, WordJoin::kNone)) {}

  void step(const MessageRecord& r, int64_t pos) {
    if (pos <= 0) return;
    uint32_t* w = words_.at(pos, row_);
    const uint32_t d = dateBits(r.date);
    if (w[kCount]++ == 0) {
      w[kSpan] = pair(d, d);
      w[kActive] = 1 + kOneMonth;
      w[kRun] = pair(d, d);
      return;
    }
    w[kSpan] = pair(std::min(low(w[kSpan]), d), std::max(high(w[kSpan]), d));
    const uint32_t last = high(w[kRun]);
    if (d == last) return;
    if (d < last) backwards_ = true;
    w[kActive] += 1 + (monthOf(d) != monthOf(last) ? kOneMonth : 0);
    w[kRun] = pair(low(w[kRun]), d);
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
    auto rowAt = [&](size_t p) { return words_.at(static_cast<int64_t>(p), row_); };
    std::vector<uint32_t> days(listed + 1), months(listed + 1);
    for (size_t p = 1; p <= listed; ++p) {
      days[p] = rowAt(p)[kActive] & (kOneMonth - 1);
      months[p] = rowAt(p)[kActive] >> 20;
    }
    if (backwards_) countDistinct(&days, &months);
    const std::vector<UseridNumber>& list = sh_.state.useridList;
    auto countAt = [&](size_t p) { return int64_t{rowAt(p)[kCount]}; };
    const std::vector<size_t> order = mostFirst(listed);
    const double total = static_cast<double>(recordCount());
    t.rows.resize(order.size());
    // A row a listed author: in runs side by side, as the userids report's.
    auto make = [&](size_t from, size_t to) {
      for (size_t k = from; k < to; ++k) {
        const size_t p = order[k];
        const uint32_t* w = rowAt(p);
        t.rows[k] = {useridText(list[p - 1]), countAt(p), isoDateText(bitsDate(low(w[kSpan]))),
                     isoDateText(bitsDate(high(w[kSpan]))), int64_t{days[p]}, int64_t{months[p]},
                     report::Percent{total > 0 ? 100.0 * static_cast<double>(countAt(p)) / total : 0.0}};
      }
    };
    forEachRun(sh_.state.workers, order.size(), kRowRun, make);
    return t;
  }

 private:
  // The positions with messages, most first, equal counts in position
  // (userid) order: sorted by count in two stable passes of 16 bits, as a
  // comparison sort that looks the counts up in the table costs more than
  // the rest of the report's rows.
  std::vector<size_t> mostFirst(size_t listed) {
    struct Entry {
      uint32_t key;  // the count, most first
      uint32_t pos;
    };
    std::vector<Entry> a, b;
    for (size_t p = 1; p <= listed; ++p)
      if (const uint32_t n = words_.at(static_cast<int64_t>(p), row_)[kCount]; n > 0)
        a.push_back({UINT32_MAX - n, static_cast<uint32_t>(p)});
    b.resize(a.size());
    for (int shift : {0, 16}) {
      std::vector<size_t> at(65537, 0);
      for (const Entry& e : a) ++at[((e.key >> shift) & 0xFFFFu) + 1];
      for (size_t d = 1; d < at.size(); ++d) at[d] += at[d - 1];
      for (const Entry& e : a) b[at[(e.key >> shift) & 0xFFFFu]++] = e;
      a.swap(b);
    }
    std::vector<size_t> order(a.size());
    for (size_t k = 0; k < a.size(); ++k) order[k] = a[k].pos;
    return order;
  }

  // Records of an author that go back in time: the days and months are
  // counted again exactly, from every record's position and date sorted.
  void countDistinct(std::vector<uint32_t>* days, std::vector<uint32_t>* months) {
    std::fill(days->begin(), days->end(), 0);
    std::fill(months->begin(), months->end(), 0);
    const std::vector<uint64_t> keys =
        positionKeys(sh_, [](const MessageRecord& r) { return int64_t{dateBits(r.date)}; });
    uint64_t lastDay = UINT64_MAX, lastMonth = UINT64_MAX;
    for (uint64_t k : keys) {
      const size_t pos = static_cast<size_t>(k >> 32);
      const uint64_t month = (k >> 32) << 32 | monthOf(static_cast<uint32_t>(k));
      if (k != lastDay) ++(*days)[pos];
      if (month != lastMonth) ++(*months)[pos];
      lastDay = k;
      lastMonth = month;
    }
  }

  // The row of the next piece `b` at position p joined to this one's.
  void joinPosition(const AuthorsAcc& b, size_t p, bool& backwards) {
    uint32_t* x = words_.at(static_cast<int64_t>(p), row_);
    const uint32_t* y = b.words_.at(static_cast<int64_t>(p), row_);
    if (y[kCount] == 0) return;
    if (x[kCount] == 0) {
      std::copy(y, y + 4, x);
      return;
    }
    x[kCount] += y[kCount];
    x[kSpan] = pair(std::min(low(x[kSpan]), low(y[kSpan])), std::max(high(x[kSpan]), high(y[kSpan])));
    const uint32_t last = high(x[kRun]), next = low(y[kRun]);
    if (next < last) backwards = true;
    x[kActive] += y[kActive] - (next == last ? 1 + kOneMonth : monthOf(next) == monthOf(last) ? kOneMonth : 0);
    x[kRun] = pair(low(x[kRun]), high(y[kRun]));
  }

  size_t row_;
  bool backwards_ = false;
  bool joined_ = false;
  std::atomic<bool> backwardsJoined_{false};
};

}  // namespace

std::unique_ptr<Acc> makeAuthorsAcc(const Shared& sh, const TableQuery& q, PositionWords& w) {
  return std::make_unique<AuthorsAcc>(sh, q, w);
}

}  // namespace palimber::tables
