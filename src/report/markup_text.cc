/*
 * Escapes the printable form of a text in one pass, so the ampersand of a reference just written
 * is not escaped again.
 */
#include "report/markup_text.h"

#include "report/utf8_text.h"

namespace palimber::report {

std::string markupText(std::string_view text) {
  const std::string printable = printableText(text);
  std::string out;
  // Only a first guess, since references are longer than the characters they replace.
  out.reserve(printable.size());
  for (char c : printable) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace palimber::report
