// Which reader an archive needs, told from its first bytes (or, for the
// formats that are folders, from what the folder holds: archive_path.h).
#pragma once

#include <string_view>

namespace palimber::archive {

// kMessage is one message file, or a folder of them.
enum class ArchiveFormat { kMbox, kCsv, kMessage, kMaildir, kGit, kNeither };

// "mbox", "csv", "eml", "maildir", "git", "neither".
const char* formatName(ArchiveFormat format);

// kMbox when the bytes start with "From "; kCsv when the first line is a CSV
// header naming at least the columns id, time and author (any case, blanks
// around names and a UTF-8 byte order mark before the line ignored; quoted
// names allowed); kMessage when they start with a header block (lines
// "name: value", with continuation lines) of which the lines at hand hold a
// From, Date, Message-ID, Received or Return-Path field; kNeither otherwise,
// empty input included. `firstBytes` should hold the whole first line.
ArchiveFormat detectFormat(std::string_view firstBytes);

}  // namespace palimber::archive
