/*
 * Builds captured message files as byte strings, either a series of entries or a single message.
 * Skip fields come before the bytes they span, so each is first written as a placeholder and
 * filled in once the length is known. A skip given by the caller is written instead of the
 * computed one, which lets a file point somewhere other than its real parts.
 */
#include "tools/capture_format.h"

namespace palimber::capture {
namespace {

// Low byte first, keeping only the low 16 bits: -1 becomes FF FF and 70000 is stored as 4464.
void putInt16(std::string& out, int32_t v) {
  const uint16_t u = static_cast<uint16_t>(v);
  out += static_cast<char>(u & 0xFF);
  out += static_cast<char>(u >> 8);
}

void putInt32(std::string& out, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((u >> (8 * i)) & 0xFF);
}

// Overwrites two bytes that must already be in the string; it never lengthens it.
void setInt16(std::string& out, size_t at, int32_t v) {
  const uint16_t u = static_cast<uint16_t>(v);
  out[at] = static_cast<char>(u & 0xFF);
  out[at + 1] = static_cast<char>(u >> 8);
}

void putStamp(std::string& out, const CapturedTimestamp& ts) {
  out.append(reinterpret_cast<const char*>(ts.bytes), sizeof ts.bytes);
}

// Header up to and including S's partSkip placeholder; returns S.
size_t putHeader(std::string& out, const Header& h, int defaultType) {
  // Padding or cutting to a fixed length keeps headerSkip at offset 7 whatever the caller
  // supplies.
  std::string sig = h.signature;
  sig.resize(3, '\0');
  out += sig;
  std::string notRead = h.notRead;
  notRead.resize(4, '\0');
  out += notRead;
  putInt16(out, 0);                   // headerSkip, set below
  out += static_cast<char>(h.fileType.value_or(defaultType));
  putStamp(out, h.stamp);
  out += h.afterStamp;
  const size_t s = out.size();
  // The skip counts from offset 9, just after its own field. With an empty afterStamp S is 16, so
  // 7 is written.
  setInt16(out, 7, h.headerSkip.value_or(static_cast<int32_t>(s) - 9));
  putInt16(out, 0);  // partSkip, set by the caller
  return s;
}

}  // namespace

CapturedTimestamp stamp(int year, int month, int day, int hour, int minute, int second) {
  CapturedTimestamp ts;
  ts.bytes[0] = static_cast<uint8_t>(second);
  ts.bytes[1] = static_cast<uint8_t>(minute);
  ts.bytes[2] = static_cast<uint8_t>(hour);
  ts.bytes[3] = static_cast<uint8_t>(day);
  ts.bytes[4] = static_cast<uint8_t>(month);
  // One byte holds the years since 1970, so 1996 is stored as 26 and only 1970 to 2225 fit.
  ts.bytes[5] = static_cast<uint8_t>(year - 1970);
  return ts;
}

void putCountedText(std::string& out, const std::string& text) {
  const size_t n = text.size() < 255 ? text.size() : 255;
  out += static_cast<char>(n);
  out.append(text, 0, n);
}

std::string buildSeries(const SeriesFile& f) {
  std::string out;
  out.reserve(64 + f.entries.size() * 64);
  const size_t s = putHeader(out, f.header, 3);
  const size_t p = s + 2;
  out += static_cast<char>(f.section);
  out += f.afterSection;
  // This must come before the entries are added, while the end of the string is still where the
  // first entry starts.
  setInt16(out, s, f.partSkip.value_or(static_cast<int32_t>(out.size() - p)));
  for (const Entry& e : f.entries) {
    const size_t r = out.size();
    putInt16(out, 0);  // recordSkip, set below
    putInt32(out, e.number);
    putInt32(out, e.number > 1 ? e.number - 1 : 0);  // not used: a reply-to number
    out.append(8, '\0');
    out += '\0';
    putStamp(out, e.stamp);
    out.append(6, '\0');
    putCountedText(out, e.subject);
    putCountedText(out, e.userid);
    out += e.beforeTrailer;
    // recordSkip counts from its own first byte, whereas trailerSkip counts from just after
    // itself. A 2-byte subject and a 3-byte userid with no extra bytes give 31 + 3 + 4 = 38.
    setInt16(out, r, e.recordSkip.value_or(static_cast<int32_t>(out.size() - r)));
    putInt16(out, e.trailerSkip.value_or(static_cast<int32_t>(e.afterTrailer.size())));
    out += e.afterTrailer;
  }
  return out;
}

std::string buildSingle(const SingleFile& f) {
  std::string out;
  const size_t s = putHeader(out, f.header, 2);
  const size_t p = s + 2;
  putStamp(out, f.stamp);
  out.append(6, '\0');
  putCountedText(out, f.firstText);
  putCountedText(out, f.secondText);
  putCountedText(out, f.userid);
  out += f.afterTexts;
  setInt16(out, s, f.partSkip.value_or(static_cast<int32_t>(out.size() - p)));
  out.append(2, '\0');
  putInt32(out, f.number);
  // These 13 zero bytes follow 2 bytes and a 4-byte number, which puts the section byte at Q + 19.
  out.append(4 + 8 + 1, '\0');
  out += static_cast<char>(f.section);
  out += f.body;
  return out;
}

}  // namespace palimber::capture
