// Calendar periods of the reports of change over time: weeks from Sunday
// to Saturday, months and years, each as an index that counts up by one
// from period to period, with its label and its first and last day.
#pragma once

#include <cstdint>
#include <string>

#include "core/packed_date.h"
#include "stats/report_scan.h"

namespace palimber {

// -1 for a date that is no calendar date (a damaged record's).
int32_t periodIndex(PackedDate date, CalendarPeriod period);

// periodIndex over the records of a scan, worked out again only where the
// date changes: the records of a date mostly come one after another.
class PeriodIndexOf {
 public:
  explicit PeriodIndexOf(CalendarPeriod period) : period_(period) {}
  int32_t operator()(PackedDate date) {
    if (date != date_) {
      date_ = date;
      index_ = periodIndex(date, period_);
    }
    return index_;
  }

 private:
  CalendarPeriod period_;
  PackedDate date_ = 0;  // no calendar date: index -1
  int32_t index_ = -1;
};

// The date of a day counted from 1970-01-01 (0) on, and back.
PackedDate dateOfDay(int32_t day);
int32_t dayOfDate(PackedDate date);

// The first and last day (counted from 1970-01-01) of a period.
int32_t periodFirstDay(int32_t index, CalendarPeriod period);
int32_t periodLastDay(int32_t index, CalendarPeriod period);

// "2024-01-06" (the Saturday that ends a week), "2024-01", "2024".
std::string periodLabel(int32_t index, CalendarPeriod period);
// The label's column: "week_ending", "month", "year" (as the period
// reports name theirs, so the charts read them alike).
const char* periodColumn(CalendarPeriod period);

// Periods from 1970 to 2033, the dates a database can hold.
int32_t periodCount(CalendarPeriod period);

}  // namespace palimber
