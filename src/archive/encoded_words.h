// Header text with RFC 2047 encoded words ("=?charset?B?...?=",
// "=?charset?Q?...?=") decoded to UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "archive/charset_converter.h"

namespace palimber::archive {

// Every encoded word in `text` decoded, also where it touches other text or
// sits inside quotes (mailers write both); the blanks between two encoded
// words are dropped, and adjacent words in one set are decoded together, so a
// character split across them survives. An encoded word in an unknown set or
// with a bad encoding stays as written. The rest is kept, read as ISO-8859-1
// when it is not valid UTF-8.
std::string decodeEncodedWords(std::string_view text, CharsetConverter& converter);

}  // namespace palimber::archive
