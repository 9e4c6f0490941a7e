// The line that starts a message in an mbox file, as mail software writes
// it: "From ", the sender, and the time of delivery in the form of C's
// ctime. Other lines that start with "From " are body text.
#pragma once

#include <cstddef>
#include <string_view>

namespace palimber::archive {

// RFC 5322's longest line: a longer "From " line is text.
inline constexpr size_t kMaxSeparatorLine = 1000;

// Whether `line` (without its "\n"; a "\r" before it is allowed) is
// "From SENDER DATE": SENDER one word without blanks, or the list servers'
// "user at example.org"; DATE a weekday and a month as English abbreviations
// (any case), a day of 1 or 2 digits, a time H:MM or H:MM:SS, a 4-digit year,
// a zone (+hhmm, -hhmm or up to five letters) before or after the year or
// none, then nothing but the UUCP "remote from HOST". Blanks between the
// parts may be several; the line is kMaxSeparatorLine bytes at most.
bool isSeparatorLine(std::string_view line);

}  // namespace palimber::archive
