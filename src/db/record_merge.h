// The merge rule over sorted runs of 11-byte records, as the merge engine
// applies it to its inputs and to parts of them on worker threads: of the
// runs' next records the one with the smallest message number is taken,
// the lowest run index among equal numbers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "db/record_format.h"

namespace palimber {

// Where a run stands: its next record's number and its index in one key,
// number * 2^32 + index, so that a single comparison orders two runs. An
// exhausted run is kDone.
inline constexpr int64_t kDone = INT64_MAX;

inline int64_t mergeKey(int32_t number, size_t index) {
  return int64_t{number} * 4294967296 + static_cast<int64_t>(index);
}

inline size_t runOf(int64_t key) { return static_cast<size_t>(key & 0xFFFFFFFF); }

// A tournament over the runs' keys in which every inner node keeps the
// loser of its match: a new key of the winner's run plays only the matches
// on its own path, log2(runs) comparisons without branches.
class LoserTree {
 public:
  explicit LoserTree(const std::vector<int64_t>& keys) : n_(keys.size()), nodes_(n_ + 1, kDone) {
    if (n_ == 0) return;
    std::vector<int64_t> winners(2 * n_);
    for (size_t i = 0; i < n_; ++i) winners[n_ + i] = keys[i];
    for (size_t j = n_ - 1; j >= 1; --j) {
      const int64_t a = winners[2 * j], b = winners[2 * j + 1];
      winners[j] = std::min(a, b);
      nodes_[j] = std::max(a, b);
    }
    winner_ = winners[1];
  }

  // The smallest key of all; kDone once every run is exhausted.
  int64_t winner() const { return winner_; }

  // The winner's run has moved on to `key`.
  void replaceWinner(int64_t key) {
    for (size_t j = (n_ + runOf(winner_)) >> 1; j > 0; j >>= 1) {
      const int64_t loser = nodes_[j];
      nodes_[j] = std::max(loser, key);
      key = std::min(loser, key);
    }
    winner_ = key;
  }

  // The smallest key of the other runs: it lost only to the winner, so it
  // waits on the winner's path.
  int64_t runnerUp() const {
    int64_t best = kDone;
    for (size_t j = (n_ + runOf(winner_)) >> 1; j > 0; j >>= 1) best = std::min(best, nodes_[j]);
    return best;
  }

 private:
  size_t n_;
  std::vector<int64_t> nodes_;  // 1 to n - 1: the losers
  int64_t winner_ = kDone;
};

// Merges the runs of `runs` into `sink` in the order of the rule.
//
// Runs: size(); begin(i) and end(i), the records of run i at hand (whole
// records); takeUpTo(i, p), the records before p taken; refill(i), with all
// records at hand taken, brings the next ones, false when the run is done.
// Sink: takeOne(p), one record; takeRun(p, end, i, bound), the records of
// run i from p on whose keys are below bound, returning where it stopped.
template <typename Runs, typename Sink>
void mergeRecordRuns(Runs& runs, Sink& sink) {
  auto headKey = [&runs](size_t i) {
    if (runs.begin(i) == runs.end(i) && !runs.refill(i)) return kDone;
    return mergeKey(getInt32(runs.begin(i)), i);
  };
  std::vector<int64_t> keys(runs.size());
  for (size_t i = 0; i < runs.size(); ++i) keys[i] = headKey(i);
  LoserTree tree(keys);
  // A run that wins twice in a row likely holds numbers that no other run
  // has: from then on it gives records until another run's next one comes
  // first, with no match played for each. A single run is one such stretch.
  size_t previous = SIZE_MAX;
  while (tree.winner() != kDone) {
    const size_t w = runOf(tree.winner());
    if (w != previous) {
      sink.takeOne(runs.begin(w));
      runs.takeUpTo(w, runs.begin(w) + kRecordSize);
    } else {
      const int64_t bound = tree.runnerUp();
      for (;;) {
        const uint8_t* stop = sink.takeRun(runs.begin(w), runs.end(w), w, bound);
        runs.takeUpTo(w, stop);
        if (stop != runs.end(w) || !runs.refill(w)) break;
      }
    }
    previous = w;
    tree.replaceWinner(headKey(w));
  }
}

}  // namespace palimber
