#include "db/dump.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "db/run_state.h"
#include "console/print.h"
#include "console/report_channel.h"
#include "core/ordered_jobs.h"
#include "db/buffered_file.h"
#include "db/dump_lines.h"
#include "db/record_format.h"

namespace palimber {
namespace {

constexpr size_t kRecordsPerBlock = 8192;
constexpr size_t kWorkers = 8;

}  // namespace

void dumpDatabase(RunState& state) {
  state.pendingAction.clear();
  if (state.databaseLength == 0) {
    print(state.console, {"Database ", state.databaseName, " is empty or does not exist."});
    return;
  }
  const std::string dumpName = "DUMP." + state.sectionText;
  // These items, as split here, decide where a long line breaks.
  print(state.console,
        {"Database ", state.databaseName, " will be dumped to DUMP.", state.sectionText});

  std::unique_ptr<Channel> out = openTextFileChannel(state.fs(), dumpName);
  print(*out, {"Dump of file ", state.databaseName, state.lineBreak});
  print(*out, {" Message     Date     Hour  Day    From", state.lineBreak});
  // Blocks of records are read one after another and their lines made
  // side by side on worker threads, then written in order.
  struct Block {
    std::vector<uint8_t> records;
    std::string text;
    size_t size = 0;
  };
  DumpLines lines(state.dayNames);
  std::deque<std::unique_ptr<Block>> blocks, spare;  // before the workers that use them
  OrderedJobs jobs(OrderedJobs::threadsFor(kWorkers));
  const size_t inFlight = jobs.threads() + 2;
  auto writeOldest = [&] {
    jobs.takeOldest();
    std::unique_ptr<Block> b = std::move(blocks.front());
    blocks.pop_front();
    out->lines(std::string_view(b->text.data(), b->size));
    spare.push_back(std::move(b));
  };
  BufferedFile& db = state.databaseFile->bytes();
  for (int64_t first = 0; first < state.recordCount;) {
    const size_t n = static_cast<size_t>(
        std::min<int64_t>(state.recordCount - first, static_cast<int64_t>(kRecordsPerBlock)));
    std::unique_ptr<Block> b;
    if (spare.empty()) {
      b = std::make_unique<Block>();
      b->records.resize(kRecordsPerBlock * kRecordSize);
      b->text.resize(kRecordsPerBlock * lines.maxLine());
    } else {
      b = std::move(spare.front());
      spare.pop_front();
    }
    const size_t want = n * kRecordSize;
    // Bytes the file no longer has read as zeros, as record reads do.
    const size_t got = db.read(static_cast<uint64_t>(first) * kRecordSize, b->records.data(), want);
    std::memset(b->records.data() + got, 0, want - got);
    lines.learnDates(b->records.data(), n);
    // What a record-by-record dump leaves there.
    state.currentRecord = decodeRecord(b->records.data() + want - kRecordSize);
    Block* job = b.get();
    blocks.push_back(std::move(b));
    jobs.submit([job, n, &lines] {
      char* end = job->text.data();
      for (size_t i = 0; i < n; ++i) end = lines.put(decodeRecord(job->records.data() + i * kRecordSize), end);
      job->size = static_cast<size_t>(end - job->text.data());
    });
    while (jobs.pending() >= inFlight || jobs.oldestDone()) writeOldest();
    first += static_cast<int64_t>(n);
  }
  while (!blocks.empty()) writeOldest();
  out->close();
}

}  // namespace palimber
