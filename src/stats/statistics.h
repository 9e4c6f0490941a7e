#pragma once

#include <cstdint>

#include "console/channel.h"
#include "console/report_channel.h"

namespace palimber {

struct RunState;

// The Statistics action on the chosen report channel: opens it, prints
// the heading for the printer and the file, and runs the TMUQ dialogue
// until Q. Leaves pendingAction untouched.
void runStatistics(RunState& state, const ReportChannelChoice& choice);

// Makes the userid list current and the date summary known, and loads
// the database into memory when the memory check allows. Prints
// "Initializing, please wait..." and "done" when anything had to be read.
// How the run goes on from there.
struct StatisticsStart {
  // Without it, a database that can be mapped is only mapped: the date
  // summary, which only the totals show, is left unknown.
  bool summarise = true;
  // The scans run in pieces side by side.
  bool inPieces = false;
  // Without it the userid list is left unread (reports that count
  // messages and show no userids).
  bool useridList = true;
};
void initialiseStatistics(RunState& state, StatisticsStart start = {});

// The date summary (days with messages, first and last date, period) of
// the records held in memory.
void summariseMemoryRecords(RunState& state);

// The Totals report on the report channel.
void printTotals(RunState& state, Channel& report);

// True when a table of `amount` bytes may be set up, giving up the
// in-memory database first if that makes room. A refusal prints
// "Insufficient memory available for requested operation." on the console.
bool checkFreeMemory(RunState& state, int64_t amount);

}  // namespace palimber
