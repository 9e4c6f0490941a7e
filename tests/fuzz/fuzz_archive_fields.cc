// The field parsers of the archive readers on any text: mail dates, ISO
// times, From headers and encoded words. No crash; a parsed time has fields
// in range and the weekday of its date, and so has its UTC form; names are
// valid UTF-8 on one line, addresses without capitals or blanks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/charset_converter.h"
#include "archive/encoded_words.h"
#include "archive/iso_time.h"
#include "archive/mail_address.h"
#include "archive/mail_date.h"
#include "archive/parsed_time.h"

using namespace palimber::archive;

namespace {

void check(const ParsedTime& t) {
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > daysInMonth(t.year, t.month) ||
      t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 60 ||
      t.weekday != weekdayOfDate(t.year, t.month, t.day))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const std::optional<ParsedTime>& t : {parseMailDate(text), parseIsoTime(text)}) {
    if (!t) continue;
    check(*t);
    check(toUtc(*t));
  }
  CharsetConverter converter;
  if (!isValidUtf8(decodeEncodedWords(text, converter))) std::abort();
  const MailAuthor a = parseFromHeader(text, converter);
  if (!isValidUtf8(a.name)) std::abort();
  for (char c : a.name)
    if (c == '\n' || c == '\r' || c == '\t') std::abort();
  for (char c : a.address)
    if ((c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) <= ' ') std::abort();
  return 0;
}
