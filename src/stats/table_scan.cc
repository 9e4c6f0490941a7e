#include "stats/table_scan.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "console/print.h"
#include "stats/statistics.h"

namespace palimber::tables {

// The accumulators of the queries over the records from `start` on, joined
// in order; empty when a memory check refused their tables.
// A table that grew past what memory allows: the refusal line, and no
// tables.
std::vector<std::unique_ptr<Acc>> refuse(RunState& state) {
  print(state.console, {"Insufficient memory available for requested operation."});
  return {};
}

namespace {

constexpr int64_t kBlock = 256;  // records a step of the accumulators takes, at most

// The blocks a piece has still to scan, [next, end), in one word: the
// piece's own scan takes them from the front, and a thread done with its
// own piece may split off the back half for a new piece.
// A line of its own: the pieces take their blocks side by side.
class alignas(64) BlockRange {
 public:
  BlockRange(uint32_t from, uint32_t to) : range_(pack(from, to)), first_(from) {}
  // The next block; false when none is left.
  bool take(uint32_t* block) {
    uint64_t r = range_.load(std::memory_order_relaxed);
    while (next(r) < end(r))
      if (range_.compare_exchange_weak(r, pack(next(r) + 1, end(r)), std::memory_order_relaxed)) {
        *block = next(r);
        return true;
      }
    return false;
  }
  // The back half of what is left, when at least `least` blocks are.
  bool split(uint32_t least, uint32_t* from, uint32_t* to) {
    uint64_t r = range_.load(std::memory_order_relaxed);
    while (end(r) - next(r) >= least) {
      const uint32_t mid = next(r) + (end(r) - next(r)) / 2;
      if (range_.compare_exchange_weak(r, pack(next(r), mid), std::memory_order_relaxed)) {
        *from = mid;
        *to = end(r);
        return true;
      }
    }
    return false;
  }
  // Nothing more to take or to split off.
  void close() {
    uint64_t r = range_.load(std::memory_order_relaxed);
    while (!range_.compare_exchange_weak(r, pack(next(r), next(r)), std::memory_order_relaxed)) {
    }
  }
  uint32_t left() const {
    const uint64_t r = range_.load(std::memory_order_relaxed);
    return end(r) - next(r);
  }
  uint32_t first() const { return first_; }
  // Once scanned: the end of what the piece took.
  uint32_t last() const { return next(range_.load(std::memory_order_relaxed)); }

 private:
  static uint64_t pack(uint32_t next, uint32_t end) { return uint64_t{next} << 32 | end; }
  static uint32_t next(uint64_t r) { return static_cast<uint32_t>(r >> 32); }
  static uint32_t end(uint64_t r) { return static_cast<uint32_t>(r); }

