// Database and userid list files as byte strings, for fixtures.
#pragma once

#include <string>
#include <vector>

#include "db/record_format.h"

namespace palimber::testing {

inline std::string encodeRecords(const std::vector<MessageRecord>& rs) {
  std::string out;
  for (const MessageRecord& r : rs) {
    uint8_t b[kRecordSize];
    encodeRecord(r, b);
    out.append(reinterpret_cast<char*>(b), kRecordSize);
  }
  return out;
}

// Whole records only; a partial one at the end is left out.
inline std::vector<MessageRecord> decodeRecords(const std::string& bytes) {
  std::vector<MessageRecord> out;
  for (size_t off = 0; off + kRecordSize <= bytes.size(); off += kRecordSize)
    out.push_back(decodeRecord(reinterpret_cast<const uint8_t*>(bytes.data() + off)));
  return out;
}

inline std::string encodeUserids(const std::vector<UseridNumber>& us) {
  std::string out;
  for (UseridNumber u : us) {
    uint8_t b[kUseridSize];
    putInt32(b, u);
    out.append(reinterpret_cast<char*>(b), kUseridSize);
  }
  return out;
}

inline std::vector<UseridNumber> decodeUserids(const std::string& bytes) {
  std::vector<UseridNumber> out;
  for (size_t off = 0; off + kUseridSize <= bytes.size(); off += kUseridSize)
    out.push_back(getInt32(reinterpret_cast<const uint8_t*>(bytes.data() + off)));
  return out;
}

}  // namespace palimber::testing
