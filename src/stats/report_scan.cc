/*
 * Helpers shared by the reports: a memory check, two small text forms, and the file read that
 * scanRecords calls chunk by chunk when the records do not come from memory.
 */
#include "stats/report_scan.h"

#include "core/number_text.h"
#include "stats/statistics.h"

namespace palimber {

bool reportMemoryCheck(ReportContext& ctx, int64_t amount) {
  ctx.report.flush();
  return checkFreeMemory(ctx.state, amount);
}

std::string_view dayNameOf(const RunState& state, int weekday) {
  if (weekday < 0 || weekday >= static_cast<int>(state.dayNames.size())) return "???";
  return state.dayNames[static_cast<size_t>(weekday)];
}

std::string leadingZeroText(int64_t v) {
  return (v < 10 ? "0" : "") + plainNumberText(v);
}

namespace scan_detail {

size_t readChunk(RunState& state, int64_t first, size_t n, std::vector<MessageRecord>* out) {
  std::vector<uint8_t> bytes(n * kRecordSize);
  // Record numbers start at 1, so record 3 is read from byte 2 * kRecordSize.
  const size_t got = state.databaseFile->bytes().read(
      static_cast<uint64_t>(first - 1) * kRecordSize, bytes.data(), bytes.size());
  // Only whole records count; a partial one at the end is not a record.
  const size_t records = got / kRecordSize;
  // With 10 records wanted and the file ending inside the fourth, this leaves 3; scanRecords sees
  // fewer than it wanted and stops.
  out->resize(records);
  for (size_t i = 0; i < records; ++i) (*out)[i] = decodeRecord(bytes.data() + i * kRecordSize);
  return records;
}

}  // namespace scan_detail
}  // namespace palimber
