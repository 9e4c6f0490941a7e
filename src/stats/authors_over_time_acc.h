// The accumulators of change over time: per period the active, new,
// returning, staying and leaving authors; and the cohorts' retention.
#pragma once

#include <memory>

#include "stats/table_scan.h"

namespace palimber::tables {

std::unique_ptr<Acc> makeAuthorsOverTimeAcc(const Shared& sh, const TableQuery& q, PositionWords& w);

// Bytes of one piece's table per listed userid.
inline constexpr int64_t kAuthorsOverTimeBytesPerUserid = 4 * 4;

}  // namespace palimber::tables
