// On-disk format of message databases and work files. Do not change it:
// every database written by the program, by any version, has this layout.
//
//   offset 0  4 bytes  msgNumber  signed, little-endian
//   offset 4  2 bytes  date       PackedDate, signed, little-endian
//   offset 6  1 byte   hourDay    hour * 8 + weekday
//   offset 7  4 bytes  userid     UseridNumber, signed; 0 marks a removed record
#pragma once

#include <cstdint>

#include "core/packed_date.h"
#include "core/userid.h"

namespace palimber {

inline constexpr int kRecordSize = 11;
inline constexpr int kUseridSize = 4;

struct MessageRecord {
  int32_t msgNumber = 0;
  PackedDate date = 0;
  HourDay hourDay = 0;
  UseridNumber userid = 0;

  bool operator==(const MessageRecord&) const = default;
};

inline void putInt32(uint8_t* p, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
  p[2] = static_cast<uint8_t>(u >> 16);
  p[3] = static_cast<uint8_t>(u >> 24);
}

inline int32_t getInt32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) |
                              static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 |
                              static_cast<uint32_t>(p[3]) << 24);
}

inline int16_t getInt16(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

inline void encodeRecord(const MessageRecord& r, uint8_t* out) {
  putInt32(out, r.msgNumber);
  const uint16_t d = static_cast<uint16_t>(r.date);
  out[4] = static_cast<uint8_t>(d);
  out[5] = static_cast<uint8_t>(d >> 8);
  out[6] = r.hourDay;
  putInt32(out + 7, r.userid);
}

inline MessageRecord decodeRecord(const uint8_t* in) {
  MessageRecord r;
  r.msgNumber = getInt32(in);
  r.date = getInt16(in + 4);
  r.hourDay = in[6];
  r.userid = getInt32(in + 7);
  return r;
}

}  // namespace palimber
