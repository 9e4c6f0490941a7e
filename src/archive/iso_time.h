// Times of CSV exports: ISO 8601 date and time of day.
#pragma once

#include <optional>
#include <string_view>

#include "archive/parsed_time.h"

namespace palimber::archive {

// Reads YYYY-MM-DDTHH:MM[:SS[.fff]] with T, t or a blank between date and
// time, followed by nothing (no offset: hasOffset false), Z, or an offset
// +hh:mm, -hh:mm, +hhmm or -hhmm. Fractions of a second are dropped; blanks
// around the whole are ignored. nullopt for any other shape or a field out of
// range.
std::optional<ParsedTime> parseIsoTime(std::string_view text);

}  // namespace palimber::archive
