// The Date header of a mail message, in the current form and the obsolete
// ones that old archives hold.
#pragma once

#include <optional>
#include <string_view>

#include "archive/parsed_time.h"

namespace palimber::archive {

// Reads "[weekday,] day month year hour:minute[:second] [zone]": a weekday
// name (checked as a word, its value ignored), a 1- or 2-digit day, an English
// month name in any case, a 2-digit year (00-49 as 2000-2049, 50-99 as
// 1950-1999), a 3-digit one (plus 1900) or a 4-digit one, and a zone +hhmm or
// -hhmm (-0000 included), UT, UTC, GMT, Z, the US zones EST EDT CST CDT MST MDT
// PST PDT, or another name of up to five letters (military letters and local
// names, whose meaning is unknown: +0000). No zone is +0000 too. Comments in
// parentheses, extra blanks and line breaks anywhere are ignored, and so are
// words after the zone ("+0200 CEST"). nullopt when the text does not have
// that shape or a field is out of range (month 13, 30 February, hour 24).
std::optional<ParsedTime> parseMailDate(std::string_view text);

}  // namespace palimber::archive
