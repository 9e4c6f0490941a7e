#include "db/dump_lines.h"

#include <algorithm>
#include <cstring>

#include "core/packed_date.h"
#include "core/text.h"

namespace palimber {
namespace {

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The decimal digits of v, ending just before `end`; returns their start.
char* digitsBefore(uint32_t v, char* end) {
  while (v >= 100) {
    end -= 2;
    std::memcpy(end, kPairs + (v % 100) * 2, 2);
    v /= 100;
  }
  if (v >= 10) {
    end -= 2;
    std::memcpy(end, kPairs + v * 2, 2);
  } else {
    *--end = static_cast<char>('0' + v);
  }
  return end;
}

uint32_t magnitude(int32_t v) {
  return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}

int decimalDigits(uint32_t v) {
  int n = 1;
  for (uint32_t limit = 10; n < 10 && v >= limit; limit *= 10) ++n;
  return n;
}

// v as plainNumberText writes it, at out; returns the end.
char* putNumber(int32_t v, char* out) {
  if (v < 0) *out++ = '-';
  const uint32_t m = magnitude(v);
  out += decimalDigits(m);
  digitsBefore(m, out);
  return out;
}

// The message number in its field of eight: right-aligned, or "%" and the
// whole number when it is wider.
char* putNumberField(int32_t v, char* out) {
  constexpr int kWidth = 8;
  if (v >= 0 && v <= 99999999) {
    std::memcpy(out, "        ", kWidth);
    digitsBefore(static_cast<uint32_t>(v), out + kWidth);
    return out + kWidth;
  }
  char digits[12];
  char* start = digitsBefore(magnitude(v), digits + sizeof digits);
  if (v < 0) *--start = '-';
  const int n = static_cast<int>(digits + sizeof digits - start);
  if (n > kWidth) {
    *out++ = '%';
  } else {
    std::memset(out, ' ', static_cast<size_t>(kWidth - n));
    out += kWidth - n;
  }
  std::memcpy(out, start, static_cast<size_t>(n));
  return out + n;
}

// A text of up to 31 bytes, copied whole.
void setText(uint8_t* size, char (&text)[31], const std::string& s) {
  *size = static_cast<uint8_t>(std::min(s.size(), sizeof text));
  std::memcpy(text, s.data(), *size);
}

}  // namespace

DumpLines::DumpLines(const std::array<std::string, 7>& dayNames)
    : hourDays_(), dates_(new Text[65536]()) {
  size_t longest = 0;
  for (int hd = 0; hd < 256; ++hd) {
    const int weekday = weekdayOfHourDay(static_cast<HourDay>(hd));
    const std::string& name = weekday < 7 ? dayNames[static_cast<size_t>(weekday)] : "???";
    Text& t = hourDays_[static_cast<size_t>(hd)];
    setText(&t.size, t.text, "   " + twoDigitText(hourOf(static_cast<HourDay>(hd))) + "   " + name + "  ");
    longest = std::max<size_t>(longest, t.size);
  }
  // "%-2147483648", "  ", a date copied whole, the hour and day part copied
  // whole, "-262144,-8191" and CR LF.
  maxLine_ = 12 + 2 + sizeof(Text::text) + sizeof(Text::text) + 13 + 2;
}

void DumpLines::learnDates(const uint8_t* records, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const PackedDate d = getInt16(records + i * kRecordSize + 4);
    Text& t = dates_[static_cast<uint16_t>(d)];
    if (t.size == 0) setText(&t.size, t.text, dateText(d));
  }
}

char* DumpLines::put(const MessageRecord& r, char* out) const {
  out = putNumberField(r.msgNumber, out);
  out[0] = ' ';
  out[1] = ' ';
  out += 2;
  const Text& date = dates_[static_cast<uint16_t>(r.date)];
  if (date.size != 0) {
    std::memcpy(out, date.text, sizeof date.text);
    out += date.size;
  } else {
    // A date nobody made known: made here, as it is not kept.
    const std::string s = dateText(r.date);
    std::memcpy(out, s.data(), s.size());
    out += s.size();
  }
  const Text& hourDay = hourDays_[r.hourDay];
  std::memcpy(out, hourDay.text, sizeof hourDay.text);
  out += hourDay.size;
  out = putNumber(r.userid / 8192, out);
  *out++ = ',';
  out = putNumber(r.userid % 8192, out);
  out[0] = '\r';
  out[1] = '\n';
  return out + 2;
}

}  // namespace palimber
