// The author of a mail message, read from its From header.
#pragma once

#include <string>
#include <string_view>

#include "archive/charset_converter.h"

namespace palimber::archive {

struct MailAuthor {
  // UTF-8 (8-bit bytes read as in a name) without blanks or control
  // characters, ASCII letters in lower case; empty when the header names none
  std::string address;
  std::string name;     // UTF-8, cleaned by cleanDisplayName; empty when there is none
};

// The first mailbox of a From header (unfolded): "Name <addr>", "\"Name\"
// <addr>", "addr (Name)", "addr", "<addr>", also inside a group ("Team:
// addr;"), with encoded words in the name or the comment. Quoted strings are
// unquoted, a source route in angle brackets is dropped. Without angle
// brackets a single word is the address (old local names: "root"); of several
// words the one with an "@" inside, or their joined form when it has one
// ("joe @ host"); words without any "@" are a name with no address.
MailAuthor parseFromHeader(std::string_view value, CharsetConverter& converter);

// A display name fit to print on one line: valid UTF-8 (a byte outside a
// well-formed sequence becomes U+FFFD), control characters (C0, DEL, C1)
// become blanks, runs of blanks one blank, none at either end.
std::string cleanDisplayName(std::string_view text);

// An author field as written (a CSV export's), as the key the author is
// known by and shown as: its bytes read as UTF-8, else ISO-8859-1, as a
// name's are, cleaned by cleanDisplayName, ASCII letters in lower case. The
// same bytes give the same key; empty when nothing printable is left.
std::string cleanAuthor(std::string_view raw);

}  // namespace palimber::archive
