// Retention: for the authors whose first message fell in each period, how
// many were active 0, 1, 2, ... periods later. Made in two scans: the
// first finds each author's first period, the second counts.
#pragma once

#include <memory>
#include <vector>

#include "stats/table_scan.h"

namespace palimber::tables {

// The first scan's: each listed author's first period + 1 (0: none).
std::unique_ptr<Acc> makeFirstPeriodsAcc(const Shared& sh, const TableQuery& q, PositionWords& w);
std::vector<uint32_t> firstPeriodsOf(Acc& firstPeriods);

// The second's, given the first periods (q.firstPeriods).
std::unique_ptr<Acc> makeCohortsAcc(const Shared& sh, const TableQuery& q, PositionWords& w);

// By year, in one scan: each author's active years as a mask.
std::unique_ptr<Acc> makeYearCohortsAcc(const Shared& sh, const TableQuery& q, PositionWords& w);

inline constexpr int64_t kCohortsBytesPerUserid = 2 * 4;

}  // namespace palimber::tables
