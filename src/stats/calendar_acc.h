// The calendar report's accumulator: messages on each calendar day.
#pragma once

#include <memory>

#include "stats/table_scan.h"

namespace palimber::tables {

std::unique_ptr<Acc> makeCalendarAcc(const Shared& sh, const TableQuery& q, PositionWords& w);

}  // namespace palimber::tables
