#include "db/dump_lines.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "console/print.h"
#include "console/string_channel.h"
#include "core/packed_date.h"
#include "core/text.h"
#include "core/userid.h"

namespace palimber {
namespace {

const std::array<std::string, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// The line as the template makes it in a text file.
std::string templateLine(const MessageRecord& r) {
  StringChannel c(0, "\r\n");
  const int weekday = weekdayOfHourDay(r.hourDay);
  const std::string day = weekday < 7 ? kDays[static_cast<size_t>(weekday)] : "???";
  printUsing(c, "########  &   &   &  &",
             {r.msgNumber, dateText(r.date), twoDigitText(hourOf(r.hourDay)), day,
              useridText(r.userid)});
  return c.text();
}

// Numbers at the edges of the field of eight (the "%" of a number that does
// not fit, negative ones), damaged dates with negative or overlarge fields,
// every hour and weekday byte including weekday 7 and hours past 23, and
// userids at the edges of their prefix and suffix.
TEST(DumpLinesTest, EachLineIsTheTemplatesLine) {
  std::vector<MessageRecord> records;
  const int32_t numbers[] = {0,         1,         9,          10,      9999999, 99999999,
                             100000000, 123456789, -1,         -9,      -9999999, -10000000,
                             -12345678, INT32_MAX, INT32_MIN,  1000000, 42};
  const PackedDate dates[] = {0, 13345, 13477, 1, 31, 32, 511, 512, 32767, -1, -32, -512, -32768,
                              static_cast<PackedDate>(26 * 512 + 15 * 32 + 31)};
  const UseridNumber userids[] = {0,        1,         8191,      8192,      8193,
                                  -1,       -8191,     -8192,     -8193,     12345 * 8192 + 6789,
                                  INT32_MAX, INT32_MIN, 100000 * 8192 + 1};
  size_t i = 0;
  for (const int32_t n : numbers)
    for (const PackedDate d : dates)
      records.push_back({n, d, static_cast<HourDay>((i++ * 37) % 256), userids[i % 13]});
  for (int hd = 0; hd < 256; ++hd)
    records.push_back({hd, 13345, static_cast<HourDay>(hd), userids[static_cast<size_t>(hd) % 13]});

  DumpLines lines(kDays);
  std::string buf(lines.maxLine(), '\0');
  for (const MessageRecord& r : records) {
    const char* end = lines.put(r, buf.data());
    EXPECT_EQ(std::string(buf.data(), static_cast<size_t>(end - buf.data())), templateLine(r))
        << r.msgNumber << " " << r.date << " " << int{r.hourDay} << " " << r.userid;
  }
}

}  // namespace
}  // namespace palimber
