// Reading a series of captured message files with the machine's cores: the
// files are read one after another, their messages picked out side by
// side, and handed on in the files' order.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/file_system.h"
#include "core/packed_date.h"
#include "db/record_format.h"

namespace palimber {

// Hands the messages of `sectionNumber` in the files `names` to
// takeRecords, a batch at a time, in the order of the names and within a
// file in file order, as readCapturedFile does for one file (see there for
// what a file yields). A missing or empty file is passed over; any other
// failure to open or read one ends the run. takeRecords runs in the calling
// thread, as do all file operations.
void readCapturedFiles(FileSystem& fs, const std::vector<std::string>& names,
                       int16_t sectionNumber, bool cutoffApplies, PackedDate cutoffDate,
                       const std::function<void(std::span<const MessageRecord>)>& takeRecords);

}  // namespace palimber
