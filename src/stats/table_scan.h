// The scan behind the report tables, shared by the files of its
// accumulators: the pieces' per-userid words, the accumulator interface,
// and the scan of the records in pieces side by side. Not for use outside
// the report tables.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <deque>
#include <memory>
#include <new>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "db/run_state.h"
#include "report/report_table.h"
#include "stats/report_scan.h"
#include "stats/report_tables.h"
#include "stats/userid_positions.h"

namespace palimber::tables {

using report::Percent;
using report::Table;
using report::Value;

constexpr int kHours = 24;
constexpr int kWeekdays = 7;
constexpr const char* kDayNames[kWeekdays] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

inline std::string dayName(int weekday) {
  return weekday >= 0 && weekday < kWeekdays ? kDayNames[weekday] : "???";
}

// Damaged records (hour above 23, weekday 7) count in none of the hour and
// weekday tables, as in the dialogue's reports.
inline bool clockValid(const MessageRecord& r) {
  return hourOfRecord(r) < kHours && weekdayOfRecord(r) < kWeekdays;
}

inline double ratio(double a, double b) { return b != 0 ? a / b : 0.0; }
inline float ratio(float a, float b) { return b != 0 ? a / b : 0.0f; }

// What every piece of a scan shares: the userid list and its positions.
struct Shared {
  RunState& state;
  UseridPositions& positions;
  size_t listed;  // entries of the userid list
  // Tables of userids missing from the list grow with the data: their
  // growth, over every piece, is counted against what the memory check
  // allowed before the scan. A refusal stops every piece.
  int64_t allowance = 0;
  mutable std::atomic<int64_t> grown{0};
  mutable std::atomic<bool> refused{false};
  bool mayGrow(int64_t bytes) const {
    if (grown.fetch_add(bytes) + bytes > allowance) refused = true;
    return !refused;
  }
  // Taken only where there is room for it, refusing nothing otherwise.
  bool spare(int64_t bytes) const {
    if (grown.fetch_add(bytes) + bytes <= allowance) return true;
    grown.fetch_sub(bytes);
    return false;
  }
};

// Rows of a large table are made, and let go, in runs of this many.
constexpr size_t kRowRun = 8192;

// Bytes a hash set of userids takes per entry, roughly.
constexpr int64_t kSetEntryBytes = 32;

// Counts a growing set of unlisted userids at each doubling.
inline void countGrowth(const Shared& sh, size_t size) {
  if (size >= 256 && (size & (size - 1)) == 0) sh.mayGrow(static_cast<int64_t>(size) * kSetEntryBytes);
}

// How the pieces' words of one table join: added, or-ed, or not at all
// (words that only serve the scan itself).
// kMin keeps the least word but 0, which stands for none.
enum class WordJoin { kSum, kOr, kMin, kMax, kNone };

// Memory aligned to a cache line.
template <class T>
struct LineAligned {
  using value_type = T;
  static constexpr std::align_val_t kLine{64};
  LineAligned() = default;
  template <class U>
  explicit LineAligned(const LineAligned<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kLine)); }
  void deallocate(T* p, size_t) { ::operator delete(p, kLine); }
  bool operator==(const LineAligned&) const { return true; }
};

// The per-userid words of one piece's tables, side by side for each
// position of the userid list, so that a record touches one cache line
// for all of them rather than one per table.
class PositionWords {
 public:
  // Makes room for `n` words per position; the offset of the first.
  size_t reserve(size_t n, WordJoin join) {
    const size_t at = stride_;
    stride_ += n;
    for (size_t i = 0; i < n; ++i) joins_.push_back(join);
    return at;
  }
  // Makes room for 16 bits a position: two such halves share a word. The
  // offset of the word and the shift of the half in it.
  std::pair<size_t, int> reserveHalf() {
    if (halfOpen_) {
      halfOpen_ = false;
      return {halfAt_, 16};
    }
    halfAt_ = reserve(1, WordJoin::kNone);
    halfOpen_ = true;
    return {halfAt_, 0};
  }
  void allocate(size_t listed) {
    // A row shorter than a cache line is padded to a power of two words: in
    // a table aligned to a line, no row then straddles two.
    if (stride_ > 2 && stride_ < 16) {
      const size_t padded = std::bit_ceil(stride_);
      joins_.resize(padded, WordJoin::kNone);
      stride_ = padded;
    }
    words_.assign((listed + 1) * stride_, 0);
  }
  uint32_t* at(int64_t pos, size_t offset) {
    return &words_[static_cast<size_t>(pos) * stride_ + offset];
  }
  size_t stride() const { return stride_; }
  size_t size() const { return words_.size(); }
  void prefetch(int64_t pos) const {
    __builtin_prefetch(words_.data() + static_cast<size_t>(pos) * stride_, 1);
  }
  const uint32_t* data() const { return words_.data(); }
  std::vector<uint32_t> take() {
    std::vector<uint32_t> out(words_.begin(), words_.end());
    words_ = {};
    return out;
  }

