#include "stats/table_scan.h"

#include <barrier>
#include <exception>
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

// `words` keeps the pieces' per-userid words, which the accumulators use
// to the end. When the scan is expected to stop after record `endHint`
// (0: none), the pieces share the records up to it and a last one takes
// the rest, which a stop ends at once.
std::vector<std::unique_ptr<Acc>> runPieces(RunState& state, const std::vector<TableQuery>& queries,
                                            int64_t start, int64_t endHint, Shared& shared,
                                            std::vector<PositionWords>& words) {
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
  std::vector<std::vector<std::unique_ptr<Acc>>> accs(static_cast<size_t>(pieces));
  words = std::vector<PositionWords>(static_cast<size_t>(pieces));
  auto makePiece = [&](size_t k) {
    for (const TableQuery& q : queries) accs[k].push_back(makeAcc(shared, q, words[k]));
    words[k].allocate(shared.listed);
  };
  auto allDone = [](const std::vector<std::unique_ptr<Acc>>& piece) {
    for (const auto& a : piece)
      if (!a->done()) return false;
    return true;
  };
  // Positions are looked up only where a table is kept per userid.
  bool byPosition = false;
  for (const TableQuery& q : queries)
    byPosition = byPosition || q.mode == StatsMode::kUserids || q.report == TableReport::kUserids ||
                 q.report == TableReport::kAuthors || q.report == TableReport::kAuthorsOverTime ||
                 q.report == TableReport::kCohorts;
  if (pieces == 1) {
    positions.build();
    makePiece(0);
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
  const int64_t span = endHint >= start ? std::min(endHint, state.recordCount) - start + 1 : 0;
  // Where piece k starts, counted from 0; piece `pieces` is the end.
  auto pieceStart = [&](int64_t k) {
    if (k >= pieces) return state.recordCount;
    if (span == 0) return start - 1 + records * k / pieces;
    return start - 1 + span * k / (pieces - 1);
  };
  auto scanPiece = [&](size_t kp) {
    const int64_t from = pieceStart(static_cast<int64_t>(kp)), to = pieceStart(static_cast<int64_t>(kp) + 1);
    auto& piece = accs[kp];
    constexpr int64_t kBlock = 256;
    uint8_t bytes[kBlock * kRecordSize];
    UseridNumber u[kBlock];
    int64_t pos[kBlock] = {};
    for (int64_t i = from; i < to; i += kBlock) {
      const size_t n = static_cast<size_t>(std::min(kBlock, to - i));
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
        if (words[kp].stride() > 0)
          for (size_t j = 0; j < n; ++j) words[kp].prefetch(pos[j]);
      }
      for (auto& a : piece) a->stepBlock(p, pos, n);
      if (shared.refused || allDone(piece)) break;
    }
    for (auto& a : piece) a->seal();
    if (mapped && state.releaseScannedPages)
      state.databaseMapping->release(static_cast<size_t>(from) * kRecordSize,
                                     static_cast<size_t>(to - from) * kRecordSize);
  };
  if (!byPosition) {
    // A piece's tables are a few counters: each piece starts as soon as
    // its thread is there.
    workers->runEach(static_cast<size_t>(pieces), [&](size_t kp) {
      makePiece(kp);
      scanPiece(kp);
    });
  } else {
    // Tables per userid are a piece's megabytes, made while the others
    // make theirs; once all are through, each piece joins one range of the
    // userid positions.
    std::vector<std::exception_ptr> failures(static_cast<size_t>(pieces));
    std::atomic<bool> failed{false};
    std::barrier ready(static_cast<std::ptrdiff_t>(pieces));
    std::barrier scanned(static_cast<std::ptrdiff_t>(pieces));
    const size_t positionCount = shared.listed + 1;
    // Each query's accumulators, piece by piece.
    std::vector<std::vector<Acc*>> alike(queries.size(), std::vector<Acc*>(static_cast<size_t>(pieces)));
    auto gather = [&] {
      for (size_t i = 0; i < queries.size(); ++i)
        for (size_t k = 0; k < accs.size(); ++k) alike[i][k] = accs[k][i].get();
    };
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
      // Each piece's tables are made (and zeroed) in its own thread.
      attempt([&] {
        if (kp == 0) positions.build();
        makePiece(kp);
      });
      // Making them changes the address space, which waits for every page
      // being brought into the mapping: the scans start once all are made.
      ready.arrive_and_wait();
      if (!failed) attempt([&] { scanPiece(kp); });
      if (kp == 0 && !failed) gather();
      scanned.arrive_and_wait();
      if (failed || shared.refused) return;
      const size_t n = static_cast<size_t>(pieces);
      const size_t from = positionCount * kp / n, to = positionCount * (kp + 1) / n;
      PositionWords::join(words, from, to);
      for (size_t i = 0; i < queries.size(); ++i) accs[0][i]->joinPositions(alike[i], from, to, kp, n);
    });
    for (const std::exception_ptr& e : failures)
      if (e) std::rethrow_exception(e);
    if (!failed && !shared.refused)
      for (auto& a : accs[0]) a->joined();
  }
  if (shared.refused) return refuse(state);
  for (size_t k = 1; k < accs.size(); ++k)
    for (size_t i = 0; i < queries.size(); ++i) accs[0][i]->merge(*accs[k][i]);
  if (shared.refused) return refuse(state);
  return std::move(accs[0]);
}


}  // namespace palimber::tables
