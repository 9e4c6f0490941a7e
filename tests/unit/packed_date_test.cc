/*
 * Checks the 16-bit packed date, (year - 1970) * 512 + month * 32 + day, in its conversions from a
 * captured timestamp, from a typed number, to text and to a running day number. Small tables cover
 * odd and damaged values, while one test walks through all the days from 1970 to 2033 and makes
 * the conversions agree on each.
 */
#include "core/packed_date.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace palimber {
namespace {

// years counts from 1970, so 26 means 1996. The first two bytes are the same in all stamps; the
// tests vary the other four.
CapturedTimestamp stamp(int hour, int day, int month, int years) {
  return {{0xAA, 0x55, static_cast<uint8_t>(hour), static_cast<uint8_t>(day),
           static_cast<uint8_t>(month), static_cast<uint8_t>(years)}};
}

// First row: 26 * 512 + 3 * 32 + 15 = 13423, and hour 14 on a Friday is 14 * 8 + 5 = 117, with
// weekdays counted from Sunday as 0.
TEST(PackedDateTest, DecodeTimestamp) {
  const struct {
    int hour, day, month, years;
    PackedDate date;
    int hourDay;
  } cases[] = {
      {14, 15, 3, 26, 13423, 117},  // 1996-03-15, Friday
      {23, 29, 2, 30, 15453, 186},  // 2000-02-29, Tuesday
      {0, 1, 1, 0, 33, 4},          // 1970-01-01, Thursday
      {23, 31, 12, 63, 32671, 190},  // 2033-12-31, Saturday
      {0, 1, 3, 30, 15457, 3},      // 2000-03-01, Wednesday
      {12, 1, 1, 30, 15393, 102},   // 2000-01-01, Saturday
  };
  for (const auto& c : cases) {
    DecodedTimestamp d = decodeTimestamp(stamp(c.hour, c.day, c.month, c.years));
    EXPECT_EQ(d.date, c.date) << c.years << "/" << c.month << "/" << c.day;
    EXPECT_EQ(d.hourDay, c.hourDay) << c.years << "/" << c.month << "/" << c.day;
  }
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Walks the calendar one day at a time from Thursday 1970-01-01: weekday,
// day count, date text and typed date must agree with the conversions.
TEST(PackedDateTest, EveryDayFrom1970To2033) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int weekday = 4;
  DayNumber expectedDay = 2440587;
  int checked = 0;
  for (int y = 1970; y <= 2033; ++y) {
    for (int m = 1; m <= 12; ++m) {
      const int days = kDays[m - 1] + (m == 2 && leap(y) ? 1 : 0);
      for (int d = 1; d <= days; ++d) {
        // Steps of 7 hours run through all 24 hours before repeating, so over the weeks each hour
        // meets each weekday.
        const int hour = (checked * 7) % 24;
        DecodedTimestamp t = decodeTimestamp(stamp(hour, d, m, y - 1970));
        const PackedDate want = static_cast<PackedDate>((y - 1970) * 512 + m * 32 + d);
        char text[32];
        std::snprintf(text, sizeof text, "%04d/%02d/%02d", y, m, d);
        ASSERT_EQ(t.date, want) << text;
        ASSERT_EQ(t.hourDay, hour * 8 + weekday) << text;
        ASSERT_EQ(dayNumber(want), expectedDay) << text;
        ASSERT_EQ(dateText(want), text);
        ASSERT_EQ(dateFromNumber(y * 10000 + m * 100 + d), want) << text;
        // The two-digit forms: 70 to 99 for 1970 to 1999, 00 to 33 for 2000 on.
        const int32_t yymmdd = (y % 100) * 10000 + m * 100 + d;
        ASSERT_EQ(dateFromNumber(yymmdd), want) << yymmdd;
        weekday = (weekday + 1) % 7;
        ++expectedDay;
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 23376);  // 64 years, 16 of them leap years
}

// For -6403, year and month are cut toward zero: -12 * 512 leaves -259, and -8 * 32 leaves -3. The
// day is the low five bits, 29, so the text is 1958/0-8/29.
TEST(PackedDateTest, DateText) {
  const struct {
    PackedDate date;
    const char* text;
  } cases[] = {
      {13423, "1996/03/15"},
      {0, "1970/00/00"},
      {545, "1971/01/01"},
      {13773, "1996/14/13"},
      {32767, "2033/15/31"},
      // A damaged date: negative month fields still get their "0".
      {-6403, "1958/0-8/29"},
      {-6115, "1959/0-15/29"},
  };
  for (const auto& c : cases) EXPECT_EQ(dateText(c.date), c.text) << c.date;
}

// 961345 gives 13312 + 13 * 32 + 45 = 13773, which reads back as month 14, day 13. For 2034 the
// sum 32801 exceeds 16 bits signed and wraps to -32735. 0 stays 0 and is not taken as a date in
// 2000.
TEST(PackedDateTest, DateFromNumber) {
  const struct {
    int32_t n;
    PackedDate date;
  } cases[] = {
      {960315, 13423},
      {19960315, 13423},
      {700101, 33},
      {19700101, 33},
      {20000229, 15453},
      {0, 0},
      {961345, 13773},      // no range check: the day carries into the month
      {30315, 17007},       // 030315: two-digit years below 70 are 2000 on
      {101, 15393},         // 000101
      {331231, 32671},      // 2033-12-31, the last date that fits
      {20331231, 32671},
      {340101, -32735},     // 2034 wraps to a negative date
      {20340101, -32735},
      {691231, -14433},     // 2069
      {991231, 15263},
  };
  for (const auto& c : cases) EXPECT_EQ(dateFromNumber(c.n), c.date) << c.n;
  EXPECT_EQ(dateText(dateFromNumber(961345)), "1996/14/13");
}

TEST(PackedDateTest, DayNumbersAndPeriods) {
  EXPECT_EQ(dayNumber(dateFromNumber(19700101)), 2440587);
  EXPECT_EQ(dayNumber(dateFromNumber(19960229)), 2450142);
  EXPECT_EQ(dayNumber(dateFromNumber(19960301)), 2450143);
  EXPECT_EQ(dayNumber(dateFromNumber(20000101)), 2451544);
  // Both end days count: January 15 to February 15 is 31 days apart, a period of 32.
  auto period = [](int32_t first, int32_t last) {
    return dayNumber(dateFromNumber(last)) - dayNumber(dateFromNumber(first)) + 1;
  };
  EXPECT_EQ(period(19960115, 19960215), 32);
  EXPECT_EQ(period(19991231, 20000301), 62);
  EXPECT_EQ(period(19960105, 19960301), 57);
}

}  // namespace
}  // namespace palimber
