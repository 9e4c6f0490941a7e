/*
 * Scans header text for "=?", decodes each well-formed encoded word to raw bytes and has the
 * converter turn them into UTF-8. Bytes of neighbouring words in one set are held back and
 * converted together, while the text between words goes out through appendRawAsUtf8. Held bytes
 * must be flushed before later text is appended, or the output would change order.
 */
#include "archive/encoded_words.h"

#include <cstdint>

namespace palimber::archive {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool allBlank(std::string_view s) {
  for (char c : s)
    if (!isBlank(c)) return false;
  return true;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Padding may be missing; anything but the alphabet before it is not base64.
bool decodeB(std::string_view in, std::string& out) {
  uint32_t acc = 0;
  int bits = 0;
  size_t i = 0;
  for (; i < in.size() && in[i] != '='; ++i) {
    const int v = base64Value(in[i]);
    if (v < 0) return false;
    // Six bits come in per character and a byte leaves once eight are held, so at most 12 bits
    // matter and the mask drops old ones. For "TW", 19 and 22 make 1238 with 12 bits; shifted
    // right by 4 that is 77, "M".
    acc = (acc << 6 | static_cast<uint32_t>(v)) & 0xFFFFFF;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>(acc >> bits & 0xFF);
    }
  }
  // After the first "=" nothing but "=" may follow. Fewer than eight bits left over are dropped.
  for (; i < in.size(); ++i)
    if (in[i] != '=') return false;
  return true;
}

// "_" is a space; "=XX" a byte; a "=" without two hex digits stays.
void decodeQ(std::string_view in, std::string& out) {
  for (size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c == '_') {
      out += ' ';
    } else if (c == '=' && i + 2 < in.size() && hexValue(in[i + 1]) >= 0 &&
               hexValue(in[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(in[i + 1]) * 16 + hexValue(in[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
}

// `charset` is a view into the header text and must not outlive it; `bytes` are still in that set,
// not yet UTF-8.
struct EncodedWord {
  std::string_view charset;
  std::string bytes;
  size_t end = 0;  // just past "?="
};

// The encoded word that starts with the "=?" at `at`, decoded to bytes.
bool readEncodedWord(std::string_view text, size_t at, EncodedWord& w) {
  size_t i = at + 2;
  const size_t charsetStart = i;
  while (i < text.size() && text[i] != '?' && !isBlank(text[i])) ++i;
  // Both the encoding letter and the "?" after it must exist before they are read below.
  if (i == charsetStart || i + 2 >= text.size() || text[i] != '?') return false;
  w.charset = text.substr(charsetStart, i - charsetStart);
  const char encoding = text[i + 1];
  if (text[i + 2] != '?') return false;
  const size_t payloadStart = i + 3;
  size_t j = payloadStart;
  while (j < text.size() && text[j] != '?' && !isBlank(text[j])) ++j;
  // The payload ends at the first "?" or blank, so a word that holds either, or is cut off, is
  // refused.
  if (j + 1 >= text.size() || text[j] != '?' || text[j + 1] != '=') return false;
  const std::string_view payload = text.substr(payloadStart, j - payloadStart);
  w.bytes.clear();
  if (encoding == 'B' || encoding == 'b') {
    if (!decodeB(payload, w.bytes)) return false;
  } else if (encoding == 'Q' || encoding == 'q') {
    decodeQ(payload, w.bytes);
  } else {
    return false;
  }
  w.end = j + 2;
  return true;
}

// Compares the names as written but for ASCII case. A "*language" suffix counts, so "utf-8*en" and
// "utf-8" are converted as separate runs.
bool sameCharset(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::string decodeEncodedWords(std::string_view text, CharsetConverter& converter) {
  std::string out;
  if (text.find("=?") == std::string_view::npos) {
    appendRawAsUtf8(text, out);
    return out;
  }
  // Bytes of a run of encoded words in one set, converted when the run ends.
  bool pending = false;
  std::string_view pendingCharset;
  std::string pendingBytes;
  const auto flush = [&] {
    // The result can be ignored: a set becomes pending only after supports() has accepted it.
    if (pending) converter.appendUtf8(pendingCharset, pendingBytes, out);
    pending = false;
    pendingBytes.clear();
  };
  size_t plainStart = 0;
  size_t from = 0;
  EncodedWord w;
  while (true) {
    const size_t at = text.find("=?", from);
    if (at == std::string_view::npos) break;
    if (!readEncodedWord(text, at, w) || !converter.supports(w.charset)) {
      // Only the search position moves. `plainStart` stays, so the refused word goes out later as
      // part of the plain text.
      from = at + 2;
      continue;
    }
    const std::string_view between = text.substr(plainStart, at - plainStart);
    // Blanks between two encoded words vanish here; other text ends the run and is kept with its
    // blanks.
    if (!(pending && allBlank(between))) {
      flush();
      appendRawAsUtf8(between, out);
    }
    if (pending && !sameCharset(pendingCharset, w.charset)) flush();
    pending = true;
    pendingCharset = w.charset;
    // Two UTF-8 words holding C3 and A9 become the single sequence C3 A9 here; converted apart,
    // each half would be invalid.
    pendingBytes += w.bytes;
    plainStart = from = w.end;
  }
  flush();
  appendRawAsUtf8(text.substr(plainStart), out);
  return out;
}

}  // namespace palimber::archive
