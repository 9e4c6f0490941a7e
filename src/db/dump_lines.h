// The text lines of a dump, made directly: byte for byte what printing each
// record through the template "########  &   &   &  &" into a text file
// gives, with the texts that repeat from record to record (dates, hours and
// weekdays) made once.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>

#include "db/record_format.h"

namespace palimber {

class DumpLines {
 public:
  // Weekdays 0 to 6 by name; 7, which only a damaged record has, is "???".
  explicit DumpLines(const std::array<std::string, 7>& dayNames);

  // Room one line may take, its CR LF and some bytes more that a line may
  // overwrite past its end included.
  size_t maxLine() const { return maxLine_; }

  // Makes the date texts of `count` records at `records` (database
  // bytes), so that put() finds them made. Not to be called while put()
  // runs in another thread.
  void learnDates(const uint8_t* records, size_t count);

  // Writes the line of r with its CR LF at out, which has maxLine() bytes of
  // room; returns the end of the line. Changes nothing: threads may put
  // lines side by side.
  char* put(const MessageRecord& r, char* out) const;

 private:
  struct Text {
    uint8_t size;  // 0: not made yet
    char text[31];
  };

  // Per hour/weekday byte: the blanks before the hour, the hour, the day
  // name and the blanks before the userid.
  std::array<Text, 256> hourDays_;
  std::unique_ptr<Text[]> dates_;  // by the date's 16 bits
  size_t maxLine_;
};

}  // namespace palimber
