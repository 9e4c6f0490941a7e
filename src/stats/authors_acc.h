// The authors report's accumulator: per author its messages, first and
// last date, days and months with messages.
#pragma once

#include <memory>

#include "stats/table_scan.h"

namespace palimber::tables {

std::unique_ptr<Acc> makeAuthorsAcc(const Shared& sh, const TableQuery& q, PositionWords& w);

// Bytes of one piece's table per listed userid.
inline constexpr int64_t kAuthorsBytesPerUserid = 4 * 4;

}  // namespace palimber::tables
