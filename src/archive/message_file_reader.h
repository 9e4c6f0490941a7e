// A message file (an .eml file, a file of a Maildir, a git archive's
// message): one message, of which the header block is read and the body
// never.
#pragma once

#include <memory>
#include <string>

#include "archive/archive_reader.h"
#include "archive/byte_source.h"
#include "archive/charset_converter.h"
#include "archive/mail_header.h"
#include "archive/read_buffer.h"

namespace palimber::archive {

// The one message in `buffer` (its window at the file's start; capacity
// over limits.maxHeaderBytes + 2 by limits.readBytes), then kEnd. A first
// line "From " is passed over, as in mbox files; the fields and skip
// reasons are those of mbox files.
std::unique_ptr<ArchiveReader> newMessageFileReader(std::unique_ptr<ReadBuffer> buffer,
                                                    const ReaderLimits& limits);

// The same, for the many files of a folder: reads `source` to the end of
// its header block (at most limits.maxHeaderBytes + 2 bytes) into `scratch`,
// which keeps its memory from file to file, and fills `out` but for its
// ordinal and where. A failure of the source comes back, `out` then unset.
ReadResult readMessageFile(ByteSource& source, const ReaderLimits& limits, std::string& scratch,
                           MailHeader& header, CharsetConverter& converter, ArchiveMessage& out);

}  // namespace palimber::archive
