#include "archive/mail_address.h"

#include <cstdint>
#include <vector>

#include "archive/encoded_words.h"

namespace palimber::archive {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isSpecial(char c) {
  return c == '(' || c == ')' || c == '"' || c == '<' || c == '>' || c == ',' || c == ':' ||
         c == ';';
}

// `text` has lost its quotes and backslashes, so `quoted` is what tells "a@b" in quotes from a
// bare address; `blankBefore` lets joinWords restore the spacing.
struct Word {
  std::string text;
  bool quoted = false;
  bool blankBefore = false;
};

// Reads from the opening character at s[i] to its closing one, removing
// backslash quoting; `nests` for comments. i ends past the closing one (or at
// the end of an unclosed one).
std::string readDelimited(std::string_view s, size_t& i, char open, char close, bool nests) {
  std::string out;
  int depth = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    // Inside angle brackets a backslash is kept as an ordinary character.
    if (c == '\\' && i + 1 < s.size() && open != '<') {
      out += s[++i];
      continue;
    }
    if (c == open && (nests || depth == 0)) {
      // The outermost opening character is dropped and nested ones are kept: "(a (b) c)" gives "a
      // (b) c".
      if (depth++ > 0) out += c;
      continue;
    }
    if (c == close) {
      if (--depth == 0) {
        ++i;
        return out;
      }
      out += c;
      continue;
    }
    out += c;
  }
  return out;
}

std::string withoutBlanks(std::string_view s) {
  std::string out;
  for (char c : s)
    if (!isBlank(c)) out += c;
  return out;
}

std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The control characters of valid UTF-8 at s[i]: C0 and DEL one byte, C1
// (U+0080 to U+009F) the two bytes C2 80 to C2 9F. 0 for anything else.
size_t controlAt(std::string_view s, size_t i) {
  const auto u = static_cast<uint8_t>(s[i]);
  if (u < ' ' || u == 0x7F) return 1;
  if (u == 0xC2 && i + 1 < s.size() && static_cast<uint8_t>(s[i + 1]) <= 0x9F) return 2;
  return 0;
}

// Blanks, control characters or nothing at all make no address. 8-bit bytes
// are read as in a name: UTF-8, else ISO-8859-1.
std::string addressOrNone(const std::string& s) {
  for (char c : s)
    if (static_cast<uint8_t>(c) <= ' ' || c == 0x7F) return {};
  std::string utf8;
  appendRawAsUtf8(s, utf8);
  for (size_t i = 0; i < utf8.size(); ++i)
    if (controlAt(utf8, i) != 0) return {};
  return lowerAscii(std::move(utf8));
}

// Requires at least one character on each side of the first "@".
bool hasInnerAt(std::string_view w) {
  const size_t at = w.find('@');
  return at != std::string_view::npos && at > 0 && at + 1 < w.size();
}

bool anyAddressWord(const std::vector<Word>& words) {
  for (const Word& w : words)
    if (!w.quoted && hasInnerAt(w.text)) return true;
  return false;
}

// "user at example.org", the form in which list servers publish their
// archives: the address user@example.org.
std::string archiveFormAddress(const std::vector<Word>& words) {
  if (words.size() != 3 || words[0].quoted || words[1].quoted || words[2].quoted) return {};
  const std::string& at = words[1].text;
  if (at.size() != 2 || (at[0] | 0x20) != 'a' || (at[1] | 0x20) != 't') return {};
  const std::string& domain = words[2].text;
  if (words[0].text.empty() || domain.find('.') == std::string::npos || domain.front() == '.' ||
      domain.back() == '.')
    return {};
  return words[0].text + "@" + domain;
}

std::string joinWords(const std::vector<Word>& words, size_t from, size_t to) {
  std::string out;
  for (size_t k = from; k < to; ++k) {
    if (k > from && words[k].blankBefore) out += ' ';
    out += words[k].text;
  }
  return out;
}

}  // namespace

std::string cleanDisplayName(std::string_view text) {
  std::string repaired;
  if (!isValidUtf8(text)) {
    appendUtf8Repaired(text, repaired);
    text = repaired;
  }
  std::string out;
  out.reserve(text.size());
  bool blank = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (const size_t n = controlAt(text, i); n != 0 || text[i] == ' ') {
      i += n == 0 ? 0 : n - 1;
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += text[i];
  }
  return out;
}

