#include "stats/statistics.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>

#include "db/run_state.h"
#include "console/print.h"
#include "console/prompt.h"
#include "core/packed_date.h"
#include "core/text.h"
#include "db/buffered_file.h"
#include "stats/report_menu.h"
#include "stats/report_scan.h"
#include "stats/table_route.h"

namespace palimber {
namespace {

// The distinct non-zero userids of the database's records, ascending: the
// list that a rebuild of the database would write. Collecting them takes a
// table as long as the database; when the memory check refuses it, the
// list stays empty, which any database fits.
std::vector<UseridNumber> databaseUserids(RunState& state) {
  if (!checkFreeMemory(state, state.recordCount * int64_t{kUseridSize})) return {};
  std::vector<UseridNumber> all;
  sizeTable(all, static_cast<size_t>(state.recordCount));
  size_t n = 0;
  PeriodState period;
  scanRecords(state, 1, period, [&](const MessageRecord& r, PeriodState&) {
    if (r.userid != 0) all[n++] = r.userid;
    return true;
  });
  std::sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n));
  const auto end = std::unique(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n));
  std::vector<UseridNumber> list;
  sizeTable(list, static_cast<size_t>(end - all.begin()));
  std::copy(all.begin(), end, list.begin());
  return list;
}

// The userid list file is read whole when it fits the database: no more
// entries than records (seen from its length, before anything is read) and
// strictly ascending. A missing one is created empty, and a trailing
// partial entry is ignored. A list that does not fit would size the report
// tables by whatever the file holds: the database's own userids stand in
// for it, and the console says so. The file itself stays as it is.
void loadUseridList(RunState& state) {
  // Read only; a missing list is created empty where the folder allows.
  std::unique_ptr<BufferedFile> f =
      BufferedFile::open(state.fs(), state.readFiles.useridListPath, OpenMode::kRead);
  if (!f) {
    std::unique_ptr<File> made;
    if (!state.createMissingFiles) {
      state.useridList.clear();
      state.useridListCurrent = true;
      return;
    }
    IoResult r = state.fs().open(state.readFiles.useridListPath, OpenMode::kReadWrite, &made);
    if (r.ok()) {
      check(made->close());
    } else if (r.status != IoStatus::kPermission) {
      fatalError(r);
    }
    state.useridList.clear();
    state.useridListCurrent = true;
    return;
  }
  const uint64_t count = f->length() / kUseridSize;
  bool fits = count <= static_cast<uint64_t>(state.recordCount);
  state.useridList.clear();
  if (fits) {
    // The entries are read straight into the list: they are 32-bit
    // little-endian numbers, as the list holds them on such a machine.
    static_assert(sizeof(UseridNumber) == kUseridSize);
    sizeTable(state.useridList, static_cast<size_t>(count));
    const size_t got = f->read(0, state.useridList.data(), static_cast<size_t>(count * kUseridSize));
    state.useridList.resize(got / kUseridSize);
    if constexpr (std::endian::native != std::endian::little) {
      for (UseridNumber& u : state.useridList)
        u = getInt32(reinterpret_cast<const uint8_t*>(&u));
    }
    fits = std::adjacent_find(state.useridList.begin(), state.useridList.end(),
                              [](UseridNumber a, UseridNumber b) { return a >= b; }) ==
           state.useridList.end();
  }
  f->close();
  if (!fits) {
    // One item, so that the line is not broken inside.
    print(state.console, {"Userid list " + state.useridListName +
                          " does not fit the database; using the database's userids."});
    state.useridList = {};
    state.useridList = databaseUserids(state);
  }
  state.useridListCurrent = true;
}

