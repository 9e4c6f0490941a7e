// The messages of an mbox file: each starts at a "From " line that opens the
// file or follows an empty line; only the header block of the current
// message is held, and bodies are skipped unread.
#pragma once

#include <memory>

#include "archive/archive_reader.h"
#include "archive/read_buffer.h"

namespace palimber::archive {

// Reads messages from `buffer`, whose window starts at the file's start. The
// buffer's capacity must exceed limits.maxHeaderBytes + 2 by at least
// limits.readBytes.
//
// Per message: the "From " line is passed over (never used for date or
// author); header lines are unfolded (a line starting with a blank or tab
// continues the one before; line breaks are removed, blanks at both ends of
// the value too); names compare in any case and the first of each name
// counts; ">From " lines are ignored. Message-ID gives the id (its angle
// brackets and blanks removed; syntheticId when missing or empty), Date the
// time, From the author and name. kMalformed: a header block over
// maxHeaderBytes (the From line and every line end counted, the empty line
// after it not), a zero byte in it, or a line that is neither a field
// ("name: value") nor a continuation.
std::unique_ptr<ArchiveReader> newMboxReader(std::unique_ptr<ReadBuffer> buffer,
                                             const ReaderLimits& limits);

}  // namespace palimber::archive
