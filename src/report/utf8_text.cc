/*
 * Decodes UTF-8 by hand to clean and measure text. The functions here that walk a text step
 * through it with sequenceAt, which gives a sequence's length or 0; on 0 they must move on one
 * byte themselves. An invalid byte, a control character and U+FFFD all measure one column, so
 * cleaning a text does not change its width.
 */
#include "report/utf8_text.h"

#include <algorithm>
#include <cstdint>

namespace palimber::report {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed sequence at s[i] and its code point; 0 when the
// byte there does not start one.
size_t sequenceAt(std::string_view s, size_t i, char32_t& cp) {
  // Through unsigned char, as a plain char may be signed and bytes from 0x80 up would compare as
  // negative.
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = b(0);
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  size_t len = 0;
  char32_t min = 0;
  // C0 and C1 could only start overlong forms, and F5 and up only code points past U+10FFFF, so
  // neither is a lead byte.
  if (c >= 0xC2 && c <= 0xDF)
    len = 2, cp = c & 0x1F, min = 0x80;
  else if (c >= 0xE0 && c <= 0xEF)
    len = 3, cp = c & 0x0F, min = 0x800;
  else if (c >= 0xF0 && c <= 0xF4)
    len = 4, cp = c & 0x07, min = 0x10000;
  else
    return 0;
  // Must come before the loop, which reads the following bytes unchecked.
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  // `min` catches overlong forms the lead byte lets through: E0 80 80 decodes to 0, below 0x800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

int codePointWidth(char32_t cp) {
  if ((cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x200B && cp <= 0x200F) ||
      (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0x20D0 && cp <= 0x20FF))
    return 0;
  if ((cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0x303E) ||
      (cp >= 0x3041 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
      (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) ||
      (cp >= 0xFF00 && cp <= 0xFF60) || (cp >= 0xFFE0 && cp <= 0xFFE6) ||
      (cp >= 0x1F300 && cp <= 0x1F64F) || (cp >= 0x1F900 && cp <= 0x1F9FF) ||
      (cp >= 0x20000 && cp <= 0x3FFFD))
    return 2;
  return 1;
}

// C0, DEL and C1 controls, and the two code points XML forbids outright.
bool isControl(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0xFFFE || cp == 0xFFFF;
}

}  // namespace

std::string validUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const size_t len = sequenceAt(text, i, cp);
    if (len == 0) {
      out += kReplacement;
      // Only one byte is skipped, so a good sequence right after a bad byte survives: E2 followed
      // by "A" gives U+FFFD and "A".
      ++i;
    } else {
      out.append(text.substr(i, len));
      i += len;
    }
  }
  return out;
}

namespace {

bool isPlain(std::string_view text, bool keepTab) {
  // Bytes of 0x80 and up fail whether char is signed (below 0x20) or not (above 0x7E). An empty
  // text is plain.
  return std::all_of(text.begin(), text.end(),
                     [&](char c) { return (c >= 0x20 && c < 0x7F) || (keepTab && c == '\t'); });
}

std::string withoutControls(std::string_view text, bool keepTab) {
  // Most texts are printable ASCII: taken whole.
  if (isPlain(text, keepTab)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const size_t len = sequenceAt(text, i, cp);
    if (len == 0 || (isControl(cp) && !(keepTab && cp == '\t'))) {
      out += kReplacement;
      // A control character is replaced as a whole: the two bytes C2 85 give one U+FFFD.
      i += len == 0 ? 1 : len;
    } else {
      out.append(text.substr(i, len));
      i += len;
    }
  }
  return out;
}

}  // namespace

std::string printableText(std::string_view text) { return withoutControls(text, false); }

std::string fieldText(std::string_view text) { return withoutControls(text, true); }

// True means fieldText changes nothing; false does not mean it would, as a valid "é" is not plain
// but is kept.
bool isFieldText(std::string_view text) { return isPlain(text, true); }

int displayWidth(std::string_view utf8) {
  int width = 0;
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    const size_t len = sequenceAt(utf8, i, cp);
    width += len == 0 ? 1 : codePointWidth(cp);
    i += len == 0 ? 1 : len;
  }
  return width;
}

std::string fitToWidth(std::string_view utf8, int columns) {
  const std::string text = printableText(utf8);
  if (displayWidth(text) <= columns) return text;
  if (columns <= 0) return std::string();
  // Room for the ellipsis, one column.
  std::string out;
  int width = 0;
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    // Never 0 here, since printableText has left only valid sequences.
    const size_t len = sequenceAt(text, i, cp);
    const int w = codePointWidth(cp);
    // One column stays free for the ellipsis, and a wide character is not split: with 4 columns,
    // "ab" and a wide character make 4, over the limit of 3, so the result is "ab…", one column
    // short.
    if (width + w > columns - 1) break;
    out.append(text.substr(i, len));
    width += w;
    i += len;
  }
  return out + "\xE2\x80\xA6";
}

}  // namespace palimber::report