// The date summary from the mapped file, in pieces side by side on a
// large database: runs of equal dates join where a piece ends on the date
// the next one starts with.
void summariseMapped(RunState& state) {
  const uint8_t* p = state.databaseMapping->data();
  const int64_t n = state.recordCount;
  auto dateAt = [p](int64_t i) { return getInt16(p + static_cast<size_t>(i) * kRecordSize + 4); };
  int64_t pieces = std::clamp<int64_t>(
      n / std::max<int64_t>(1, state.recordsPerScanPiece), 1,
      std::max<int64_t>(1, std::thread::hardware_concurrency()));
  std::optional<WorkerPool> ownWorkers;
  WorkerPool* workers = state.workers;
  if (workers == nullptr) workers = &ownWorkers.emplace(static_cast<size_t>(pieces - 1));
  pieces = std::min(pieces, static_cast<int64_t>(workers->threads()));
  std::vector<int64_t> runs(static_cast<size_t>(pieces), 0);
  auto count = [&](int64_t k) {
    const int64_t from = n * k / pieces, to = n * (k + 1) / pieces;
    int64_t r = 0;
    PackedDate previous = 0;
    for (int64_t i = from; i < to; ++i) {
      const PackedDate d = dateAt(i);
      if (i == from || d != previous) ++r;
      previous = d;
    }
    runs[static_cast<size_t>(k)] = r;
    if (state.releaseScannedPages)
      state.databaseMapping->release(static_cast<size_t>(from) * kRecordSize,
                                     static_cast<size_t>(to - from) * kRecordSize);
  };
  workers->runTogether(static_cast<size_t>(pieces), [&](size_t k) { count(static_cast<int64_t>(k)); });
  int64_t days = 0;
  for (int64_t k = 0; k < pieces; ++k) {
    days += runs[static_cast<size_t>(k)];
    const int64_t from = n * k / pieces;
    if (k > 0 && from < n && dateAt(from) == dateAt(from - 1)) --days;
  }
  state.daysWithMessages = n > 0 ? days : 0;
  state.firstDate = n > 0 ? dateAt(0) : PackedDate{0};
  state.lastDate = n > 0 ? dateAt(n - 1) : PackedDate{0};
  if (n > 0) state.currentRecord = state.memoryRecord(n - 1);
  state.periodDays = int64_t{dayNumber(state.lastDate)} - dayNumber(state.firstDate) + 1;
}

// One pass over the whole database: the date summary, and the in-memory
// copy when `keep` is set (only the summary is skipped when not
// `summarise`).
// Returns whether the copy was kept.
bool summariseDatabase(RunState& state, bool keep, StatisticsStart start) {
  state.daysWithMessages = 0;
  state.firstDate = 0;
  state.lastDate = 0;
  state.releaseMemoryCopy();
  // The file mapped stands in for a copy: the same records, no second
  // place in memory for them.
  if (keep && state.recordCount > 0 &&
      state.fs()
          .map(state.readFiles.databasePath, start.inPieces ? MapUse::kPieces : MapUse::kOneReader,
               &state.databaseMapping)
          .ok() &&
      state.memoryRecordCount() >= state.recordCount) {
    if (start.summarise) summariseMapped(state);
    return true;
  }
  state.databaseMapping.reset();
  if (keep) {
    state.memoryRecords.clear();
    try {
      state.memoryRecords.assign(static_cast<size_t>(state.recordCount), MessageRecord{});
    } catch (const std::bad_alloc&) {
      // The free-memory estimate was too kind: go on from the file.
      state.memoryRecords = {};
      keep = false;
      print(state.console, {"Insufficient memory available for requested operation."});
    }
  }
  bool any = false;
  PackedDate previous = 0;
  auto take = [&](const MessageRecord& r) {
    if (!any) {
      state.firstDate = r.date;
      any = true;
      previous = r.date;
      state.daysWithMessages = 1;
    } else if (r.date != previous) {
      ++state.daysWithMessages;
      previous = r.date;
    }
  };
  constexpr size_t kChunk = 8192;
  std::vector<MessageRecord> chunk;
  int64_t n = 1;
  while (n <= state.recordCount) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(kChunk, state.recordCount - n + 1));
    const size_t got = scan_detail::readChunk(state, n, want, &chunk);
    for (size_t i = 0; i < got; ++i) take(chunk[i]);
    if (keep) std::copy(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got),
                        state.memoryRecords.begin() + (n - 1));
    if (got > 0) state.currentRecord = chunk[got - 1];
    n += static_cast<int64_t>(got);
    if (got < want) break;
  }
  if (keep) state.memoryRecords.resize(static_cast<size_t>(n - 1));
  state.lastDate = previous;
  state.periodDays = int64_t{dayNumber(state.lastDate)} - dayNumber(state.firstDate) + 1;
  return keep;
}

}  // namespace

