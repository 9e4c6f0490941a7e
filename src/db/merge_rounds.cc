#include "db/merge_rounds.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "core/ordered_jobs.h"
#include "db/record_format.h"
#include "db/record_merge.h"

namespace palimber {
namespace {

constexpr int64_t kMinRecords = int64_t{1} << 17;
// Records of one part, at least, when there are enough.
constexpr size_t kPartRecords = 32768;
constexpr size_t kSamplesPerPart = 4;

// A part's records of one input.
struct Piece {
  const uint8_t* begin;
  const uint8_t* end;
};

// What a worker's part is written into, and the userids of every part
// merged in it, kept from part to part.
struct Scratch {
  std::unique_ptr<uint8_t[]> out;
  size_t capacity = 0;
  DistinctUserids userids;
  bool busy = false;

  uint8_t* room(size_t n) {
    if (n > capacity) {
      out.reset(new uint8_t[n]);
      capacity = n;
    }
    return out.get();
  }
};

struct Part {
  std::vector<Piece> pieces;  // in the order of the inputs, none empty
  std::vector<InputChunk*> held;
  Scratch* scratch = nullptr;
  // What the worker found.
  size_t bytes = 0;
  bool any = false;
  int32_t firstNumber = 0;
  UseridNumber firstUserid = 0;
};

// A part's pieces as runs of mergeRecordRuns: all in memory. Their order
// is that of the inputs, so the lowest run among equal numbers is the
// lowest input.
class PieceRuns {
 public:
  explicit PieceRuns(std::vector<Piece>& pieces) : pieces_(pieces) {}
  size_t size() const { return pieces_.size(); }
  const uint8_t* begin(size_t i) const { return pieces_[i].begin; }
  const uint8_t* end(size_t i) const { return pieces_[i].end; }
  void takeUpTo(size_t i, const uint8_t* p) { pieces_[i].begin = p; }
  bool refill(size_t) { return false; }

 private:
  std::vector<Piece>& pieces_;
};

// The write rule inside one part. The part's first record is written
// whatever its number: no record of an earlier part has that number, and
// whether the number 0 that the rule starts from drops it is known only
// when the parts before are written. Its userid waits for that answer.
class PartSink {
 public:
  PartSink(uint8_t* out, DistinctUserids& userids) : start_(out), out_(out), userids_(userids) {}

  void takeOne(const uint8_t* p) {
    const int32_t number = getInt32(p);
    const UseridNumber userid = getInt32(p + 7);
    if (userid != 0 && (!any_ || number != last_)) put(p, number, userid);
  }

  const uint8_t* takeRun(const uint8_t* p, const uint8_t* end, size_t run, int64_t bound) {
    for (; p != end; p += kRecordSize) {
      const int32_t number = getInt32(p);
      if (mergeKey(number, run) >= bound) break;
      const UseridNumber userid = getInt32(p + 7);
      if (userid != 0 && (!any_ || number != last_)) put(p, number, userid);
    }
    return p;
  }

  void report(Part& part) const {
    part.bytes = static_cast<size_t>(out_ - start_);
    part.any = any_;
    part.firstNumber = firstNumber_;
    part.firstUserid = firstUserid_;
  }

 private:
  void put(const uint8_t* p, int32_t number, UseridNumber userid) {
    std::memcpy(out_, p, kRecordSize);
    out_ += kRecordSize;
    if (!any_) {
      any_ = true;
      firstNumber_ = number;
      firstUserid_ = userid;
    } else {
      userids_.add(userid);
    }
    last_ = number;
  }

