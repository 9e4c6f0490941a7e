// Numbers for people to read: thousands set apart by commas. Only the page
// writes them so; CSV, JSON and the report lines keep plain digits for
// the programs that read them.
#pragma once

#include <string>
#include <string_view>

namespace palimber::report {

// The number text with a comma before every third digit of its whole part,
// counted from the point: "12345" -> "12,345", "-1234567.50" ->
// "-1,234,567.50". A text that does not start with digits (after a sign)
// comes back as it is ("nan", "inf", "2024-05").
std::string groupedDigits(std::string_view number);

}  // namespace palimber::report
