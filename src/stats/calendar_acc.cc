/*
 * Tallies messages by calendar day and turns the tallies into a table. Each record's date becomes
 * an index into a vector of counters, merging adds the other piece's counters cell by cell, and
 * finishing writes a row, in date order, for each day that has messages.
 */
#include "stats/calendar_acc.h"

#include "stats/calendar_periods.h"

namespace palimber::tables {
namespace {

// One counter a day from 1970 to 2033, whatever the order of the records:
// a day's cell is every message of that date.
class CalendarAcc final : public StepsOf<CalendarAcc> {
 public:
  CalendarAcc(const Shared& sh, const TableQuery& q, PositionWords& w)
      : StepsOf(sh, q, w), counts_(static_cast<size_t>(periodCount(CalendarPeriod::kDay)), 0) {}

  void step(const MessageRecord& r, int64_t) {
    const int32_t day = dayOf_(r.date);
    // A date that is no calendar date has index -1 and is left out of the count.
    if (day >= 0 && static_cast<size_t>(day) < counts_.size()) ++counts_[static_cast<size_t>(day)];
  }

  void merge(Acc& next) override {
    const auto& b = static_cast<CalendarAcc&>(next);
    for (size_t i = 0; i < counts_.size(); ++i) counts_[i] += b.counts_[i];
  }

  Table finish() override {
    Table t = start({"date", "weekday", "messages"});
    t.count = "messages";
    for (size_t d = 0; d < counts_.size(); ++d) {
      if (counts_[d] == 0) continue;
      const auto day = static_cast<int32_t>(d);
      // Day 0, a Thursday, gives 4 and day 3, a Sunday, gives 0.
      t.rows.push_back({periodLabel(day, CalendarPeriod::kDay), dayName(static_cast<int>((day + 4) % 7)),
                        counts_[d]});
    }
    return t;
  }

 private:
  std::vector<int64_t> counts_;
  PeriodIndexOf dayOf_{CalendarPeriod::kDay};
};

}  // namespace

std::unique_ptr<Acc> makeCalendarAcc(const Shared& sh, const TableQuery& q, PositionWords& w) {
  return std::make_unique<CalendarAcc>(sh, q, w);
}

}  // namespace palimber::tables
