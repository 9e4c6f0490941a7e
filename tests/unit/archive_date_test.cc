/*
 * Tests the mail-date and ISO-time parsers, the field check behind makeParsedTime and the shift to
 * UTC. Most tests are tables: a text goes through a parser, the result is rendered by showTime,
 * and the string is compared with the wanted one, so date, clock, weekday and offset are checked
 * together. Rejected input becomes the word "bad". The UTC conversion is checked with hand-picked
 * dates and then against gmtime_r with pseudo-random moments. The tests share no state and can run
 * in any order.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <random>
#include <string>

#include "archive/iso_time.h"
#include "archive/mail_date.h"
#include "archive/parsed_time.h"
#include "tests/support/archive_show.h"

namespace palimber::archive {
namespace {

using testing::showTime;

// Folds the optional into one string, so accepted and rejected texts can be compared the same way.
// An empty result gives "bad", which showTime's date text cannot be confused with.
std::string mailDate(const char* text) {
  std::optional<ParsedTime> t = parseMailDate(text);
  return t ? showTime(*t) : "bad";
}

// The same folding for the ISO parser. Here the rendered text also tells a missing offset, "(no
// offset)", from a written zero, "+0000".
std::string isoTime(const char* text) {
  std::optional<ParsedTime> t = parseIsoTime(text);
  return t ? showTime(*t) : "bad";
}

// The weekday in the wanted text is worked out from the date, so "Fri, 01 Jul 2003" still shows
// Tue. Missing seconds read as 0, and a missing or unknown zone reads as +0000. Short years have
// two rules: two digits up to 49 fall in the 2000s and from 50 in the 1900s, while three digits
// are added to 1900, so 103 gives 2003 and 099 gives 1999.
TEST(ArchiveDateTest, MailDateForms) {
  const struct {
    const char* text;
    const char* want;
  } cases[] = {
      {"Tue, 1 Jul 2003 10:52:37 +0200", "2003-07-01 10:52:37 Tue +0200"},
      {"1 Jul 2003 10:52:37 +0200", "2003-07-01 10:52:37 Tue +0200"},
      // A written weekday is checked as a word but never believed.
      {"Fri, 01 Jul 2003 10:52:37 +0200", "2003-07-01 10:52:37 Tue +0200"},
      {"Tuesday, 1 July 2003 10:52:37 +0200", "2003-07-01 10:52:37 Tue +0200"},
      {"tue, 1 JUL 2003 10:52:37 +0200", "2003-07-01 10:52:37 Tue +0200"},
      {"Tue 1 Jul 2003 10:52:37 +0200", "2003-07-01 10:52:37 Tue +0200"},
      {"  Tue ,  1   Jul   2003   10:52:37   +0200  ", "2003-07-01 10:52:37 Tue +0200"},
      {"Tue,\r\n 1 Jul 2003\t10:52:37 +0200", "2003-07-01 10:52:37 Tue +0200"},
      {"Tue, 1 Jul 2003 10 : 52 : 37 +0200", "2003-07-01 10:52:37 Tue +0200"},
      {"Tue, 1 Jul 2003 10:52 +0200", "2003-07-01 10:52:00 Tue +0200"},
      {"Tue, 1 Jul 2003 10:52:37 -0000", "2003-07-01 10:52:37 Tue +0000"},
      {"Tue, 1 Jul 2003 10:52:37 -0500", "2003-07-01 10:52:37 Tue -0500"},
      {"Tue, 1 Jul 2003 10:52:37 +0530", "2003-07-01 10:52:37 Tue +0530"},
      {"Tue, 1 Jul 2003 10:52:37 -0930", "2003-07-01 10:52:37 Tue -0930"},
      {"Tue, 1 Jul 2003 23:59:60 +0000", "2003-07-01 23:59:60 Tue +0000"},
      // Two-, three- and four-digit years.
      {"1 Jul 03 10:52 +0000", "2003-07-01 10:52:00 Tue +0000"},
      {"1 Jul 49 10:52 +0000", "2049-07-01 10:52:00 Thu +0000"},
      {"1 Jul 50 10:52 +0000", "1950-07-01 10:52:00 Sat +0000"},
      {"1 Jul 99 10:52 +0000", "1999-07-01 10:52:00 Thu +0000"},
      {"1 Jul 00 10:52 +0000", "2000-07-01 10:52:00 Sat +0000"},
      {"1 Jul 103 10:52 +0000", "2003-07-01 10:52:00 Tue +0000"},
      {"1 Jul 099 10:52 +0000", "1999-07-01 10:52:00 Thu +0000"},
      // Named zones.
      {"1 Jul 2003 10:52:37 UT", "2003-07-01 10:52:37 Tue +0000"},
      {"1 Jul 2003 10:52:37 GMT", "2003-07-01 10:52:37 Tue +0000"},
      {"1 Jul 2003 10:52:37 utc", "2003-07-01 10:52:37 Tue +0000"},
      {"1 Jul 2003 10:52:37 Z", "2003-07-01 10:52:37 Tue +0000"},
      {"1 Jul 2003 10:52:37 EST", "2003-07-01 10:52:37 Tue -0500"},
      {"1 Jul 2003 10:52:37 EDT", "2003-07-01 10:52:37 Tue -0400"},
      {"1 Jul 2003 10:52:37 CST", "2003-07-01 10:52:37 Tue -0600"},
      {"1 Jul 2003 10:52:37 cdt", "2003-07-01 10:52:37 Tue -0500"},
      {"1 Jul 2003 10:52:37 MST", "2003-07-01 10:52:37 Tue -0700"},
      {"1 Jul 2003 10:52:37 MDT", "2003-07-01 10:52:37 Tue -0600"},
      {"1 Jul 2003 10:52:37 PST", "2003-07-01 10:52:37 Tue -0800"},
      {"1 Jul 2003 10:52:37 PDT", "2003-07-01 10:52:37 Tue -0700"},
      // Military letters had their signs reversed in practice: unknown, +0000.
      {"1 Jul 2003 10:52:37 A", "2003-07-01 10:52:37 Tue +0000"},
      {"1 Jul 2003 10:52:37 N", "2003-07-01 10:52:37 Tue +0000"},
      {"1 Jul 2003 10:52:37 CEST", "2003-07-01 10:52:37 Tue +0000"},
      {"1 Jul 2003 10:52:37", "2003-07-01 10:52:37 Tue +0000"},
      // Comments and words after the zone.
      {"Tue, 1 Jul 2003 10:52:37 +0200 (CEST)", "2003-07-01 10:52:37 Tue +0200"},
      {"Tue, 1 Jul 2003 10:52:37 +0200 CEST", "2003-07-01 10:52:37 Tue +0200"},
      {"Tue, 1 Jul 2003 10:52:37 -0400 (EDT (daylight) \\) time)", "2003-07-01 10:52:37 Tue -0400"},
      // A comment cut off at the end of the header.
      {"Tue, 1 Jul 2003 10:52:37 +0200 (CES", "2003-07-01 10:52:37 Tue +0200"},
      {"(sent) Tue, (x) 1 Jul 2003 (y) 10:52:37 (z) +0200", "2003-07-01 10:52:37 Tue +0200"},
      {"Thu, 29 Feb 1996 00:00:00 +0100", "1996-02-29 00:00:00 Thu +0100"},
      {"Sat, 29 Feb 2000 12:00:00 +0000", "2000-02-29 12:00:00 Tue +0000"},
      {"1 Jan 1970 00:00:00 +0000", "1970-01-01 00:00:00 Thu +0000"},
      {"31 Dec 2033 23:59:59 +2359", "2033-12-31 23:59:59 Sat +2359"},
  };
  // The input is streamed into the failure message because the failing line is the same for each
  // row. EXPECT lets the remaining rows run after a mismatch.
  for (const auto& c : cases) EXPECT_EQ(mailDate(c.text), c.want) << c.text;
}

// Many rows sit just past a limit that MailDateForms accepts: second 61 against 60, offset +2400
// against +2359, 29 Feb 2003 against 29 Feb 2000. The day 99999999999 does not fit in a 32-bit
// int, and it too must end as a rejection. Words may follow a zone, but a further number, as in
// "+0200 1", may not.
TEST(ArchiveDateTest, BadMailDates) {
  const char* const cases[] = {
      "",
      "   ",
      "yesterday",
      "Tue, 1 Jul 2003",                 // no time
      "Tue, 1 Jul 2003 10 +0200",        // no minutes
      "Tue, 1 Jul 2003 10: +0200",
      "Tue, 32 Jul 2003 10:52:37 +0200",
      "Tue, 0 Jul 2003 10:52:37 +0200",
      "Tue, 30 Feb 2004 10:52:37 +0200",
      "Tue, 29 Feb 2003 10:52:37 +0200",  // not a leap year
      "Tue, 29 Feb 1900 10:52:37 +0200",  // nor is 1900
      "Tue, 1 Jux 2003 10:52:37 +0200",
      "Tue, 1 13 2003 10:52:37 +0200",
      "Tue, 1 Jul 2003 24:00:00 +0200",
      "Tue, 1 Jul 2003 10:60:00 +0200",
      "Tue, 1 Jul 2003 10:52:61 +0200",
      "Tue, 1 Jul 2003 100:52:37 +0200",
      "Tue, 1 Jul 2 10:52:37 +0200",      // one-digit year
      "Tue, 1 Jul 20031 10:52:37 +0200",  // five digits
      "Tue, 123 Jul 2003 10:52:37 +0200",
      "Tue, 1 Jul 2003 10:52:37 +020",
      "Tue, 1 Jul 2003 10:52:37 +02000",
      "Tue, 1 Jul 2003 10:52:37 +0260",
      "Tue, 1 Jul 2003 10:52:37 +2400",
      "Tue, 1 Jul 2003 10:52:37 Europe",  // six letters is no zone
      "Tue, 1 Jul 2003 10:52:37 +0200 1",
      "Tue, 1 Jul 2003 10:52:37 GMT+0100",
      "Someday, 1 Jul 2003 10:52:37 +0200",
      "2003-07-01 10:52:37",
      "Tue, 99999999999 Jul 2003 10:52:37 +0200",
  };
  for (const char* text : cases) EXPECT_EQ(mailDate(text), "bad") << text;
}

// Unlike a mail date, a time without a zone keeps that fact and does not turn into +0000.
// Fractions of a second are dropped, not rounded: 37.999999 stays 37. The separator may be T, t or
// a blank, and blanks around the whole text are ignored.
TEST(ArchiveDateTest, IsoTimes) {
  const struct {
    const char* text;
    const char* want;
  } cases[] = {
      {"2003-07-01T10:52:37", "2003-07-01 10:52:37 Tue (no offset)"},
      {"2003-07-01 10:52:37", "2003-07-01 10:52:37 Tue (no offset)"},
      {"2003-07-01t10:52", "2003-07-01 10:52:00 Tue (no offset)"},
      {"2003-07-01T10:52:37.123", "2003-07-01 10:52:37 Tue (no offset)"},
      {"2003-07-01T10:52:37.999999Z", "2003-07-01 10:52:37 Tue +0000"},
      {"2003-07-01T10:52:37Z", "2003-07-01 10:52:37 Tue +0000"},
      {"2003-07-01T10:52z", "2003-07-01 10:52:00 Tue +0000"},
      {"2003-07-01T10:52:37+02:00", "2003-07-01 10:52:37 Tue +0200"},
      {"2003-07-01T10:52:37-05:00", "2003-07-01 10:52:37 Tue -0500"},
      {"2003-07-01T10:52:37+0530", "2003-07-01 10:52:37 Tue +0530"},
      {"2003-07-01T10:52-0000", "2003-07-01 10:52:00 Tue +0000"},
      {"  2003-07-01T10:52:37Z\t", "2003-07-01 10:52:37 Tue +0000"},
      {"2000-02-29T23:59:59Z", "2000-02-29 23:59:59 Tue +0000"},
  };
  for (const auto& c : cases) EXPECT_EQ(isoTime(c.text), c.want) << c.text;

  // Fields have fixed widths, so "2003-7-01" and "10:52:3" fail, and a decimal point needs a digit
  // after it. A date without a time is not enough. Trailing blanks pass in the table above, but
  // trailing text such as " PM" does not.
  const char* const bad[] = {
      "", "2003-07-01", "2003-07-01T", "2003-07-01T10", "2003-7-01T10:52", "03-07-01T10:52",
      "2003-07-01X10:52", "2003-07-01T10:52:3", "2003-07-01T10:52:37.", "2003-07-01T10:52:37+2",
      "2003-07-01T10:52:37+02:0", "2003-07-01T10:52:37+24:00", "2003-07-01T10:52:37+02:60",
      "2003-13-01T10:52", "2003-02-29T10:52", "2003-07-32T10:52", "2003-07-01T24:00",
      "2003-07-01T10:60", "2003-07-01T10:52:37Zjunk", "2003/07/01T10:52", "2003-07-01T10:52 PM",
  };
  for (const char* text : bad) EXPECT_EQ(isoTime(text), "bad") << text;
}

// UTC is the local time minus the offset, with the carry going through minutes, hours, day, month
// and year. For 01:15 on 1 July at +0530, taking off 5:30 gives 19:45 on 30 June, and the weekday
// moves from Tue to Mon. A leap second survives the conversion: 23:59:60 at -0000 keeps its 60.
TEST(ArchiveDateTest, ToUtcCrossesDayMonthAndYear) {
  const struct {
    const char* text;
    const char* want;
  } cases[] = {
      {"Tue, 1 Jul 2003 10:52:37 +0200", "2003-07-01 08:52:37 Tue +0000"},
      {"Tue, 1 Jul 2003 01:15:00 +0530", "2003-06-30 19:45:00 Mon +0000"},
      {"Mon, 31 Dec 2001 20:00:00 -0500", "2002-01-01 01:00:00 Tue +0000"},
      {"Thu, 1 Jan 1970 00:30:00 +0100", "1969-12-31 23:30:00 Wed +0000"},
      {"Wed, 28 Feb 1996 23:00:00 -0130", "1996-02-29 00:30:00 Thu +0000"},
      {"Thu, 29 Feb 1996 23:00:00 -0130", "1996-03-01 00:30:00 Fri +0000"},
      {"Sun, 31 Mar 2030 00:00:00 +2359", "2030-03-30 00:01:00 Sat +0000"},
      {"Tue, 1 Jul 2003 23:59:60 -0000", "2003-07-01 23:59:60 Tue +0000"},
  };
  for (const auto& c : cases) {
    std::optional<ParsedTime> t = parseMailDate(c.text);
    // ASSERT rather than EXPECT, because the next line dereferences the optional and must not be
    // reached when it is empty.
    ASSERT_TRUE(t) << c.text;
    EXPECT_EQ(showTime(toUtc(*t)), c.want) << c.text;
  }
  // A time written without an offset has no other reading.
  std::optional<ParsedTime> bare = parseIsoTime("2003-07-01T10:52:37");
  ASSERT_TRUE(bare);
  // Compares the whole structure, so the result must still be marked as having no offset.
  EXPECT_EQ(toUtc(*bare), *bare);
}

// Against the C library's own calendar: random moments and offsets, the
// local fields turned into seconds by timegm and back by gmtime_r.
TEST(ArchiveDateTest, ToUtcAgreesWithTheCLibrary) {
  // The fixed seed makes each run draw the same sequence, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int k = 0; k < 20000; ++k) {
    // 4102444800 is the first second of 2100 in UTC, so the remainder stops one second short of
    // it. The value counts seconds as if the local clock were UTC; the offset comes in later.
    const time_t local = static_cast<time_t>(rng() % 4102444800u);  // 1970 to 2100
    struct tm f;
    // gmtime_r and not localtime_r, so the time zone of the machine running the test has no
    // influence.
    gmtime_r(&local, &f);
    // The remainder runs from 0 to 2878, which the subtraction moves to -1439 to 1439, or -23:59
    // to +23:59. The cast comes first so that the subtraction is signed; in unsigned arithmetic
    // small remainders would wrap.
    const int offset = static_cast<int>(rng() % (2 * 1439 + 1)) - 1439;
    // struct tm counts years from 1900 and months from 0, hence the two additions.
    std::optional<ParsedTime> t = makeParsedTime(f.tm_year + 1900, f.tm_mon + 1, f.tm_mday,
                                                 f.tm_hour, f.tm_min, f.tm_sec, true, offset);
    ASSERT_TRUE(t);
    // Fixes the weekday numbering to that of struct tm, where Sunday is 0.
    ASSERT_EQ(t->weekday, f.tm_wday);
    // The offset is in minutes and time_t in seconds. The result can be negative: local 0 with
    // offset 60 gives -3600, which is 23:00 on 31 December 1969.
    const time_t utc = local - offset * 60;
    struct tm g;
    gmtime_r(&utc, &g);
    // Filled in directly and not through makeParsedTime, so the expected weekday comes from the C
    // library and not from the code under test.
    ParsedTime want = {g.tm_year + 1900, g.tm_mon + 1, g.tm_mday, g.tm_hour, g.tm_min,
                       g.tm_sec,         g.tm_wday,    true,      0};
    // ASSERT ends the loop at the first mismatch instead of reporting up to 20000 of them. The
    // streamed time is the input before conversion.
    ASSERT_EQ(showTime(toUtc(*t)), showTime(want)) << showTime(*t);
  }
}

// The first call puts several fields at their upper limit at once: a leap day, second 60 and an
// offset of 1439 minutes. The later calls each have one field out of range, so a failure points to
// a single check.
TEST(ArchiveDateTest, MakeParsedTimeChecksEveryField) {
  EXPECT_TRUE(makeParsedTime(2024, 2, 29, 23, 59, 60, true, 1439));
  EXPECT_FALSE(makeParsedTime(2023, 2, 29, 0, 0, 0, true, 0));
  EXPECT_FALSE(makeParsedTime(2024, 0, 1, 0, 0, 0, true, 0));
  EXPECT_FALSE(makeParsedTime(2024, 13, 1, 0, 0, 0, true, 0));
  EXPECT_FALSE(makeParsedTime(2024, 4, 31, 0, 0, 0, true, 0));
  // The arguments are signed, so the lower bound needs its own check as well as the upper one.
  EXPECT_FALSE(makeParsedTime(2024, 1, 1, -1, 0, 0, true, 0));
  EXPECT_FALSE(makeParsedTime(2024, 1, 1, 0, 0, 61, true, 0));
  // 1440 minutes is a full 24 hours, one more than the largest offset allowed in either direction.
  EXPECT_FALSE(makeParsedTime(2024, 1, 1, 0, 0, 0, true, 1440));
  EXPECT_FALSE(makeParsedTime(2024, 1, 1, 0, 0, 0, true, -1440));
}

}  // namespace
}  // namespace palimber::archive
