#include "db/remove.h"

#include <optional>
#include <string>
#include <vector>

#include "db/run_state.h"
#include "console/fatal_error.h"
#include "console/print.h"
#include "console/prompt.h"
#include "core/number_text.h"
#include "core/packed_date.h"
#include "db/database_set.h"
#include "db/imported_rebuild.h"
#include "core/text.h"
#include "db/database.h"
#include "db/find_record.h"
#include "db/merge_engine.h"

namespace palimber {
namespace {

// Records looked at per block when stepping back to the first record of a
// date: block reads keep the file's read window from refilling at every
// step backwards.
constexpr int64_t kStepBackBlock = 4096;

int32_t keyOf(const MessageRecord& r, FindMode mode) {
  return mode == FindMode::kByNumber ? r.msgNumber : int32_t{r.date};
}

// The typed value after the request letter; a date request turns yymmdd
// into its packed date. A value beyond 32 bits ends the run.
int32_t requestValue(const std::string& text, FindMode mode) {
  const std::optional<int32_t> v = roundToInt32(numberValue(text));
  if (!v) fatalError(ErrorKind::kOverflow, text);
  return mode == FindMode::kByNumber ? *v : int32_t{dateFromNumber(*v)};
}

// The first record at or before r whose date is `date`, given that record r
// has it: steps back while the record before shares the date.
int64_t firstOfDate(RunState& state, int64_t r, int32_t date) {
  if (state.databaseInMemory) {
    while (r > 1 && int32_t{state.memoryRecord(r - 2).date} == date) --r;
    return r;
  }
  std::vector<PackedDate> dates;
  MessageRecord rec;
  while (r > 1) {
    // Records lo to r - 1, read forwards, then looked at backwards.
    const int64_t lo = std::max<int64_t>(1, r - kStepBackBlock);
    dates.clear();
    for (int64_t n = lo; n < r; ++n) {
      state.databaseFile->read(n, &rec);
      dates.push_back(rec.date);
    }
    for (int64_t i = static_cast<int64_t>(dates.size()) - 1; i >= 0; --i) {
      if (int32_t{dates[static_cast<size_t>(i)]} != date) return lo + i + 1;
    }
    r = lo;
  }
  return 1;
}

// Record number where a range starting at `start` begins: 1 for a start of
// 0, else the first record with that key, else the first record above it.
int64_t rangeStart(RunState& state, int32_t start, FindMode mode) {
  if (start == 0) return 1;
  const int64_t r = findRecord(state, start, mode);
  if (r < 1) return 1;
  fetchRecord(state, r);
  if (keyOf(state.currentRecord, mode) != start) return r + 1;
  return mode == FindMode::kByDate ? firstOfDate(state, r, start) : r;
}

// Reads record n from the file into currentRecord; false past the last one.
bool readAt(RunState& state, int64_t n) {
  return n <= state.recordCount && state.databaseFile->read(n, &state.currentRecord);
}

// Marks the records from `start` through `end` (only those equal to `start`
// when `end` is 0) and prints the count line. Returns the count.
int64_t removeRange(RunState& state, int32_t start, int32_t end, FindMode mode) {
  int64_t removed = 0;
  int64_t position = rangeStart(state, start, mode);
  bool have = readAt(state, position);
  if (end == 0 && (!have || keyOf(state.currentRecord, mode) != start)) {
    print(state.console,
          {mode == FindMode::kByDate ? "Date not found." : "Message number not found."});
  } else {
    if (end == 0) end = start;
    while (have && keyOf(state.currentRecord, mode) <= end) {
      // A record marked by an earlier request is passed over uncounted.
      if (state.currentRecord.userid != 0) {
        if (!state.databaseWritable) {
          // Opened for reading until now; the record is read again after.
          makeDatabaseWritable(state);
          readAt(state, position);
        }
        state.currentRecord.userid = 0;
        state.databaseFile->write(position, state.currentRecord);
        ++removed;
      }
      ++position;
      have = readAt(state, position);
    }
  }
  // The marks go to the file now, so that they hold even if the run ends
  // before the pack.
  state.databaseFile->flush();
  print(state.console, {removed, "messages removed."});
  return removed;
}

void printRequestHelp(RunState& state) {
  Channel& c = state.console;
  print(c, {state.lineBreak}, LineEnd::kKeep);
  print(c, {"To remove a range of dates, enter the starting and ending date."});
  print(c, {"If the starting date is 0 (zero), all messages from the beginning"});
  print(c, {"of the database through the specified ending date will be removed."});
  print(c, {"If the ending date is 0 (zero), only messages matching the starting"});
  print(c, {"date will be removed. The same logic is used for message numbers.", state.lineBreak});
}

// One request, from the starting prompt to its count line or its refusal.
// Returns true when it marked a record.
bool runRequest(RunState& state) {
  const std::string first =
      promptText(state.console, "Enter starting date Dyymmdd or message number Mnnnnnnn: ");
  const char letter = first.empty() ? ' ' : upperCase(first.substr(0, 1))[0];
  std::string startText = first.empty() ? std::string() : first.substr(1);

  if (letter == 'H') {
    printRequestHelp(state);
    print(state.console, {"Remove request ignored."});
    return false;
  }
  if (letter != 'D' && letter != 'M') {
    print(state.console, {"Invalid response. Please enter Dyymmdd, Mnnnnnnn, or H."});
    print(state.console, {"Remove request ignored."});
    return false;
  }

  const FindMode mode = letter == 'D' ? FindMode::kByDate : FindMode::kByNumber;
  const int32_t start = requestValue(startText, mode);
  const std::string second = promptText(
      state.console, mode == FindMode::kByDate ? "Enter ending date Dyymmdd: "
                                       : "Enter ending message number Mnnnnnnn: ");
  if (second.empty() || upperCase(second.substr(0, 1))[0] != letter) {
    print(state.console, {"Invalid entry."});
    print(state.console, {"Remove request ignored."});
    return false;
  }
  std::string endText = second.substr(1);
  const int32_t end = requestValue(endText, mode);
  if (start == 0) startText = "beginning of file";
  if (end == 0) endText = startText;

  print(state.console,
        {"Please verify: remove all messages between ", startText, " and ", endText, "?  YN: "},
        LineEnd::kKeep);
  if (upperCase(promptText(state.console, "")) == "N") {
    print(state.console, {"Remove request ignored."});
    return false;
  }
  return removeRange(state, start, end, mode) > 0;
}

}  // namespace

void packDatabase(RunState& state) {
  print(state.console, {"Packing database ..."});
  DatabaseKind kind;
  ImportedDatabase db;
  std::string error;
  if (!readDatabaseSet(state.fs(), state.readFiles, &kind, &db, &error)) fatalError(ErrorKind::kDatabaseMismatch, error);
  if (kind != DatabaseKind::kImported) {
    mergeRuns(state, {{state.databaseName, false}});
  } else {
    // The ids and authors of the messages removed go in the same commit.
    const ImportClock clock = db.names.clock;
    ImportedRebuild rebuild(std::move(db), clock);
    rebuild.number(nullptr);
    MergeSession session(state, 1);
    session.addInput({state.databaseName, false});
    rebuild.commit(state, session);
  }
  writeUseridList(state);
}

void removeRecords(RunState& state) {
  {
    // Marks are written in place before the pack: files that do not belong
    // together are refused before anything is marked.
    DatabaseKind kind;
    ImportedDatabase db;
    if (!readCurrentSet(state, &kind, &db)) {
      state.pendingAction.clear();
      return;
    }
  }
  bool recordsMarked = false;
  for (;;) {
    if (runRequest(state)) recordsMarked = true;
    if (upperCase(promptText(state.console, "More removals?  YN: ")) == "N") break;
  }
  if (recordsMarked) packDatabase(state);
  state.pendingAction.clear();
}

}  // namespace palimber
