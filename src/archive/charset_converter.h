// Text in a named character set turned into UTF-8, through iconv for any
// set it knows; one conversion handle is kept per set for the reader's life.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace palimber::archive {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool isValidUtf8(std::string_view bytes);

// Bytes meant as UTF-8, each byte outside a well-formed sequence written as
// U+FFFD.
void appendUtf8Repaired(std::string_view bytes, std::string& out);

// Header bytes that came without a character set: kept when they are valid
// UTF-8, read as ISO-8859-1 otherwise (the usual 8-bit header of old mail).
void appendRawAsUtf8(std::string_view bytes, std::string& out);

class CharsetConverter {
 public:
  CharsetConverter() = default;
  CharsetConverter(const CharsetConverter&) = delete;
  CharsetConverter& operator=(const CharsetConverter&) = delete;
  ~CharsetConverter();

  // Whether `charset` (any case; an RFC 2231 "*language" suffix ignored) can
  // be converted.
  bool supports(std::string_view charset);

  // Appends `bytes`, written in `charset`, to `out` as UTF-8; a byte sequence
  // that is not valid in the set becomes U+FFFD. false, with nothing
  // appended, when the set is not supported.
  bool appendUtf8(std::string_view charset, std::string_view bytes, std::string& out);

 private:
  struct Handle {
    std::string charset;  // lower case
    void* cd;             // iconv_t; null when iconv does not know the set
  };
  struct Lookup {
    void* cd = nullptr;      // null for the sets converted without iconv
    bool known = false;
    bool temporary = false;  // not kept: close after use
  };
  Lookup lookUp(const std::string& charset);

  std::vector<Handle> handles_;
};

}  // namespace palimber::archive