  // The words of positions [from, to) of every later piece joined into
  // the first's; pieces made alike have the same layout.
  // A row at a time, each run of words of one join together: the rows
  // are read once, not once for each word.
  static void join(const std::vector<PositionWords*>& pieces, size_t from, size_t to) {
    PositionWords& first = *pieces.front();
    const size_t stride = first.stride_;
    struct Run {
      size_t from, to;
      WordJoin join;
    };
    std::vector<Run> runs;
    for (size_t w = 0; w < stride; ++w) {
      const WordJoin j = first.joins_[w];
      if (j == WordJoin::kNone) continue;
      if (!runs.empty() && runs.back().to == w && runs.back().join == j) {
        ++runs.back().to;
      } else {
        runs.push_back({w, w + 1, j});
      }
    }
    if (runs.empty()) return;
    uint32_t* a = first.words_.data();
    for (size_t k = 1; k < pieces.size(); ++k) {
      const uint32_t* b = pieces[k]->words_.data();
      for (size_t p = from; p < to; ++p) {
        uint32_t* x = a + p * stride;
        const uint32_t* y = b + p * stride;
        for (const Run& r : runs) {
          switch (r.join) {
            case WordJoin::kSum:
              for (size_t w = r.from; w < r.to; ++w) x[w] += y[w];
              break;
            case WordJoin::kOr:
              for (size_t w = r.from; w < r.to; ++w) x[w] |= y[w];
              break;
            case WordJoin::kMax:
              for (size_t w = r.from; w < r.to; ++w) x[w] = std::max(x[w], y[w]);
              break;
            case WordJoin::kMin:
              for (size_t w = r.from; w < r.to; ++w)
                if (y[w] != 0 && (x[w] == 0 || y[w] < x[w])) x[w] = y[w];
              break;
            case WordJoin::kNone: break;
          }
        }
      }
    }
  }

 private:
  size_t stride_ = 0;
  size_t halfAt_ = 0;
  bool halfOpen_ = false;
  std::vector<WordJoin> joins_;
  std::vector<uint32_t, LineAligned<uint32_t>> words_;
};

// Runs of equal dates in database order, as the days with messages count
// them; two pieces join where the first ends on the date the next starts.
struct DayRuns {
  void step(PackedDate d) {
    if (count == 0) first = d;
    if (count == 0 || d != last) ++count;
    last = d;
  }
  void merge(const DayRuns& b) {
    if (b.count == 0) return;
    if (count == 0) {
      *this = b;
      return;
    }
    count += b.count - (last == b.first ? 1 : 0);
    last = b.last;
  }
  int64_t count = 0;
  PackedDate first = 0, last = 0;
};

// The distinct userids of one set: a bit per position of the userid list,
// the userids not in it apart.
class UseridSet {
 public:
  explicit UseridSet(size_t listed) : bits_((listed + 64) / 64, 0) {}
  void insert(const Shared& sh, int64_t pos, UseridNumber u) {
    if (pos > 0) {
      bits_[static_cast<size_t>(pos) / 64] |= uint64_t{1} << (pos % 64);
    } else if (others_.insert(u).second) {
      countGrowth(sh, others_.size());
    }
  }
  void merge(const UseridSet& b) {
    for (size_t i = 0; i < bits_.size(); ++i) bits_[i] |= b.bits_[i];
    others_.insert(b.others_.begin(), b.others_.end());
  }
  int64_t size() const {
    int64_t n = static_cast<int64_t>(others_.size());
    for (uint64_t w : bits_) n += std::popcount(w);
    return n;
  }
  size_t othersCount() const { return others_.size(); }
  // The positions from 1 to `listed` whose half word at `offset` and
  // `shift` is `stamp`, and the userids not in the list.
  void assign(PositionWords& words, size_t offset, int shift, size_t listed, uint32_t stamp,
              const std::unordered_set<UseridNumber>& others) {
    StampedAt one{this, offset, shift, stamp, &others};
    assignAll(words, listed, &one, 1);
  }
  // The same for several sets at once, each by its own half word of the
  // same rows: the rows are read once.
  struct StampedAt {
    UseridSet* set;
    size_t offset;
    int shift;
    uint32_t stamp;
    const std::unordered_set<UseridNumber>* others;
  };
  static void assignAll(PositionWords& words, size_t listed, const StampedAt* sets, size_t count) {
    for (size_t k = 0; k < count; ++k) {
      std::fill(sets[k].set->bits_.begin(), sets[k].set->bits_.end(), 0);
      sets[k].set->others_ = *sets[k].others;
    }
    for (size_t p = 1; p <= listed; ++p) {
      const uint32_t* row = words.at(static_cast<int64_t>(p), 0);
      for (size_t k = 0; k < count; ++k)
        if ((row[sets[k].offset] >> sets[k].shift & 0xFFFFu) == sets[k].stamp)
          sets[k].set->bits_[p / 64] |= uint64_t{1} << (p % 64);
    }
  }

 private:
  std::vector<uint64_t> bits_;
  std::unordered_set<UseridNumber> others_;
};

