// The messages of a Maildir or a folder of message files: one per file of
// its listing, in the listing's order.
#pragma once

#include <memory>

#include "archive/archive_reader.h"
#include "archive/mail_folder.h"

namespace palimber::archive {

// Each entry read as a message file (gzip-compressed ones too), its
// ordinal its place in the listing, its where the entry's. An entry that
// cannot be read (a link out of the folder, no plain file, a read error)
// is a message skipped as kUnreadable, its description naming the file and
// why; the reading goes on. The reader itself never fails.
std::unique_ptr<ArchiveReader> newFolderReader(FolderListing listing, const ReaderLimits& limits);

}  // namespace palimber::archive