  uint8_t* start_;
  uint8_t* out_;
  DistinctUserids& userids_;
  bool any_ = false;
  int32_t last_ = 0;
  int32_t firstNumber_ = 0;
  UseridNumber firstUserid_ = 0;
};

// The first record from p on (before end) whose number is not below
// `number`; the records are sorted.
const uint8_t* lowerBound(const uint8_t* p, const uint8_t* end, int64_t number) {
  size_t lo = 0, hi = static_cast<size_t>(end - p) / kRecordSize;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (getInt32(p + mid * kRecordSize) < number) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return p + lo * kRecordSize;
}

}  // namespace

bool worthMergingInRounds(size_t inputs, int64_t records, size_t threads) {
  return threads > 0 && inputs > 0 && inputs <= kMaxRoundInputs && records >= kMinRecords;
}

void mergeInRounds(std::vector<std::unique_ptr<InputCursor>>& inputs, MergeOutput& out,
                   DistinctUserids& userids, size_t threads) {
  // Made before the workers, so that the workers are gone (their parts
  // finished) before the memory they write to.
  std::vector<std::unique_ptr<Scratch>> scratches;
  std::deque<std::unique_ptr<Part>> parts;  // given to the workers, oldest first
  OrderedJobs jobs(threads);
  const size_t maxParts = 2 * std::max<size_t>(jobs.threads(), 1);

  auto writeOldest = [&] {
    jobs.takeOldest();
    std::unique_ptr<Part> part = std::move(parts.front());
    parts.pop_front();
    if (part->any) {
      const uint8_t* bytes = part->scratch->out.get();
      size_t n = part->bytes;
      if (!out.anyWritten() && part->firstNumber == 0) {
        // The last written number starts at 0.
        bytes += kRecordSize;
        n -= kRecordSize;
      } else {
        userids.add(part->firstUserid);
      }
      out.append(bytes, n);
    }
    for (InputChunk* c : part->held) --c->holds;
    part->scratch->busy = false;
  };
  auto freeScratch = [&scratches]() {
    for (const std::unique_ptr<Scratch>& s : scratches)
      if (!s->busy) return s.get();
    scratches.push_back(std::make_unique<Scratch>());
    return scratches.back().get();
  };

  const size_t k = inputs.size();
  std::vector<const uint8_t*> from(k), cut(k);
  std::vector<int32_t> samples;
  std::vector<int64_t> splits;
  for (;;) {
    // Every input with more in its file gets a chunk at least half full.
    bool damaged = false;
    for (const std::unique_ptr<InputCursor>& c : inputs) {
      if (c->moreToRead() && static_cast<size_t>(c->end() - c->begin()) < c->capacity() / 2)
        c->topUp();
      damaged |= !c->sorted() || (c->moreToRead() && c->begin() == c->end());
    }
    if (damaged) break;
    // Every record below the smallest number an input has last at hand,
    // with more after it in the file, is at hand.
    int64_t bound = INT64_MAX;
    for (const std::unique_ptr<InputCursor>& c : inputs)
      if (c->moreToRead()) bound = std::min<int64_t>(bound, getInt32(c->end() - kRecordSize));
    size_t total = 0;
    for (size_t i = 0; i < k; ++i) {
      from[i] = inputs[i]->begin();
      cut[i] = lowerBound(from[i], inputs[i]->end(), bound);
      total += static_cast<size_t>(cut[i] - from[i]) / kRecordSize;
    }
    // Nothing below the bound: all done, or one number fills a whole chunk
    // of an input.
    if (total == 0) break;

    // Numbers that split the round into parts of about equal size: taken
    // from every input, as their numbers may lie anywhere.
    const size_t wanted = std::clamp<size_t>(total / kPartRecords, 1, maxParts);
    samples.clear();
    for (size_t i = 0; i < k; ++i) {
      const size_t n = static_cast<size_t>(cut[i] - from[i]) / kRecordSize;
      for (size_t s = 1; n > 0 && s < wanted * kSamplesPerPart; ++s)
        samples.push_back(getInt32(from[i] + n * s / (wanted * kSamplesPerPart) * kRecordSize));
    }
    std::sort(samples.begin(), samples.end());
    splits.clear();
    for (size_t j = 1; j < wanted && !samples.empty(); ++j) {
      const int64_t s = samples[j * samples.size() / wanted];
      if (splits.empty() || s > splits.back()) splits.push_back(s);
    }
    splits.push_back(bound);

    for (const int64_t upTo : splits) {
      auto part = std::make_unique<Part>();
      size_t records = 0;
      for (size_t i = 0; i < k; ++i) {
        const uint8_t* to = upTo == bound ? cut[i] : lowerBound(from[i], cut[i], upTo);
        if (to == from[i]) continue;
        part->pieces.push_back({from[i], to});
        part->held.push_back(inputs[i]->chunk());
        ++inputs[i]->chunk()->holds;
        records += static_cast<size_t>(to - from[i]) / kRecordSize;
        from[i] = to;
      }
      if (part->pieces.empty()) continue;
      part->scratch = freeScratch();
      part->scratch->busy = true;
      uint8_t* room = part->scratch->room(records * kRecordSize);
      Part* p = part.get();
      parts.push_back(std::move(part));
      jobs.submit([p, room] {
        PieceRuns runs(p->pieces);
        PartSink sink(room, p->scratch->userids);
        mergeRecordRuns(runs, sink);
        sink.report(*p);
      });
      while (jobs.pending() >= maxParts || jobs.oldestDone()) writeOldest();
    }
    for (size_t i = 0; i < k; ++i) inputs[i]->takeUpTo(cut[i]);
  }
  while (!parts.empty()) writeOldest();
  jobs.stop();
  // The workers' userids join the others.
  for (const std::unique_ptr<Scratch>& s : scratches)
    for (const UseridNumber u : s->userids.take()) userids.add(u);
}

}  // namespace palimber
