// The messages of an mbox file (mboxo, mboxrd, mboxcl, mboxcl2, and the
// monthly archives of list servers): each starts at a separator line
// (mbox_separator.h) that opens the file or follows an empty line; only the
// header block of the current message is held, and bodies are skipped
// unread, so that their ">From " quoting never needs undoing.
#pragma once

#include <memory>

#include "archive/archive_reader.h"
#include "archive/read_buffer.h"

namespace palimber::archive {

// Reads messages from `buffer`, whose window starts at the file's start. The
// buffer's capacity must exceed limits.maxHeaderBytes +
// limits.maxCountedBodyBytes + 1010 by at least limits.readBytes.
//
// The first line of the file starts a message when it starts with "From ",
// whatever follows (nothing comes before it). A Content-Length header (a
// plain number, up to limits.maxCountedBodyBytes) is trusted when the body
// it counts ends at a line end followed by the end of the data or, after
// empty lines, a separator line: "From " lines inside that body start no
// message, as mboxcl2 files need. Otherwise the body runs to the next
// separator line after an empty line.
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
