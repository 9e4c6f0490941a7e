#include "import/capture_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/userid.h"

namespace palimber {
namespace {

constexpr int64_t kMinimumLength = 31;
constexpr int kFileTypeSingle = 2;
constexpr int kFileTypeSeries = 3;

// The bytes of a captured file held in memory whole.
class ByteSpan {
 public:
  ByteSpan(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t read(uint64_t offset, void* out, size_t n) const {
    if (offset >= size_) return 0;
    n = static_cast<size_t>(std::min<uint64_t>(n, size_ - offset));
    std::memcpy(out, data_ + offset, n);
    return n;
  }
  uint64_t length() const { return size_; }

 private:
  const uint8_t* data_;
  size_t size_;
};

// The reading below works the same on a file read through its window
// (BufferedFile) and on bytes in memory (ByteSpan).

// Reads n bytes at pos; whatever lies past the end of the file reads as
// zeros. Returns how many bytes were really there.
template <typename Source>
size_t readZeroFilled(Source& file, int64_t pos, void* out, size_t n) {
  const size_t got = file.read(static_cast<uint64_t>(pos), out, n);
  if (got < n) std::memset(static_cast<uint8_t*>(out) + got, 0, n - got);
  return got;
}

template <typename Source>
int16_t readInt16(Source& file, int64_t pos) {
  uint8_t b[2];
  readZeroFilled(file, pos, b, 2);
  return getInt16(b);
}

template <typename Source>
int32_t readInt32(Source& file, int64_t pos) {
  uint8_t b[4];
  readZeroFilled(file, pos, b, 4);
  return getInt32(b);
}

template <typename Source>
uint8_t readByte(Source& file, int64_t pos) {
  uint8_t b;
  readZeroFilled(file, pos, &b, 1);
  return b;
}

// A counted text at pos: a length byte and that many bytes, of which only
// those inside the file are kept. Returns the position after it.
template <typename Source>
int64_t readCountedText(Source& file, int64_t pos, char (&text)[256], size_t* size) {
  const uint8_t n = readByte(file, pos);
  *size = file.read(static_cast<uint64_t>(pos + 1), text, n);
  return pos + 1 + n;
}

template <typename Source>
int64_t skipCountedText(Source& file, int64_t pos) {
  return pos + 1 + readByte(file, pos);
}

struct Stamp {
  bool valid;
  PackedDate date;
  HourDay hourDay;
};

// A damaged timestamp can name a date the 16-bit date cannot hold, or an
// hour that overflows the hour/weekday byte; such a stamp is not valid.
template <typename Source>
Stamp readStamp(Source& file, int64_t pos) {
  CapturedTimestamp ts;
  readZeroFilled(file, pos, ts.bytes, sizeof ts.bytes);
  const int32_t rawDate = ts.bytes[5] * 512 + ts.bytes[4] * 32 + ts.bytes[3];
  const DecodedTimestamp d = decodeTimestamp(ts);
  Stamp s;
  s.valid = rawDate <= 32767 && d.hourDay >= 0 && d.hourDay <= 255;
  s.date = d.date;
  s.hourDay = static_cast<HourDay>(d.hourDay);
  return s;
}

// Digits, a comma, digits: the form of nearly every author text, read
// without the general number parser and with the same result.
bool plainUserid(std::string_view text, UseridNumber* out) {
  int64_t part[2] = {0, 0};
  size_t digits[2] = {0, 0};
  int field = 0;
  for (const char c : text) {
    if (c == ',' && field == 0) {
      field = 1;
    } else if (c >= '0' && c <= '9' && digits[field] < 9) {
      part[field] = part[field] * 10 + (c - '0');
      ++digits[field];
    } else {
      return false;
    }
  }
  if (field == 0 || digits[0] == 0 || digits[1] == 0) return false;
  const int64_t v = part[0] * 8192 + part[1];
  *out = v <= INT32_MAX ? static_cast<UseridNumber>(v) : 0;  // out of range gives 0
  return true;
}

template <typename Source>
UseridNumber useridAt(Source& file, int64_t pos) {
  char text[256];
  size_t size = 0;
  readCountedText(file, pos, text, &size);
  const std::string_view view(text, size);
  UseridNumber value;
  return plainUserid(view, &value) ? value : useridFromText(view);
}

// The message numbers already taken from one file. Open addressing over
// 64-bit slots, so that no 32-bit number needs to serve as the empty mark.
class NumberSet {
 public:
  NumberSet() : slots_(size_t{1} << kInitialBits, kEmpty) {}

  // Adds n; false when it was there already.
  bool insert(int32_t n) {
    if (2 * (count_ + 1) > slots_.size()) grow();
    if (!place(slots_, bits_, n)) return false;
    ++count_;
    return true;
  }

 private:
  static constexpr int kInitialBits = 11;
  static constexpr int64_t kEmpty = INT64_MIN;

