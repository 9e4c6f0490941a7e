// Items 2, 7 and 8 of the report menu: per hour, per weekday, and per hour
// and weekday. Userid mode keeps one bit per hour or weekday in a mask per
// userid position, so its memory grows with the userids only.
#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <vector>

#include "console/print.h"
#include "stats/userid_positions.h"
#include "stats/reports.h"
#include "stats/table_route.h"

namespace palimber {
namespace {

constexpr int kHours = 24;
constexpr int kWeekdays = 7;

void printHeadings(ReportContext& ctx, std::string_view titleTail, std::string_view heads) {
  Channel& out = ctx.out();
  print(out, {ctx.capitalNoun(), titleTail, ctx.state.lineBreak});
  print(out, {heads, ctx.state.lineBreak});
}

// How many masks of positions 1 to count have each bit set.
template <size_t kBits>
std::array<int64_t, kBits> countBits(const std::vector<uint32_t>& masks, size_t first,
                                     size_t stride) {
  std::array<int64_t, kBits> totals{};
  for (size_t i = first; i < masks.size(); i += stride) {
    uint32_t m = masks[i];
    while (m != 0) {
      const int bit = std::countr_zero(m);
      if (bit < static_cast<int>(kBits)) ++totals[static_cast<size_t>(bit)];
      m &= m - 1;
    }
  }
  return totals;
}

// Hours above 23 and weekday 7 come only from damaged records; such a
// record counts in none of these tables.
bool isClockValid(const MessageRecord& r) {
  return hourOfRecord(r) < kHours && weekdayOfRecord(r) < kWeekdays;
}

// The userid-mode table of these reports: `perUserid` 32-bit masks for
// every position of the userid list (slot 0 collects userids not in it and
// is never counted).
class UseridMasks {
 public:
  // The memory check for the table, then the table; false when refused.
  bool setUp(ReportContext& ctx, size_t perUserid) {
    const int64_t n = ctx.state.useridCount();
    if (!reportMemoryCheck(ctx, 4 * static_cast<int64_t>(perUserid) * n)) return false;
    perUserid_ = perUserid;
    sizeTable(masks_, (static_cast<size_t>(n) + 1) * perUserid);
    positions_.emplace(ctx.state.useridList);
    return true;
  }
  // Sets `bit` in the mask `slot` of the userid's position.
  void set(const RunState& state, UseridNumber userid, size_t slot, int bit) {
    masks_[static_cast<size_t>(positions_->find(userid)) * perUserid_ + slot] |=
        static_cast<uint32_t>(state.powersOfTwo[static_cast<size_t>(bit)]);
  }
  const std::vector<uint32_t>& masks() const { return masks_; }

