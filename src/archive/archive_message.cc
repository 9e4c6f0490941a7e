/*
 * Builds the texts and ids that go with an archive message: skip reasons, one-line descriptions
 * and a hash id made from header values. Text taken from an archive passes through printable,
 * which keeps a description on one line and limits its length.
 */
#include "archive/archive_message.h"

namespace palimber::archive {

namespace {

const size_t kShownBytes = 60;

std::string printable(std::string_view text, size_t shown = kShownBytes) {
  std::string out;
  const bool cut = text.size() > shown;
  if (cut) {
    // Cut before a UTF-8 continuation byte, never inside a character.
    size_t n = shown;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    // If a two-byte character fills bytes 59 and 60, byte 60 is a continuation, so n drops to 59
    // and the whole character goes.
    text = text.substr(0, n);
  }
  // The cast keeps bytes from 0x80 up, the parts of UTF-8 characters, from counting as negative
  // and turning into "?".
  for (char c : text) out += static_cast<unsigned char>(c) < ' ' || c == 0x7F ? '?' : c;
  if (cut) out += "...";
  return out;
}

}  // namespace

const char* skipReasonText(SkipReason reason) {
  switch (reason) {
    case SkipReason::kNone: return "";
    case SkipReason::kNoDate: return "no date";
    case SkipReason::kBadDate: return "bad date";
    case SkipReason::kNoAuthor: return "no author";
    case SkipReason::kMalformed: return "malformed";
    case SkipReason::kUnreadable: return "unreadable";
  }
  return "";
}

std::string quotedForDescription(std::string_view text) { return "'" + printable(text) + "'"; }

std::string describeMessage(const ArchiveMessage& m, std::string_view what) {
  std::string out = "message " + std::to_string(m.ordinal);
  if (!m.where.empty()) out += " in " + printable(m.where, 4 * kShownBytes);  // a file name shown whole
  if (!m.id.empty()) out += " (id " + printable(m.id) + ")";
  out += ": ";
  out += what;
  return out;
}

void markUnreadable(ArchiveMessage& m, std::string_view why) {
  m.id.clear();
  m.time = ParsedTime();
  m.author.clear();
  m.name.clear();
  m.dateText.clear();
  m.skip = SkipReason::kUnreadable;
  // Built last, after the id is cleared, so the line names the ordinal and place but no id.
  m.description = describeMessage(m, "unreadable: " + std::string(why));
}

std::string syntheticId(std::string_view date, std::string_view from, std::string_view subject) {
  using u128 = unsigned __int128;
  // The 128-bit FNV offset basis and prime.
  u128 h = (static_cast<u128>(0x6c62272e07bb0142ULL) << 64) | 0x62b821756295c58dULL;
  const u128 prime = (static_cast<u128>(0x0000000001000000ULL) << 64) | 0x000000000000013BULL;
  const auto add = [&](std::string_view s) {
    for (char c : s) {
      // Without the cast, a negative char would flip all the upper bits of the hash.
      h ^= static_cast<unsigned char>(c);
      h *= prime;
    }
  };
  add(date);
  add("\n");
  add(from);
  add("\n");
  add(subject);
  static const char kHex[] = "0123456789abcdef";
  std::string out(33, '~');
  // The highest four bits come first: k = 0 shifts by 124, k = 31 by 0.
  for (int k = 0; k < 32; ++k) out[1 + k] = kHex[static_cast<unsigned>(h >> (124 - 4 * k)) & 15];
  return out;
}

}  // namespace palimber::archive
