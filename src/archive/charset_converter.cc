/*
 * Converts text in a named character set to UTF-8. The name is first normalised; UTF-8, ASCII and
 * Latin-1 are then handled by the code here, and any other set goes through an iconv descriptor
 * looked up in a cache. What iconv produces is checked again before it is kept. The cache has no
 * lock and its descriptors carry conversion state, so one converter must not be used by two
 * threads at once.
 */
#include "archive/charset_converter.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

namespace palimber::archive {

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
// Beyond this many sets a header names, each further one is opened and closed
// for every use: hostile input cannot make the cache grow without end.
const size_t kMaxHandles = 32;

// ASCII counts as kUtf8, so UTF-8 text labelled as ASCII comes through intact; kNone means iconv
// is asked.
enum class Builtin { kNone, kUtf8, kLatin1 };

// Length of the well-formed UTF-8 sequence at s[i], or 0.
size_t utf8SequenceAt(std::string_view s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t c = b(i);
  if (c < 0x80) return 1;
  size_t n;
  uint32_t min;
  uint32_t cp;
  // C0 and C1 could only begin overlong forms, and F5 and above would pass U+10FFFF, so these fall
  // through to 0, as do stray continuation bytes.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, min = 0x80, cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, min = 0x800, cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, min = 0x10000, cp = c & 0x07;
  } else {
    return 0;
  }
  // Must precede the loop, which reads up to s[i + n - 1].
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (b(i + k) & 0x3F);
  }
  // E0 80 80 decodes to 0, below the minimum of 0x800, and is refused as overlong; ED A0 80
  // decodes to 0xD800, a surrogate.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

void appendLatin1(std::string_view bytes, std::string& out) {
  for (const char ch : bytes) {
    const auto c = static_cast<uint8_t>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      // Latin-1 bytes equal their code points, so two bytes are enough: E9 becomes C3 (C0 | 3) and
      // A9 (80 | 29).
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
}

// Lower case, without an RFC 2231 language; empty when the name holds
// characters no set name has (iconv would read "//" as options).
std::string normalName(std::string_view charset) {
  // "ISO-8859-1*en" is cut to "ISO-8859-1".
  const size_t star = charset.find('*');
  if (star != std::string_view::npos) charset = charset.substr(0, star);
  if (charset.empty() || charset.size() > 64) return {};
  std::string out;
  for (char c : charset) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
          c == ':' || c == '+'))
      return {};
    out += c;
  }
  return out;
}

Builtin builtinFor(const std::string& name) {
  if (name == "utf-8" || name == "utf8" || name == "us-ascii" || name == "ascii")
    return Builtin::kUtf8;
  if (name == "iso-8859-1" || name == "iso8859-1" || name == "iso_8859-1" || name == "latin1" ||
      name == "l1")
    return Builtin::kLatin1;
  return Builtin::kNone;
}

void convert(iconv_t cd, std::string_view bytes, std::string& out) {
  // Puts the descriptor back in its initial state, since a cached one may still hold the shift
  // state of the text before.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char buf[1024];
  while (inLeft > 0) {
    char* o = buf;
    size_t oLeft = sizeof buf;
    const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    // Appended before the result is looked at, because iconv may have converted part of the input
    // before it stopped.
    out.append(buf, static_cast<size_t>(o - buf));
    if (r != static_cast<size_t>(-1)) continue;
    // The buffer was full; `in` and `inLeft` have moved on, so the next round continues with an
    // empty buffer.
    if (errno == E2BIG) continue;
    out += kReplacement;
    if (errno != EILSEQ) break;  // EINVAL: a sequence cut off at the end
    // Stepping over a single byte guarantees progress and lets conversion resume at the earliest
    // possible place.
    ++in;
    --inLeft;
  }
  char* o = buf;
  size_t oLeft = sizeof buf;
  // Without input, iconv writes out anything it was still holding back for a following character.
  iconv(cd, nullptr, nullptr, &o, &oLeft);
  out.append(buf, static_cast<size_t>(o - buf));
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const size_t n = utf8SequenceAt(bytes, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

void appendUtf8Repaired(std::string_view bytes, std::string& out) {
  size_t i = 0;
  while (i < bytes.size()) {
    const size_t n = utf8SequenceAt(bytes, i);
    if (n == 0) {
      out += kReplacement;
      // Only one byte is given up, so C3 41 becomes U+FFFD and then "A".
      ++i;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
}

void appendRawAsUtf8(std::string_view bytes, std::string& out) {
  if (isValidUtf8(bytes)) {
    out.append(bytes);
  } else {
    appendLatin1(bytes, out);
  }
}

CharsetConverter::~CharsetConverter() {
  for (const Handle& h : handles_)
    if (h.cd != nullptr) iconv_close(static_cast<iconv_t>(h.cd));
}

CharsetConverter::Lookup CharsetConverter::lookUp(const std::string& name) {
  if (builtinFor(name) != Builtin::kNone) return {nullptr, true, false};
  // Sets iconv does not know are kept too, with a null handle, so a name repeated in many messages
  // is not tried again.
  for (const Handle& h : handles_)
    if (h.charset == name) return {h.cd, h.cd != nullptr, false};
  iconv_t cd = iconv_open("UTF-8", name.c_str());
  void* handle = cd == reinterpret_cast<iconv_t>(-1) ? nullptr : static_cast<void*>(cd);
  if (handles_.size() < kMaxHandles) {
    handles_.push_back({name, handle});
    return {handle, handle != nullptr, false};
  }
  // The cache is full: the caller owns this handle and must close it, unless opening failed and
  // there is nothing to close.
  return {handle, handle != nullptr, handle != nullptr};
}

bool CharsetConverter::supports(std::string_view charset) {
  const std::string name = normalName(charset);
  if (name.empty()) return false;
  const Lookup found = lookUp(name);
  if (found.temporary) iconv_close(static_cast<iconv_t>(found.cd));
  return found.known;
}

bool CharsetConverter::appendUtf8(std::string_view charset, std::string_view bytes,
                                  std::string& out) {
  const std::string name = normalName(charset);
  if (name.empty()) return false;
  switch (builtinFor(name)) {
    case Builtin::kUtf8:
      appendUtf8Repaired(bytes, out);
      return true;
    case Builtin::kLatin1:
      appendLatin1(bytes, out);
      return true;
    case Builtin::kNone:
      break;
  }
  const Lookup found = lookUp(name);
  if (!found.known) return false;
  // Marks where this call's output begins, so that the check and repair below leave the caller's
  // earlier text alone.
  const size_t before = out.size();
  convert(static_cast<iconv_t>(found.cd), bytes, out);
  if (found.temporary) iconv_close(static_cast<iconv_t>(found.cd));
  // Some names iconv takes (a UTF-8 with odd suffixes) pass bytes through
  // unchecked: what comes out is made valid UTF-8 all the same.
  if (!isValidUtf8(std::string_view(out).substr(before))) {
    // A copy is needed, as the repair writes into the same string it would be reading from.
    const std::string converted = out.substr(before);
    out.resize(before);
    appendUtf8Repaired(converted, out);
  }
  return true;
}

}  // namespace palimber::archive
