#include "stats/authors_acc.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <utility>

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
    // Where records went back in time, the days and months counted again.
    std::vector<uint32_t> days, months;
    if (backwards_) countDistinct(listed, &days, &months);
    const std::vector<UseridNumber>& list = sh_.state.useridList;
    // The order, and room for a row of every listed author beside it: both
    // are megabytes of new pages.
    std::vector<uint32_t> order;
    auto orderAndRoom = [&](size_t k) {
      if (k == 0) {
        order = mostFirst(listed);
      } else {
        t.rows.resize(listed);
      }
    };
    if (sh_.state.workers != nullptr) {
      sh_.state.workers->runTogether(2, orderAndRoom);
    } else {
      orderAndRoom(0);
      orderAndRoom(1);
    }
    t.rows.resize(order.size());
    const double total = static_cast<double>(recordCount());
    // A row a listed author: in runs side by side, as the userids report's.
    auto make = [&](size_t from, size_t to) {
      for (size_t k = from; k < to; ++k) {
        const size_t p = order[k];
        const uint32_t* w = rowAt(p);
        const int64_t count = w[kCount];
        std::vector<Value>& row = t.rows[k];
        row.reserve(7);
        row.emplace_back(useridText(list[p - 1]));
        row.emplace_back(count);
        row.emplace_back(isoDateText(bitsDate(low(w[kSpan]))));
        row.emplace_back(isoDateText(bitsDate(high(w[kSpan]))));
        row.emplace_back(int64_t{days.empty() ? w[kActive] & (kOneMonth - 1) : days[p]});
        row.emplace_back(int64_t{months.empty() ? w[kActive] >> 20 : months[p]});
        row.emplace_back(report::Percent{total > 0 ? 100.0 * static_cast<double>(count) / total : 0.0});
      }
    };
    forEachRun(sh_.state.workers, order.size(), kRowRun, make);
    return t;
  }

 private:
  // The positions with messages, most first, equal counts in position
  // (userid) order: a stable radix sort of the counts in as many digits of
  // 11 bits as the largest count needs, as a comparison sort that looks the
  // counts up in the table costs more than the rest of the report's rows.
  std::vector<uint32_t> mostFirst(size_t listed) {
    constexpr int kBits = 11;
    constexpr uint64_t kMask = (uint64_t{1} << kBits) - 1;
    // The count's complement above the position: ascending is most first.
    std::vector<uint64_t> a;
    a.reserve(listed);
    uint32_t most = 0;
    for (size_t p = 1; p <= listed; ++p) {
      const uint32_t n = words_.at(static_cast<int64_t>(p), row_)[kCount];
      if (n == 0) continue;
      a.push_back(uint64_t{~n} << 32 | p);
      most = std::max(most, n);
    }
    std::vector<uint64_t> b(a.size());
    std::vector<size_t> at(size_t{1} << kBits);
    const int width = static_cast<int>(std::bit_width(most));
    for (int shift = 32; shift < 32 + width; shift += kBits) {
      std::fill(at.begin(), at.end(), 0);
      for (uint64_t e : a) ++at[(e >> shift) & kMask];
      size_t sum = 0;
      for (size_t& c : at) sum += std::exchange(c, sum);
      for (uint64_t e : a) b[at[(e >> shift) & kMask]++] = e;
      a.swap(b);
    }
    std::vector<uint32_t> order(a.size());
    for (size_t k = 0; k < a.size(); ++k) order[k] = static_cast<uint32_t>(a[k]);
    return order;
  }

  // Records of an author that go back in time: the days and months are
  // counted again exactly, from every record's position and date sorted.
  void countDistinct(size_t listed, std::vector<uint32_t>* days, std::vector<uint32_t>* months) {
    days->assign(listed + 1, 0);
    months->assign(listed + 1, 0);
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
