#include "db/dump.h"

#include <memory>

#include "db/run_state.h"
#include "console/print.h"
#include "console/report_channel.h"
#include "core/packed_date.h"
#include "core/text.h"
#include "core/userid.h"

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
  for (int64_t n = 1; n <= state.recordCount; ++n) {
    state.databaseFile->read(n, &state.currentRecord);
    const MessageRecord& r = state.currentRecord;
    const int weekday = weekdayOfHourDay(r.hourDay);
    // Weekday 7 is never produced by a clock, only by a damaged record.
    const std::string_view dayName =
        weekday < static_cast<int>(state.dayNames.size()) ? std::string_view(state.dayNames[weekday])
                                                          : std::string_view("???");
    printUsing(*out, "########  &   &   &  &",
               {r.msgNumber, dateText(r.date), twoDigitText(hourOf(r.hourDay)), dayName,
                useridText(r.userid)});
  }
  out->close();
}

}  // namespace palimber
