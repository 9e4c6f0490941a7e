#include "db/dump.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db/run_state.h"
#include "console/print.h"
#include "console/report_channel.h"
#include "db/buffered_file.h"
#include "db/dump_lines.h"
#include "db/record_format.h"

namespace palimber {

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
  // The records are read and their lines written a large block at a time.
  constexpr size_t kRecordsPerBlock = 65536;
  DumpLines lines(state.dayNames);
  std::vector<uint8_t> records(kRecordsPerBlock * kRecordSize);
  std::string text(kRecordsPerBlock * lines.maxLine(), '\0');
  BufferedFile& db = state.databaseFile->bytes();
  for (int64_t first = 0; first < state.recordCount;) {
    const size_t n = static_cast<size_t>(
        std::min<int64_t>(state.recordCount - first, static_cast<int64_t>(kRecordsPerBlock)));
    const size_t want = n * kRecordSize;
    // Bytes the file no longer has read as zeros, as record reads do.
    const size_t got = db.read(static_cast<uint64_t>(first) * kRecordSize, records.data(), want);
    std::memset(records.data() + got, 0, want - got);
    char* const start = text.data();
    char* end = start;
    for (size_t i = 0; i < n; ++i) {
      state.currentRecord = decodeRecord(records.data() + i * kRecordSize);
      end = lines.put(state.currentRecord, end);
    }
    out->lines(std::string_view(start, static_cast<size_t>(end - start)));
    first += static_cast<int64_t>(n);
  }
  out->close();
}

}  // namespace palimber