 private:
  std::vector<uint32_t> masks_;
  std::optional<UseridPositions> positions_;
  size_t perUserid_ = 1;
};

// Quotients of the report lines: 0 where the divisor is 0.
double ratio(double a, double b) { return b != 0 ? a / b : 0.0; }
float ratio(float a, float b) { return b != 0 ? a / b : 0.0f; }

}  // namespace

bool runPerHourReport(ReportContext& ctx) {
  if (const auto done = printFromTables(ctx, {TableReport::kHours})) return *done;
  RunState& state = ctx.state;
  const int64_t n = state.useridCount();
  std::array<int64_t, kHours> counts{};
  UseridMasks masks;
  if (ctx.useridMode() && !masks.setUp(ctx, 1)) return false;
  printHeadings(ctx, " per hour", "Hour   Total   Average    %");

  PeriodState period;
  const bool byUserid = ctx.useridMode();
  scanRecords(state, 1, period, [&](const MessageRecord& r, PeriodState& p) {
    const int hour = hourOfRecord(r);
    if (isClockValid(r)) {
      if (byUserid) {
        masks.set(state, r.userid, 0, hour);
      } else {
        ++counts[static_cast<size_t>(hour)];
      }
    }
    if (r.date != p.currentDate) {
      ++p.dayCount;
      p.currentDate = r.date;
    }
    return true;
  });

  Channel& out = ctx.out();
  const char* const kLine = "###   ######  ####.###  ##.##";
  if (byUserid) {
    const std::array<int64_t, kHours> totals = countBits<kHours>(masks.masks(), 1, 1);
    for (int h = 0; h < kHours; ++h) {
      // Single precision, as the printed digits of this mode have always been.
      const float total = static_cast<float>(totals[static_cast<size_t>(h)]);
      const float average = ratio(total, static_cast<float>(period.dayCount));
      const float percent = ratio(total, static_cast<float>(n)) * 100.0f;
      printUsing(out, kLine, {h, totals[static_cast<size_t>(h)], average, percent});
    }
  } else {
    for (int h = 0; h < kHours; ++h) {
      const double total = static_cast<double>(counts[static_cast<size_t>(h)]);
      const double average = ratio(total, static_cast<double>(period.dayCount));
      const double percent = ratio(total, static_cast<double>(state.recordCount)) * 100.0;
      printUsing(out, kLine, {h, counts[static_cast<size_t>(h)], average, percent});
    }
  }
  print(out, {""});
  return true;
}

bool runPerWeekdayReport(ReportContext& ctx) {
  if (const auto done = printFromTables(ctx, {TableReport::kWeekdays})) return *done;
  RunState& state = ctx.state;
  const int64_t n = state.useridCount();
  std::array<int64_t, kWeekdays> counts{};
  UseridMasks masks;
  if (ctx.useridMode() && !masks.setUp(ctx, 1)) return false;
  printHeadings(ctx, " per day of week", "Day     Total      %");

  PeriodState period;
  const bool byUserid = ctx.useridMode();
  scanRecords(state, 1, period, [&](const MessageRecord& r, PeriodState&) {
    const int day = weekdayOfRecord(r);
    if (isClockValid(r)) {
      if (byUserid) {
        masks.set(state, r.userid, 0, day);
      } else {
        ++counts[static_cast<size_t>(day)];
      }
    }
    return true;
  });

  Channel& out = ctx.out();
  const char* const kLine = "&   #######   ###.##";
  const std::array<int64_t, kWeekdays> totals =
      byUserid ? countBits<kWeekdays>(masks.masks(), 1, 1) : counts;
  for (int d = 0; d < kWeekdays; ++d) {
    const int64_t total = totals[static_cast<size_t>(d)];
    if (byUserid) {
      const float percent =
          ratio(static_cast<float>(total), static_cast<float>(n)) * 100.0f;
      printUsing(out, kLine, {dayNameOf(state, d), total, percent});
    } else {
      const double percent =
          ratio(static_cast<double>(total), static_cast<double>(state.recordCount)) * 100.0;
      printUsing(out, kLine, {dayNameOf(state, d), total, percent});
    }
  }
  print(out, {""});
  return true;
}

bool runHourByWeekdayReport(ReportContext& ctx) {
  if (const auto done = printFromTables(ctx, {TableReport::kHoursByWeekday})) return *done;
  RunState& state = ctx.state;
  std::array<std::array<int64_t, kWeekdays>, kHours> counts{};
  // Seven masks per position, one per weekday, a bit per hour.
  UseridMasks masks;
  if (ctx.useridMode() && !masks.setUp(ctx, kWeekdays)) return false;
  printHeadings(ctx, " per hour per day of week (totals)",
                "Hour   Sun    Mon    Tue    Wed    Thu    Fri    Sat");

  PeriodState period;
  const bool byUserid = ctx.useridMode();
  scanRecords(state, 1, period, [&](const MessageRecord& r, PeriodState&) {
    const int hour = hourOfRecord(r);
    const int day = weekdayOfRecord(r);
    if (isClockValid(r)) {
      if (byUserid) {
        masks.set(state, r.userid, static_cast<size_t>(day), hour);
      } else {
        ++counts[static_cast<size_t>(hour)][static_cast<size_t>(day)];
      }
    }
    return true;
  });

  if (byUserid) {
    for (int d = 0; d < kWeekdays; ++d) {
      const std::array<int64_t, kHours> totals =
          countBits<kHours>(masks.masks(), kWeekdays + static_cast<size_t>(d), kWeekdays);
      for (int h = 0; h < kHours; ++h)
        counts[static_cast<size_t>(h)][static_cast<size_t>(d)] = totals[static_cast<size_t>(h)];
    }
  }
  Channel& out = ctx.out();
  for (int h = 0; h < kHours; ++h) {
    const std::array<int64_t, kWeekdays>& c = counts[static_cast<size_t>(h)];
    printUsing(out, "###   ####   ####   ####   ####   ####   ####   ####",
               {h, c[0], c[1], c[2], c[3], c[4], c[5], c[6]});
  }
  print(out, {""});
  return true;
}

}  // namespace palimber