std::string cleanAuthor(std::string_view raw) {
  std::string utf8;
  appendRawAsUtf8(raw, utf8);
  return lowerAscii(cleanDisplayName(utf8));
}

MailAuthor parseFromHeader(std::string_view v, CharsetConverter& converter) {
  std::vector<Word> words;
  std::string comment;
  bool haveComment = false;
  std::string angle;
  bool haveAngle = false;
  bool blank = false;
  size_t i = 0;
  while (i < v.size()) {
    const char c = v[i];
    if (isBlank(c)) {
      blank = true;
      ++i;
      continue;
    }
    if (c == '(') {
      std::string text = readDelimited(v, i, '(', ')', true);
      if (!haveComment) comment = std::move(text);
      haveComment = true;
    } else if (c == '"') {
      ++i;  // the closing quote is the same character: read up to it
      std::string text;
      while (i < v.size() && v[i] != '"') {
        if (v[i] == '\\' && i + 1 < v.size()) ++i;
        text += v[i++];
      }
      if (i < v.size()) ++i;
      words.push_back({std::move(text), true, blank});
    } else if (c == '<') {
      std::string text = readDelimited(v, i, '<', '>', false);
      if (!haveAngle) angle = std::move(text);
      haveAngle = true;
    } else if (c == ',' || c == ';') {
      ++i;
      // A display name with a comma or a semicolon, unquoted ("Smith, John
      // <john@x.org>"), as mail software reads it: the address in angle
      // brackets further on is the mailbox's.
      if (!haveAngle && !words.empty() && !anyAddressWord(words) &&
          v.find('<', i) != std::string_view::npos) {
        words.push_back({std::string(1, c), false, blank});
        blank = false;
        continue;
      }
      // The first mailbox is complete; a leading separator is no mailbox.
      if (haveAngle || !words.empty()) break;
    } else if (c == ':') {
      ++i;
      // What came before was a group's name.
      if (!haveAngle) {
        words.clear();
        haveComment = false;
        comment.clear();
      }
    } else if (c == '>' || c == ')') {
      ++i;
    } else {
      const size_t start = i;
      while (i < v.size() && !isBlank(v[i]) && !isSpecial(v[i])) {
        if (v[i] == '[') {  // a domain literal may hold blanks and specials
          while (i < v.size() && v[i] != ']') ++i;
          if (i < v.size()) ++i;
        } else {
          ++i;
        }
      }
      words.push_back({std::string(v.substr(start, i - start)), false, blank});
    }
    blank = false;
  }

  MailAuthor author;
  std::string nameText;
  if (haveAngle) {
    std::string addr = withoutBlanks(angle);
    // A source route, "<@relay,@relay:user@host>", is not part of the address.
    if (!addr.empty() && addr[0] == '@') {
      const size_t colon = addr.find(':');
      addr = colon == std::string::npos ? std::string() : addr.substr(colon + 1);
    }
    author.address = addressOrNone(std::move(addr));
    nameText = joinWords(words, 0, words.size());
    if (nameText.empty() && haveComment) nameText = comment;
  } else if (!words.empty()) {
    size_t addressWord = words.size();
    for (size_t k = 0; k < words.size() && addressWord == words.size(); ++k)
      if (!words[k].quoted && hasInnerAt(words[k].text)) addressWord = k;
    if (words.size() == 1) {
      author.address = addressOrNone(words[0].quoted ? std::string() : words[0].text);
    } else if (addressWord < words.size()) {
      author.address = addressOrNone(words[addressWord].text);
      nameText = joinWords(words, 0, addressWord);
    } else if (std::string archived = archiveFormAddress(words); !archived.empty()) {
      author.address = addressOrNone(std::move(archived));
    } else {
      std::string joined;
      for (const Word& w : words) joined += w.quoted ? "\"" + w.text + "\"" : w.text;
      if (hasInnerAt(joined)) author.address = addressOrNone(std::move(joined));
    }
    if (haveComment) nameText = comment;
  }
  if (!nameText.empty()) author.name = cleanDisplayName(decodeEncodedWords(nameText, converter));
  return author;
}

}  // namespace palimber::archive
