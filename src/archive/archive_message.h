// One message as an archive reader hands it on: its id, time and author, or
// the reason it cannot be used.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "archive/parsed_time.h"

namespace palimber::archive {

enum class SkipReason {
  kNone,
  kNoDate,     // no Date header, an empty time field
  kBadDate,    // a date or time that does not parse
  kNoAuthor,   // no From header or no address in it, an empty author field
  kMalformed,  // no message at all: an overlong or binary header block, a bad CSV row
  kUnreadable,  // a message file of a folder that cannot be read, or a link out of the folder
};

// "no date", "bad date", "no author", "malformed", "unreadable"; "" for kNone.
const char* skipReasonText(SkipReason reason);

struct ArchiveMessage {
  uint64_t ordinal = 0;  // from 1, in file order (for CSV the data rows)
  // Where in the archive, for archives of many files or commits: the file
  // ("cur/1700000000.x:2,S"), "commit " and its id; empty for one file.
  std::string where;
  // Compared exactly. From mail, the Message-ID without its angle brackets,
  // or the syntheticId of the message; from CSV the id field.
  std::string id;
  ParsedTime time;
  std::string author;  // the key for comparisons: from mail in lower case
  std::string name;    // the display name in UTF-8; may be empty
  std::string dateText;  // the date as written, for messages about it
  SkipReason skip = SkipReason::kNone;
  // For skipped messages, one line for a verbose listing:
  // "message 17 (id abc@host): bad date 'Yesterday'". Empty otherwise.
  std::string description;
};

// "message N in WHERE (id X): what", WHERE and the id left out when empty; texts shortened and
// control characters shown as "?", so that the line prints as one.
std::string describeMessage(const ArchiveMessage& m, std::string_view what);

// Makes `m` a message skipped as unreadable for `why`, its ordinal and
// place kept and every field read so far cleared.
void markUnreadable(ArchiveMessage& m, std::string_view why);

// `text` in single quotes, shortened to a readable length, control characters
// as "?": for the value in a description.
std::string quotedForDescription(std::string_view text);

// The id of a mail message without a Message-ID: "~" and 32 hex digits of a
// 128-bit FNV-1a hash of the unfolded Date, From and Subject values joined by
// "\n". Equal headers give equal ids, in every run.
std::string syntheticId(std::string_view date, std::string_view from, std::string_view subject);

}  // namespace palimber::archive
