#include <gtest/gtest.h>

#include <string>

#include "archive/charset_converter.h"
#include "archive/encoded_words.h"
#include "archive/mail_address.h"

namespace palimber::archive {
namespace {

// A new converter for each call keeps one row's character set from affecting the next.
std::string decoded(const std::string& text) {
  CharsetConverter converter;
  return decodeEncodedWords(text, converter);
}

// Neighbouring words of one set have their bytes joined before conversion: C3 and A9 in separate
// words are each invalid alone but together make one letter. Words of different sets are converted
// separately. In Q encoding an underscore stands for a blank. Raw 8-bit text that is already valid
// UTF-8 stays as it is; otherwise it is taken as Latin-1. In the wanted strings, "\xBD" "b" must
// stay split, because b is a hex digit and would be read as part of the escape.
TEST(ArchiveNameTest, EncodedWords) {
  const struct {
    const char* text;
    const char* want;
  } cases[] = {
      {"Plain Name", "Plain Name"},
      {"=?UTF-8?B?SsO2cmcgTcO8bGxlcg==?=", "J\xC3\xB6rg M\xC3\xBCller"},
      {"=?utf-8?b?SsO2cmc?=", "J\xC3\xB6rg"},  // padding left out
      {"=?UTF-8?Q?J=C3=B6rg_M=c3=bcller?=", "J\xC3\xB6rg M\xC3\xBCller"},
      {"=?ISO-8859-1?Q?Fran=E7ois?=", "Fran\xC3\xA7ois"},
      {"=?iso-8859-1?B?RnJhbudvaXM=?=", "Fran\xC3\xA7ois"},
      {"=?windows-1252?Q?=93quoted=94?=", "\xE2\x80\x9Cquoted\xE2\x80\x9D"},
      {"=?KOI8-R?B?8NLJ18XU?=", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
      {"=?ISO-8859-15?Q?=A4uro?=", "\xE2\x82\xAC" "uro"},
      {"=?utf-8*en?Q?Jo?=", "Jo"},  // an RFC 2231 language
      // Blanks between encoded words vanish; around other text they stay.
      {"=?UTF-8?Q?J=C3=B6rg?= =?UTF-8?Q?_M=C3=BCller?=", "J\xC3\xB6rg M\xC3\xBCller"},
      {"=?UTF-8?Q?a?=\r\n\t=?UTF-8?Q?b?=", "ab"},
      {"Dr. =?UTF-8?Q?J=C3=B6rg?= Smith", "Dr. J\xC3\xB6rg Smith"},
      {"=?UTF-8?Q?a?==?UTF-8?Q?b?=", "ab"},
      // A character split over two words of one set.
      {"=?UTF-8?B?w6k=?= =?UTF-8?B?w6k=?=", "\xC3\xA9\xC3\xA9"},
      {"=?UTF-8?Q?=C3?= =?UTF-8?Q?=A9?=", "\xC3\xA9"},
      {"=?ISO-8859-1?Q?=E9?= =?UTF-8?Q?=C3=A9?=", "\xC3\xA9\xC3\xA9"},
      // Left as written: unknown set, bad encoding, unfinished word.
      {"=?x-unknown?Q?abc?=", "=?x-unknown?Q?abc?="},
      {"=?utf-8?X?abc?=", "=?utf-8?X?abc?="},
      {"=?utf-8?B?ab!c?=", "=?utf-8?B?ab!c?="},
      {"=?utf-8?Q?abc", "=?utf-8?Q?abc"},
      {"=?utf-8?Q?a b?=", "=?utf-8?Q?a b?="},
      {"=?utf-8//TRANSLIT?Q?a?=", "=?utf-8//TRANSLIT?Q?a?="},
      {"=??Q?a?=", "=??Q?a?="},
      // Invalid bytes inside a word become U+FFFD; raw 8-bit text is read as Latin-1.
      {"=?UTF-8?Q?a=FFb?=", "a\xEF\xBF\xBD" "b"},
      {"Fran\xE7ois", "Fran\xC3\xA7ois"},
      {"J\xC3\xB6rg", "J\xC3\xB6rg"},
      {"=?UTF-8?Q?a=3?=", "a=3"},
  };
  for (const auto& c : cases) EXPECT_EQ(decoded(c.text), c.want) << c.text;
}

// One valid ASCII text and one valid four-byte character, followed by four byte sequences that
// follow the lead-and-continuation pattern but are still not UTF-8.
TEST(ArchiveNameTest, Utf8Validity) {
  EXPECT_TRUE(isValidUtf8("plain"));
  EXPECT_TRUE(isValidUtf8("\xF0\x9F\x98\x80"));
  // The payload bits come to 0x2F, a plain slash, which has to be written in one byte.
  EXPECT_FALSE(isValidUtf8("\xC0\xAF"));          // overlong
  // Decodes to U+D800, the first of the surrogates, which UTF-8 may not encode.
  EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));      // a surrogate
  // Decodes to 0x110000, exactly one past the last code point.
  EXPECT_FALSE(isValidUtf8("\xF4\x90\x80\x80"));  // past U+10FFFF
  // E2 announces three bytes and the text ends after two.
  EXPECT_FALSE(isValidUtf8("\xE2\x82"));          // cut off
  // A set name iconv takes for UTF-8 with odd suffixes passes bytes through
  // unchecked; the decoded name is valid UTF-8 all the same (a fuzz finding).
  const std::string found = "m A=\x3F" "utf-8+++++++++++++++\x3F" "Q\x3F" "=A9@o\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "(==\x3F" "7A===\x3F" "A=\x3F" "utf-8+++++++++++++++\x3F" "Q\x3F" "=A9@o\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xF7" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "\xBD" "is\x3F" "=)";
  // Checks validity alone, not the decoded text. The input is full of BD bytes, which can only
  // continue a character, and has an F7, which can never occur in UTF-8, so copying the bytes
  // through unchanged would fail here.
  EXPECT_TRUE(isValidUtf8(decoded(found)));
}

// One header value with both expected parts. An empty name beside an address means a bare address;
// when the address is empty, the name is expected to be empty too.
struct FromCase {
  const char* value;
  const char* address;
  const char* name;
};

TEST(ArchiveNameTest, FromForms) {
  const FromCase cases[] = {
      {"John Smith <John.Smith@Example.COM>", "john.smith@example.com", "John Smith"},
      {"\"Smith, John\" <js@example.com>", "js@example.com", "Smith, John"},
      {"\"John \\\"JJ\\\" Smith\" <js@example.com>", "js@example.com", "John \"JJ\" Smith"},
      {"js@example.com (John Smith)", "js@example.com", "John Smith"},
      {"js@example.com (John (the elder) Smith)", "js@example.com", "John (the elder) Smith"},
      {"JS@Example.com", "js@example.com", ""},
      {"<js@example.com>", "js@example.com", ""},
      {"<js@example.com> (John Smith)", "js@example.com", "John Smith"},
      {"  John   Smith  <js@example.com>  ", "js@example.com", "John Smith"},
      {"John Smith<js@example.com>", "js@example.com", "John Smith"},
      {"John Q. Public <jqp@example.com>", "jqp@example.com", "John Q. Public"},
      {"=?UTF-8?B?SsO2cmcgTcO8bGxlcg==?= <jm@example.de>", "jm@example.de",
       "J\xC3\xB6rg M\xC3\xBCller"},
      {"=?ISO-8859-1?Q?Fran=E7ois?= Dupont <fd@example.fr>", "fd@example.fr",
       "Fran\xC3\xA7ois Dupont"},
      {"\"=?UTF-8?Q?J=C3=B6rg?=\" <jm@example.de>", "jm@example.de", "J\xC3\xB6rg"},
      {"fd@example.fr (=?ISO-8859-1?Q?Fran=E7ois?=)", "fd@example.fr", "Fran\xC3\xA7ois"},
      {"Fran\xE7ois <fd@example.fr>", "fd@example.fr", "Fran\xC3\xA7ois"},
      {"<@relay.example,@gw.example:js@example.com>", "js@example.com", ""},
      {"John Smith <js@example.com>, Jane <jane@example.com>", "js@example.com", "John Smith"},
      {"Team: John <js@example.com>, jane@example.com;", "js@example.com", "John"},
      {"js @ example.com", "js@example.com", ""},
      {"John js@example.com", "js@example.com", "John"},
      {"root", "root", ""},
      {"js@[192.0.2.1]", "js@[192.0.2.1]", ""},
      {"\"Line\r\n Break\" <lb@example.com>", "lb@example.com", "Line Break"},
      {"=?UTF-8?Q?Tab=09Name?= <tn@example.com>", "tn@example.com", "Tab Name"},
      // Control characters of any kind and bytes that are no UTF-8 never
      // stay in a name; an address with a control character is none.
      {"=?UTF-8?Q?=1B]0;t=07Ann=C2=9B?= <a@example.com>", "a@example.com", "]0;t Ann"},
      {"=?ISO-8859-1?Q?Bob=9B=85?= <b@example.com>", "b@example.com", "Bob"},
      {"Eve <e\xC2\x9B@example.com>", "", "Eve"},
      {"<J\xF6rg@Example.DE>", "j\xC3\xB6rg@example.de", ""},
      // A display name with commas or semicolons, quoted or not: the
      // address is the one in angle brackets, never the surname.
      {"Smith, John <john@x.org>", "john@x.org", "Smith, John"},
      {"Smith, Anna <anna@y.org>", "anna@y.org", "Smith, Anna"},
      {"Smith; Paul <paul@z.org>", "paul@z.org", "Smith; Paul"},
      {"\"Smith, John\" <john@x.org>", "john@x.org", "Smith, John"},
      {"Smith, John <john@x.org>, Doe, Jane <jane@y.org>", "john@x.org", "Smith, John"},
      {"a@x.org, Bob <b@y.org>", "a@x.org", ""},
      // The form of list servers' monthly archives.
      {"john at example.org (John Smith)", "john@example.org", "John Smith"},
      {"John AT Example.Org", "john@example.org", ""},
      {"Jim at Home", "", ""},
      // No address at all.
      {"", "", ""},
      {"John Smith", "", ""},
      {"\"John Smith\"", "", ""},
      {"<>", "", ""},
      {"undisclosed-recipients:;", "", ""},
      {"(John Smith)", "", ""},
  };
  for (const FromCase& c : cases) {
    CharsetConverter converter;
    MailAuthor a = parseFromHeader(c.value, converter);
    EXPECT_EQ(a.address, c.address) << c.value;
    EXPECT_EQ(a.name, c.name) << c.value;
  }
}

struct CleanCase {
  const char* raw;
  const char* name;    // cleanDisplayName
  const char* author;  // cleanAuthor
};

TEST(ArchiveNameTest, NamesAndAuthorsAreCleanedAsTheyAreStored) {
  const CleanCase cases[] = {
      {"John  Smith", "John Smith", "john smith"},
      {"  \t lead and trail \r\n", "lead and trail", "lead and trail"},
      {"\x1B]0;title\x07", "]0;title", "]0;title"},
      {"Red\x1B[41mAlert", "Red [41mAlert", "red [41malert"},
      {"del\x7Fnul\x01", "del nul", "del nul"},
      {"C1\xC2\x85\xC2\x9B" "2J", "C1 2J", "c1 2j"},
      {"Zo\xC3\xAB", "Zo\xC3\xAB", "zo\xC3\xAB"},
      // Bytes that are no UTF-8: U+FFFD in a name, which has been decoded
      // already; an author's raw bytes are read as ISO-8859-1, whose 0x9B
      // is a C1 control.
      {"A\x9B@X.org", "A\xEF\xBF\xBD@X.org", "a @x.org"},
      {"J\xF6rg", "J\xEF\xBF\xBDrg", "j\xC3\xB6rg"},
      {"cut\xE2\x82", "cut\xEF\xBF\xBD\xEF\xBF\xBD", "cut\xC3\xA2"},
      {"\x01\x02 \x7F", "", ""},
      {"", "", ""},
  };
  for (const CleanCase& c : cases) {
    EXPECT_EQ(cleanDisplayName(c.raw), c.name) << c.raw;
    EXPECT_EQ(cleanAuthor(c.raw), c.author) << c.raw;
    // Cleaning what is clean changes nothing, so a stored author is its key.
    EXPECT_EQ(cleanDisplayName(c.name), c.name) << c.raw;
    EXPECT_EQ(cleanAuthor(c.author), c.author) << c.raw;
  }
}

}  // namespace
}  // namespace palimber::archive
