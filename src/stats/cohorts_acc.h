// Retention: for the authors whose first message fell in each period, how
// many were active 0, 1, 2, ... periods later, in one scan.
#pragma once

#include <memory>
#include <vector>

#include "stats/table_scan.h"

namespace palimber::tables {

// By month: each author's active months as a mask from its first one.
std::unique_ptr<Acc> makeCohortsAcc(const Shared& sh, const TableQuery& q, PositionWords& w);

// By year, in one scan: each author's active years as a mask.
std::unique_ptr<Acc> makeYearCohortsAcc(const Shared& sh, const TableQuery& q, PositionWords& w);

inline constexpr int64_t kCohortsBytesPerUserid = 4 * 4;

}  // namespace palimber::tables
