// Byte layout of captured message files, for writing them: used by the
// make_capture tool and by the reader's tests. The program itself never
// writes these files.
//
// Header:  0 "VIS", 3 four bytes not read, 7 headerSkip (S = 9 + skip),
//          9 file type, 10 header timestamp.
// At S:    partSkip; P = S + 2.
// Type 2:  P timestamp, P+6 six bytes, three counted texts (the third is
//          the author), then the message block at Q = P + partSkip:
//          Q+2 number, Q+19 section byte.
// Type 3:  P section byte; entries from R = P + partSkip. Entry at R:
//          recordSkip (trailer at T = R + skip), R+2 number, R+19
//          timestamp, R+31 counted text, counted author text; at T
//          trailerSkip, next entry at T + 2 + skip.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/packed_date.h"

namespace palimber::capture {

// Bytes 0 and 1 (not read by the program) hold the second and the minute.
CapturedTimestamp stamp(int year, int month, int day, int hour, int minute = 0,
                        int second = 0);

struct Header {
  std::string signature = "VIS";        // written over offsets 0 to 2
  std::string notRead = std::string("\x01\0\0\0", 4);  // offsets 3 to 6
  std::optional<int> fileType;           // default: 2 or 3 by builder
  CapturedTimestamp stamp{};
  std::string afterStamp;                // bytes between the timestamp and S
  std::optional<int32_t> headerSkip;     // default: lands on S; written as 16 bits
};

struct Entry {
  int32_t number = 0;
  CapturedTimestamp stamp{};
  std::string subject;                   // the counted text before the author
  std::string userid;
  std::string beforeTrailer;             // bytes between the author text and T
  std::string afterTrailer;              // bytes between the trailer and the next entry
  std::optional<int32_t> recordSkip;     // default: lands on T
  std::optional<int32_t> trailerSkip;    // default: skips afterTrailer
};

struct SeriesFile {
  Header header;
  int section = 0;
  std::string afterSection;              // bytes between the section byte and R
  std::optional<int32_t> partSkip;       // default: lands on the first entry
  std::vector<Entry> entries;
};

struct SingleFile {
  Header header;
  CapturedTimestamp stamp{};
  std::string firstText, secondText;     // the two counted texts before the author
  std::string userid;
  std::string afterTexts;                // bytes between the author text and Q
  std::optional<int32_t> partSkip;       // default: lands on Q
  int32_t number = 0;
  int section = 0;
  std::string body;                      // bytes after the section byte
};

std::string buildSeries(const SeriesFile& f);
std::string buildSingle(const SingleFile& f);

// Appends a counted text (at most 255 bytes are kept).
void putCountedText(std::string& out, const std::string& text);

}  // namespace palimber::capture