  // The top bits of the product pick the slot: the low ones would put all
  // numbers that share their low bits (multiples of 65,536, say) into one
  // chain and make reading a file quadratic.
  static size_t slotOf(int32_t n, int bits) {
    return static_cast<size_t>((uint64_t{static_cast<uint32_t>(n)} * 0x9E3779B97F4A7C15ull) >>
                               (64 - bits));
  }

  static bool place(std::vector<int64_t>& slots, int bits, int32_t n) {
    const size_t mask = slots.size() - 1;
    size_t i = slotOf(n, bits);
    while (slots[i] != kEmpty) {
      if (slots[i] == n) return false;
      i = (i + 1) & mask;
    }
    slots[i] = n;
    return true;
  }

  void grow() {
    std::vector<int64_t> bigger(slots_.size() * 2, kEmpty);
    for (int64_t v : slots_)
      if (v != kEmpty) place(bigger, bits_ + 1, static_cast<int32_t>(v));
    slots_.swap(bigger);
    ++bits_;
  }

  std::vector<int64_t> slots_;
  int bits_ = kInitialBits;
  size_t count_ = 0;
};

bool sectionMatches(uint8_t sectionByte, int16_t sectionNumber) {
  return sectionByte == sectionNumber;
}

template <typename Source>
void readSingleMessage(Source& file, int64_t p, int16_t partSkip, int16_t sectionNumber,
                       const std::function<void(const MessageRecord&)>& takeRecord) {
  const Stamp stamp = readStamp(file, p);
  int64_t pos = p + 12;
  pos = skipCountedText(file, pos);
  pos = skipCountedText(file, pos);
  const UseridNumber userid = useridAt(file, pos);

  const int64_t q = p + partSkip;
  if (q < 0) return;  // no message block before the start of the file
  const int32_t number = readInt32(file, q + 2);
  if (!sectionMatches(readByte(file, q + 19), sectionNumber) || !stamp.valid) return;
  takeRecord(MessageRecord{number, stamp.date, stamp.hourDay, userid});
}

template <typename Source>
void readSeries(Source& file, int64_t p, int16_t partSkip, int16_t sectionNumber,
                const std::function<void(const MessageRecord&)>& takeRecord) {
  if (!sectionMatches(readByte(file, p), sectionNumber)) return;
  const int64_t length = static_cast<int64_t>(file.length());
  NumberSet takenNumbers;
  int64_t r = p + partSkip;
  while (r >= 0 && r + 2 <= length) {
    const int16_t recordSkip = readInt16(file, r);
    const int32_t number = readInt32(file, r + 2);
    // The first entry with a number wins; a repeat is not read further.
    if (takenNumbers.insert(number)) {
      const Stamp stamp = readStamp(file, r + 19);
      const UseridNumber userid = useridAt(file, skipCountedText(file, r + 31));
      if (stamp.valid) takeRecord(MessageRecord{number, stamp.date, stamp.hourDay, userid});
    }
    const int64_t t = r + recordSkip;
    if (t < 0) break;
    const int64_t next = t + 2 + readInt16(file, t);
    // A chain that does not move forward would never end.
    if (next <= r) break;
    r = next;
  }
}

template <typename Source>
void readCaptured(Source& file, int16_t sectionNumber, bool cutoffApplies, PackedDate cutoffDate,
                  const std::function<void(const MessageRecord&)>& takeRecord) {
  if (static_cast<int64_t>(file.length()) < kMinimumLength) return;
  uint8_t header[10];
  readZeroFilled(file, 0, header, sizeof header);
  if (std::memcmp(header, "VIS", 3) != 0) return;
  const int16_t headerSkip = getInt16(header + 7);
  const int fileType = header[9];
  if (fileType != kFileTypeSingle && fileType != kFileTypeSeries) return;

  // A damaged header date says nothing about the file's age.
  const Stamp headerStamp = readStamp(file, 10);
  if (cutoffApplies && headerStamp.valid && headerStamp.date < cutoffDate) return;

  const int64_t s = 9 + static_cast<int64_t>(headerSkip);
  if (s < 0) return;
  const int16_t partSkip = readInt16(file, s);
  const int64_t p = s + 2;
  if (fileType == kFileTypeSingle) {
    readSingleMessage(file, p, partSkip, sectionNumber, takeRecord);
  } else {
    readSeries(file, p, partSkip, sectionNumber, takeRecord);
  }
}

}  // namespace

void readCapturedFile(BufferedFile& file, int16_t sectionNumber, bool cutoffApplies,
                      PackedDate cutoffDate,
                      const std::function<void(const MessageRecord&)>& takeRecord) {
  readCaptured(file, sectionNumber, cutoffApplies, cutoffDate, takeRecord);
}

void readCapturedBytes(const uint8_t* data, size_t size, int16_t sectionNumber, bool cutoffApplies,
                       PackedDate cutoffDate,
                       const std::function<void(const MessageRecord&)>& takeRecord) {
  ByteSpan bytes(data, size);
  readCaptured(bytes, sectionNumber, cutoffApplies, cutoffDate, takeRecord);
}

}  // namespace palimber
