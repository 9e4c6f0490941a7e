#include "stats/calendar_periods.h"

#include <gtest/gtest.h>

#include <vector>

namespace palimber {
namespace {

PackedDate ymd(int y, int m, int d) { return static_cast<PackedDate>((y - 1970) * 512 + m * 32 + d); }

// The index kept from the record before must never stand for a date that
// differs, be it no calendar date at all or the first of a scan.
TEST(PeriodIndexOfTest, GivesPeriodIndexWhateverCameBefore) {
  const std::vector<PackedDate> dates = {
      0,           ymd(1996, 2, 29), ymd(1996, 2, 29), ymd(1996, 2, 30), ymd(1996, 2, 29),
      ymd(1996, 13, 1), ymd(1996, 12, 31), ymd(1997, 1, 1), ymd(1996, 12, 0), 0,
      ymd(2033, 12, 31), ymd(1970, 1, 1), ymd(1970, 1, 1)};
  for (CalendarPeriod period :
       {CalendarPeriod::kDay, CalendarPeriod::kWeek, CalendarPeriod::kMonth, CalendarPeriod::kYear}) {
    PeriodIndexOf indexOf(period);
    for (size_t i = 0; i < dates.size(); ++i)
      EXPECT_EQ(indexOf(dates[i]), periodIndex(dates[i], period)) << "date " << i << ", period "
                                                                  << static_cast<int>(period);
  }
}

}  // namespace
}  // namespace palimber
