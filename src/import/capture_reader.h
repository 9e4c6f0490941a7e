// Reading captured message files: type 2 (one message) and type 3 (a
// series), keeping the messages of one section.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/packed_date.h"
#include "db/buffered_file.h"
#include "db/record_format.h"

namespace palimber {

// Hands every message of `sectionNumber` in `file` to takeRecord, in file
// order. A file that is too short, has another signature or file type,
// belongs to another section, or (when cutoffApplies) has a header date
// before cutoffDate yields nothing. Bytes past the end read as zeros.
void readCapturedFile(BufferedFile& file, int16_t sectionNumber, bool cutoffApplies,
                      PackedDate cutoffDate,
                      const std::function<void(const MessageRecord&)>& takeRecord);

// The same for a file held in memory whole: `size` bytes at `data`. Touches
// nothing else, so that files can be read side by side in threads.
void readCapturedBytes(const uint8_t* data, size_t size, int16_t sectionNumber, bool cutoffApplies,
                       PackedDate cutoffDate,
                       const std::function<void(const MessageRecord&)>& takeRecord);

}  // namespace palimber
