// Texts from the database (names above all) may hold any bytes; the report
// formats need well-formed UTF-8 and, on a terminal, its width in columns.
#pragma once

#include <string>
#include <string_view>

namespace palimber::report {

// The text with every byte that does not belong to a well-formed UTF-8
// sequence (stray continuation bytes, overlong forms, surrogates, code
// points above U+10FFFF, cut-off sequences) replaced by U+FFFD, one per byte.
std::string validUtf8(std::string_view text);

// Terminal columns of well-formed UTF-8 text: wide East Asian characters
// and emoji count two, combining marks none, everything else one.
int displayWidth(std::string_view utf8);

// The longest start of the text (well-formed UTF-8, no control characters)
// that fits in `columns`, ending in "…" when something was cut off.
std::string fitToWidth(std::string_view utf8, int columns);

// The text as valid UTF-8 with control characters (C0, DEL, C1) replaced by
// U+FFFD: safe on a terminal and in a markup document.
std::string printableText(std::string_view text);

// As printableText, but a tab is kept: the text of a CSV or JSON field,
// where a tab is plain text and nothing else of C0 has any business.
std::string fieldText(std::string_view text);
// Whether fieldText gives the text back as it is: printable ASCII and tabs.
bool isFieldText(std::string_view text);

}  // namespace palimber::report