  std::atomic<uint64_t> range_;
  uint32_t first_;
};

}  // namespace

// `words` keeps the pieces' per-userid words, which the accumulators use
// to the end. When the scan is expected to stop after record `endHint`
// (0: none), the pieces share the records up to it and a last one takes
// the rest, which a stop ends at once.
std::vector<std::unique_ptr<Acc>> runPieces(RunState& state, const std::vector<TableQuery>& queries,
                                            int64_t start, int64_t endHint, Shared& shared,
                                            std::deque<PositionWords>& words) {
  const int64_t records = std::max<int64_t>(0, state.recordCount - start + 1);
  // As many pieces as there are cores, and records to keep them busy; the
  // pieces' tables all go through the memory check together.
  int64_t pieces = 1;
  std::optional<WorkerPool> ownWorkers;
  WorkerPool* workers = state.workers;
  if (state.databaseInMemory && state.memoryRecordCount() >= state.recordCount) {
    const int64_t cores = std::max<int64_t>(1, std::thread::hardware_concurrency());
    pieces = std::clamp<int64_t>(records / std::max<int64_t>(1, state.recordsPerScanPiece), 1, cores);
    if (pieces > 1 && workers == nullptr) workers = &ownWorkers.emplace(static_cast<size_t>(pieces - 1));
    if (workers != nullptr) pieces = std::min(pieces, static_cast<int64_t>(workers->plannedThreads()));
  }
  int64_t amount = 0;
  for (const TableQuery& q : queries) amount += pieceAmount(state, q);
  if (pieces > 1 && amount > 0 && amount * pieces >= state.platform.memory.freeBytes()) pieces = 1;
  if (amount > 0 && !checkFreeMemory(state, amount * pieces)) return {};
  // The check may have given up the copy in memory: then the file it is.
  if (!state.databaseInMemory) pieces = 1;
  shared.allowance = state.platform.memory.freeBytes() - amount * pieces;

  UseridPositions& positions = shared.positions;
  // Deques: a piece split off later is added while the others scan, and
  // the accumulators keep their words by reference.
  std::deque<std::vector<std::unique_ptr<Acc>>> accs(static_cast<size_t>(pieces));
  words = std::deque<PositionWords>(static_cast<size_t>(pieces));
  auto makePiece = [&](std::vector<std::unique_ptr<Acc>>& piece, PositionWords& w) {
    for (const TableQuery& q : queries) piece.push_back(makeAcc(shared, q, w));
    w.allocate(shared.listed);
  };
  auto allDone = [](const std::vector<std::unique_ptr<Acc>>& piece) {
    for (const auto& a : piece)
      if (!a->done()) return false;
    return true;
  };
  // Positions are looked up only where a table is kept per userid.
  const bool byPosition = keptPerUserid(queries);
  if (pieces == 1) {
    positions.build();
    makePiece(accs[0], words[0]);
    PeriodState period;
    scanRecords(state, start, period, [&](const MessageRecord& r, PeriodState&) {
      const int64_t pos = byPosition ? positions.find(r.userid) : 0;
      uint8_t bytes[kRecordSize];
      encodeRecord(r, bytes);
      for (auto& a : accs[0]) a->stepBlock(bytes, &pos, 1);
      return !shared.refused && !allDone(accs[0]);
    });
    for (auto& a : accs[0]) a->seal();
    if (shared.refused) return refuse(state);
    return std::move(accs[0]);
  }
  // The pieces scan the records in memory (mapped or copied) in blocks.
  const uint8_t* mapped = state.databaseMapping ? state.databaseMapping->data() : nullptr;
  const MessageRecord* copied = state.memoryRecords.data();
  const int64_t begin = start - 1;
  // Pieces of a few records (in the tests) are cut anywhere.
  const int64_t block = std::clamp<int64_t>(state.recordsPerScanPiece, 1, kBlock);
  const auto blocks = static_cast<uint32_t>((records + block - 1) / block);
  const int64_t span = endHint >= start ? std::min(endHint, state.recordCount) - start + 1 : 0;
  // The block piece k starts with, counted from 0; piece `pieces` is the end.
  auto pieceStart = [&](int64_t k) {
    if (k >= pieces) return blocks;
    const int64_t first = span == 0 ? records * k / pieces : span * k / (pieces - 1);
    return static_cast<uint32_t>(first / block);
  };
  std::deque<BlockRange> ranges;
  for (int64_t k = 0; k < pieces; ++k) ranges.emplace_back(pieceStart(k), pieceStart(k + 1));
  auto scanPiece = [&](std::vector<std::unique_ptr<Acc>>& piece, PositionWords& w, BlockRange& range) {
    uint8_t bytes[kBlock * kRecordSize];
    UseridNumber u[kBlock];
    int64_t pos[kBlock] = {};
    for (uint32_t b; range.take(&b);) {
      const int64_t i = begin + int64_t{b} * block;
      const size_t n = static_cast<size_t>(std::min(block, state.recordCount - i));
      const uint8_t* p = bytes;
      if (mapped) {
        p = mapped + static_cast<size_t>(i) * kRecordSize;
      } else {
        for (size_t j = 0; j < n; ++j) encodeRecord(copied[i + static_cast<int64_t>(j)], bytes + j * kRecordSize);
      }
      if (byPosition) {
        for (size_t j = 0; j < n; ++j) u[j] = getInt32(p + j * kRecordSize + 7);
        positions.findMany(u, n, pos);
        // A block's rows of the piece's tables are fetched ahead too.
        if (w.stride() > 0)
          for (size_t j = 0; j < n; ++j) w.prefetch(pos[j]);
      }
      for (size_t a = 0; a < piece.size();) a += piece[a]->stepAlong(&piece[a], piece.size() - a, p, pos, n);
      if (shared.refused || allDone(piece)) {
        range.close();
        break;
      }
    }
    for (auto& a : piece) a->seal();
    if (mapped && state.releaseScannedPages) {
      const int64_t from = begin + int64_t{range.first()} * block;
      const int64_t to = std::min(state.recordCount, begin + int64_t{range.last()} * block);
      if (to > from)
        state.databaseMapping->release(static_cast<size_t>(from) * kRecordSize,
                                       static_cast<size_t>(to - from) * kRecordSize);
    }
  };
  if (!byPosition) {
    // A piece's tables are a few counters: each piece starts as soon as
    // its thread is there.
    workers->runEach(static_cast<size_t>(pieces), [&](size_t kp) {
      makePiece(accs[kp], words[kp]);
      scanPiece(accs[kp], words[kp], ranges[kp]);
    });
    for (size_t k = 1; k < accs.size(); ++k)
      for (size_t i = 0; i < queries.size(); ++i) accs[0][i]->merge(*accs[k][i]);
    if (shared.refused) return refuse(state);
    return std::move(accs[0]);
  }
  // Tables per userid are a piece's megabytes, made while the others make
  // theirs; once all are through, each piece joins one range of the userid
  // positions. Cores run at unlike speeds: a thread done with its piece
  // splits the back half off the piece with most left, as a piece of its
  // own, where that half takes it longer than making its tables twice
  // (as it made and scanned its own), up to half as many pieces again.
  const size_t mostPieces = static_cast<size_t>(endHint == 0 ? pieces + pieces / 2 : pieces);
  std::mutex splitting;
  struct Piece {
    std::vector<std::unique_ptr<Acc>>* accs;
    PositionWords* words;
    BlockRange* range;
  };
  auto split = [&](uint32_t leastSplit) -> std::optional<Piece> {
    std::lock_guard<std::mutex> lock(splitting);
    if (ranges.size() >= mostPieces || shared.refused) return std::nullopt;
    BlockRange* most = nullptr;
    for (BlockRange& r : ranges)
      if (most == nullptr || r.left() > most->left()) most = &r;
    uint32_t from, to;
    if (most == nullptr || most->left() < leastSplit || !shared.spare(amount)) return std::nullopt;
    if (!most->split(leastSplit, &from, &to)) {
      shared.grown -= amount;
      return std::nullopt;
    }
    ranges.emplace_back(from, to);
    accs.emplace_back();
    words.emplace_back();
    return Piece{&accs.back(), &words.back(), &ranges.back()};
  };
  std::vector<std::exception_ptr> failures(static_cast<size_t>(pieces));
  std::atomic<bool> failed{false};
  // The pieces in database order, once all are scanned: each query's
  // accumulators, and the words.
  std::vector<size_t> order;
  std::vector<std::vector<Acc*>> alike;
  std::vector<PositionWords*> ordered;
  auto inOrder = [&]() noexcept {
    try {
      order.resize(ranges.size());
      for (size_t k = 0; k < order.size(); ++k) order[k] = k;
      std::stable_sort(order.begin(), order.end(),
                       [&](size_t a, size_t b) { return ranges[a].first() < ranges[b].first(); });
      alike.assign(queries.size(), {});
      for (size_t i = 0; i < queries.size(); ++i)
        for (size_t k : order) alike[i].push_back(accs[k][i].get());
      for (size_t k : order) ordered.push_back(&words[k]);
    } catch (...) {
      failures[0] = std::current_exception();
      failed = true;
    }
  };
  std::barrier ready(static_cast<std::ptrdiff_t>(pieces));
  std::barrier scanned(static_cast<std::ptrdiff_t>(pieces), inOrder);
  const size_t positionCount = shared.listed + 1;
  workers->runTogether(static_cast<size_t>(pieces), [&](size_t kp) {
    // A failure is carried to the calling thread; the others still meet
    // at each barrier.
    auto attempt = [&](auto work) {
      try {
        work();
      } catch (...) {
        failures[kp] = std::current_exception();
        failed = true;
      }
    };
    // Taken before any piece can be added to the deques.
    std::vector<std::unique_ptr<Acc>>& own = accs[kp];
    PositionWords& ownWords = words[kp];
    BlockRange& ownRange = ranges[kp];
    // Each piece's tables are made (and zeroed) in its own thread.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point made = Clock::now();
    attempt([&] {
      if (kp == 0) positions.build();
      makePiece(own, ownWords);
    });
    const Clock::duration making = Clock::now() - made;
    // Making them changes the address space, which waits for every page
    // being brought into the mapping: the scans start once all are made.
    ready.arrive_and_wait();
    if (!failed) attempt([&] {
      const Clock::time_point scanning = Clock::now();
      scanPiece(own, ownWords, ownRange);
      const double perBlock = std::chrono::duration<double>(Clock::now() - scanning).count() /
                              std::max<uint32_t>(1, ownRange.last() - ownRange.first());
      const double least = state.leastSplitRecords > 0
                               ? static_cast<double>(state.leastSplitRecords) / static_cast<double>(block)
                               : 4 * std::chrono::duration<double>(making).count() / std::max(perBlock, 1e-9);
      const auto leastSplit = static_cast<uint32_t>(std::clamp(least, 2.0, 4e9));
      while (!failed) {
        const std::optional<Piece> more = split(leastSplit);
        if (!more) break;
        makePiece(*more->accs, *more->words);
        scanPiece(*more->accs, *more->words, *more->range);
      }
    });
    scanned.arrive_and_wait();
    if (failed || shared.refused) return;
    const size_t n = static_cast<size_t>(pieces);
    const size_t from = positionCount * kp / n, to = positionCount * (kp + 1) / n;
    PositionWords::join(ordered, from, to);
    for (size_t i = 0; i < queries.size(); ++i) alike[i][0]->joinPositions(alike[i], from, to, kp, n);
  });
  for (const std::exception_ptr& e : failures)
    if (e) std::rethrow_exception(e);
  if (shared.refused) return refuse(state);
  std::vector<std::unique_ptr<Acc>>& first = accs[order.front()];
  for (auto& a : first) a->joined();
  for (size_t k = 1; k < order.size(); ++k)
    for (size_t i = 0; i < queries.size(); ++i) first[i]->merge(*accs[order[k]][i]);
  if (shared.refused) return refuse(state);
  return std::move(first);
}

}  // namespace palimber::tables
