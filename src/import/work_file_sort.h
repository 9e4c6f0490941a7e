// Sorting the work files of an import in place by message number.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "core/ordered_jobs.h"
#include "core/platform.h"

namespace palimber {

struct RunState;
class RecordFile;

// Prints "Sorting work file k ...done" for the work files "{VESKAR}.1" to
// "{VESKAR}.n" (n = workFileCount) in turn, sorting those after
// workFilesSorted in place by message number.
void sortWorkFiles(RunState& state);

// Sorts the records of an open work file by message number, as quickSort
// leaves them; the file holds them so once it is flushed. Draws from
// `random` as quickSort does, so that the files of an import sorted one
// after another get the same pivots whenever each is sorted.
void sortWorkFile(RecordFile& file, RandomSource& random);

// Sorts the work files of an import as sortWorkFile does, one after another
// in the order they are completed, on a thread of its own while the next
// ones are read.
class WorkFileSorter {
 public:
  // Draws from `random`, which nothing else may use until finish().
  explicit WorkFileSorter(RandomSource& random);
  // Unfinished (the run is failing): the files not written yet are closed
  // as they are.
  ~WorkFileSorter();
  WorkFileSorter(const WorkFileSorter&) = delete;
  WorkFileSorter& operator=(const WorkFileSorter&) = delete;

  // Takes the next work file, open with all its records written to it. It
  // is sorted, written and closed before finish() returns.
  void complete(std::unique_ptr<RecordFile> file);
  // Every file taken is sorted, written and closed, and the thread gone.
  void finish();

 private:
  struct Waiting {
    std::unique_ptr<RecordFile> file;
    std::vector<uint8_t> bytes;
  };
  // Gives the worker the files not given yet.
  void submit();
  // Writes and closes the files of the oldest job once it is done.
  void closeOldest();

  RandomSource& random_;
  // Before the worker, so that the worker is gone (its job finished)
  // before the files it sorts go.
  std::deque<std::unique_ptr<Waiting>> waiting_;
  size_t submitted_ = 0;          // of waiting_, those given to the worker
  std::deque<size_t> jobSizes_;   // files of each job not taken back
  OrderedJobs jobs_;
};

// Quicksort with a random pivot over positions lo to hi (0-based, both
// included) of keys and order, which always move together. Records with
// equal keys end up next to each other in an order set by the pivots drawn.
void quickSort(std::vector<int32_t>& keys, std::vector<int32_t>& order, int64_t lo, int64_t hi,
               RandomSource& random);

}  // namespace palimber