void summariseMemoryRecords(RunState& state) {
  state.daysWithMessages = 0;
  state.firstDate = 0;
  state.lastDate = 0;
  PackedDate previous = 0;
  for (size_t i = 0; i < state.memoryRecords.size(); ++i) {
    const PackedDate d = state.memoryRecords[i].date;
    if (i == 0) state.firstDate = d;
    if (i == 0 || d != previous) ++state.daysWithMessages;
    previous = d;
  }
  state.lastDate = previous;
  state.periodDays = int64_t{dayNumber(state.lastDate)} - dayNumber(state.firstDate) + 1;
}

bool checkFreeMemory(RunState& state, int64_t amount) {
  bool ok = amount < state.platform.memory.freeBytes();
  if (!ok && state.databaseInMemory) {
    state.releaseMemoryCopy();
    ok = amount < state.platform.memory.freeBytes();
  }
  if (!ok) print(state.console, {"Insufficient memory available for requested operation."});
  return ok;
}

void initialiseStatistics(RunState& state, StatisticsStart start) {
  const bool doneDue = !state.useridListCurrent || !state.databaseInMemory;
  if (doneDue) print(state.console, {"Initializing, please wait..."}, LineEnd::kKeep);
  if (!state.useridListCurrent && start.useridList) loadUseridList(state);
  if (!state.databaseInMemory) {
    const bool keep = checkFreeMemory(state, state.databaseLength + 32767);
    state.databaseInMemory = summariseDatabase(state, keep, start);
  }
  if (doneDue) print(state.console, {"done"});
}

void printTotals(RunState& state, Channel& report) {
  state.console.flush();
  print(report, {"Total messages:", state.recordCount, "   Userids:", state.useridCount(),
                 "   Days with messages:", state.daysWithMessages});
  state.periodDays = int64_t{dayNumber(state.lastDate)} - dayNumber(state.firstDate) + 1;
  print(report, {"From ", dateText(state.firstDate), " through ", dateText(state.lastDate),
                 ", a period of", state.periodDays, "days"});
  // A last date before the first one gives no meaningful average.
  const double average = state.periodDays > 0
                             ? static_cast<double>(state.recordCount) / state.periodDays
                             : 0.0;
  printUsing(report, "& ####.##&", {"Average messages per day", average, state.lineBreak});
  report.flush();
}

void runStatistics(RunState& state, const ReportChannelChoice& choice) {
  std::unique_ptr<Channel> report = openReportChannel(state.platform, choice);
  // Once the report tables can serve, the statistics keep threads for as
  // long as they run (not for the whole dialogue: a process with threads
  // pays for some things a single thread does not).
  std::optional<WorkerPool> workers;
  std::optional<LentWorkers> lent;
  if (choice.kind != ReportChannelKind::kScreen) {
    print(*report, {"Statistics for database ", state.databaseName, state.lineBreak});
    report->flush();
  }
  for (;;) {
    print(state.console, {""});
    const std::string answer = upperCase(
        promptText(state.console, "Totals, Message statistics, Userid statistics, or Quit?  TMUQ: "));
    if (answer == "T" || answer == "M" || answer == "U") {
      initialiseStatistics(state);
      if (!workers && answer != "T" && state.workers == nullptr && tablesServe(state)) {
        workers.emplace(WorkerPool::workersForCores());
        lent.emplace(state, &*workers);
      }
    }
    if (answer == "M") {
      runReportMenu(state, *report, StatsMode::kMessages);
    } else if (answer == "U") {
      runReportMenu(state, *report, StatsMode::kUserids);
    } else if (answer == "T") {
      printTotals(state, *report);
    } else if (answer == "Q") {
      break;
    } else {
      print(state.console, {"Invalid response. Please enter T, M, U, or Q."});
    }
  }
  state.console.flush();
  report->close();
}

}  // namespace palimber
