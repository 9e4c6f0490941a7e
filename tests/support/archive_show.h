// Archive reader results as one line of text, so that a failing test shows
// the whole of what was read.
#pragma once

#include <cstdio>
#include <string>

#include "archive/archive_message.h"
#include "archive/parsed_time.h"

namespace palimber::testing {

// "2003-07-01 10:52:37 Tue +0200"; "... (no offset)" for a time without one.
inline std::string showTime(const archive::ParsedTime& t) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  char buf[96];
  const int off = t.offsetMinutes < 0 ? -t.offsetMinutes : t.offsetMinutes;
  if (t.hasOffset) {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d %s %c%02d%02d", t.year, t.month,
                  t.day, t.hour, t.minute, t.second, kDays[t.weekday % 7],
                  t.offsetMinutes < 0 ? '-' : '+', off / 60, off % 60);
  } else {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d %s (no offset)", t.year, t.month,
                  t.day, t.hour, t.minute, t.second, kDays[t.weekday % 7]);
  }
  return buf;
}

// "id | time | author | name", or "id | SKIP reason" for a skipped message.
inline std::string showMessage(const archive::ArchiveMessage& m) {
  if (m.skip != archive::SkipReason::kNone)
    return m.id + " | SKIP " + archive::skipReasonText(m.skip);
  return m.id + " | " + showTime(m.time) + " | " + m.author + " | " + m.name;
}

}  // namespace palimber::testing