class Acc {
 public:
  Acc(const Shared& sh, const TableQuery& q, PositionWords& words) : sh_(sh), q_(q), words_(words) {}
  virtual ~Acc() = default;
  // A run of `n` records in database order, as the file holds them, with
  // the userid list position of each (0 when not in the list or not looked
  // up).
  virtual void stepBlock(const uint8_t* records, const int64_t* pos, size_t n) = 0;
  // The same run for this accumulator and as many of the `count` that
  // follow it (`accs`, itself first) as it steps along with it, record by
  // record; how many it stepped. The accumulators are the same, in the same
  // order, at every call.
  virtual size_t stepAlong(std::unique_ptr<Acc>* /*accs*/, size_t /*count*/, const uint8_t* records,
                           const int64_t* pos, size_t n) {
    stepBlock(records, pos, n);
    return 1;
  }
  // The joins of the positions [from, to) that the words' own joins do
  // not make: those of every later piece of `pieces` (this one first, then
  // the others in database order) into this one. The ranges, numbered
  // `part` of `parts`, are joined side by side, after the words' joins and
  // before joined() and merge().
  virtual void joinPositions(const std::vector<Acc*>& /*pieces*/, size_t /*from*/, size_t /*to*/,
                             size_t /*part*/, size_t /*parts*/) {}
  // Every range is joined: what the ranges counted is taken together.
  // Only called when joinPositions was.
  virtual void joined() {}
  // The next piece of the scan, in database order.
  virtual void merge(Acc& next) = 0;
  virtual Table finish() = 0;
  // The piece's scan is over: what its joins need is made ready here, in
  // the piece's own thread.
  virtual void seal() {}
  // True when no further record can change the table.
  virtual bool done() const { return false; }

 protected:
  Table start(std::vector<std::string> columns) const {
    Table t;
    t.report = tableReportName(q_.report);
    t.count = useridMode() ? "userids" : "messages";
    t.database = sh_.state.databaseName;
    t.columns = std::move(columns);
    return t;
  }
  bool useridMode() const { return q_.mode == StatsMode::kUserids; }
  std::string countName() const { return useridMode() ? "userids" : "messages"; }
  int64_t useridCount() const { return sh_.state.useridCount(); }
  int64_t recordCount() const { return sh_.state.recordCount; }

  const Shared& sh_;
  TableQuery q_;
  PositionWords& words_;
};

// The records of a block go to the accumulator's own step, called
// directly: one virtual call a block, not one a record, and only the
// fields the step reads are taken from the bytes. An accumulator with a
// stepRun of its own may take the whole block there instead (true).
template <class Self>
class StepsOf : public Acc {
 public:
  using Acc::Acc;
  void stepBlock(const uint8_t* records, const int64_t* pos, size_t n) final {
    Self& self = static_cast<Self&>(*this);
    if constexpr (requires { self.stepRun(records, pos, n); })
      if (self.stepRun(records, pos, n)) return;
    for (size_t i = 0; i < n; ++i) self.Self::step(decodeRecord(records + i * kRecordSize), pos[i]);
  }
};


// Whether any of the queries keeps a table per userid, for which the
// records' userids are looked up in the list.
inline bool keptPerUserid(const std::vector<TableQuery>& queries) {
  return std::any_of(queries.begin(), queries.end(), [](const TableQuery& q) {
    return q.mode == StatsMode::kUserids || q.report == TableReport::kUserids ||
           q.report == TableReport::kAuthors || q.report == TableReport::kAuthorsOverTime ||
           q.report == TableReport::kCohorts;
  });
}

// The accumulator of a query, its pieces' words in `w`.
std::unique_ptr<Acc> makeAcc(const Shared& sh, const TableQuery& q, PositionWords& w);
// Bytes one piece's tables take, as far as they grow with the data.
int64_t pieceAmount(const RunState& state, const TableQuery& q);

// The accumulators of the queries over the records from `start` on, joined
// in order; empty when a memory check refused their tables. `words` keeps
// the pieces' per-userid words, which the accumulators use to the end; the
// first holds them joined.
// When the scan is expected to stop after record `endHint` (0: none), the
// pieces share the records up to it and a last one takes the rest, which a
// stop ends at once.
std::vector<std::unique_ptr<Acc>> runPieces(RunState& state, const std::vector<TableQuery>& queries,
                                            int64_t start, int64_t endHint, Shared& shared,
                                            std::deque<PositionWords>& words);

// Every record's list position with a key of it, (position << 32 | key),
// sorted and each once: for the reports that count an author's runs of
// dates or periods and find its records going back in time, which then
// count them again from these. `keyOf(record)` gives the key, or a
// negative value for a record that counts in none.
template <class KeyOf>
std::vector<uint64_t> positionKeys(const Shared& sh, KeyOf keyOf) {
  std::vector<uint64_t> keys;
  keys.reserve(static_cast<size_t>(sh.state.recordCount));
  UseridPositions& positions = sh.positions;
  positions.build();
  PeriodState period;
  scanRecords(sh.state, 1, period, [&](const MessageRecord& r, PeriodState&) {
    const int64_t pos = positions.find(r.userid);
    const int64_t key = keyOf(r);
    if (pos > 0 && key >= 0) keys.push_back(static_cast<uint64_t>(pos) << 32 | static_cast<uint32_t>(key));
    return true;
  });
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

}  // namespace palimber::tables
