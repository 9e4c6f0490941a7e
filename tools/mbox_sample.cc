/*
 * Builds sample messages from a seed, hands them in the asked form to the caller's callback and
 * returns a tally of them. SampleWriter first makes authors, a pool of paragraphs and, for a
 * project's history, a ProjectHistory that picks who writes when. For each message it chooses a
 * kind, draws the content into a neutral Parts, counts it, then renders and emits it. Most steps
 * draw from one shared Rng, so a draw added, dropped or moved changes what follows; a second
 * generator serves the extras in bodies. Rendering draws nothing, so the mail forms hold the same
 * messages.
 */
#include "tools/mbox_sample.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace palimber::archive_tools {

namespace {

// ---- deterministic randomness ---------------------------------------------

class Rng {
 public:
  // SplitMix64: a counter stepped by an odd constant, each value then scrambled by shifts and
  // multiplications. The seed is multiplied and offset first, so seed 0 doesn't start from a zero
  // state.
  explicit Rng(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
  uint64_t next() {
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1, so n has to be at least 1. The remainder is taken unsigned, which keeps the
  // result from being negative.
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
  // Takes one draw whatever the percentage. chance(30) is true for rolls 0 to 299 of 1000.
  bool chance(int percent) { return below(1000) < percent * 10; }
  bool perMille(int n) { return below(1000) < n; }
  template <typename T, size_t N>
  const T& pick(const T (&a)[N]) {
    return a[below(static_cast<int>(N))];
  }

 private:
  uint64_t s_;
};

// ---- calendar, through the standard library's own ---------------------------

struct Civil {
  int year, month, day, hour, minute, second, weekday;
};

// Knows no zones: for local time the caller adds the zone's minutes first. floor goes to the
// earlier day for times before 1970 too, where a cast would round towards zero. 820454400 gives
// 1996-01-01 00:00:00 with weekday 1, a Monday, as Sunday is 0.
Civil civilOf(int64_t unixSeconds) {
  using namespace std::chrono;
  const sys_seconds tp{seconds{unixSeconds}};
  const sys_days day = floor<days>(tp);
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> hms{tp - day};
  return {static_cast<int>(ymd.year()),
          static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day())),
          static_cast<int>(hms.hours().count()),
          static_cast<int>(hms.minutes().count()),
          static_cast<int>(hms.seconds().count()),
          static_cast<int>(weekday{day}.c_encoding())};
}

archive::ParsedTime asParsed(const Civil& c) {
  archive::ParsedTime t;
  t.year = c.year;
  t.month = c.month;
  t.day = c.day;
  t.hour = c.hour;
  t.minute = c.minute;
  t.second = c.second;
  t.weekday = c.weekday;
  t.hasOffset = true;
  return t;
}

const char* const kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kFullDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
const char* const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// text is what a header shows and minutes what is reckoned with; they have to agree, or the tally
// would count other hours than the archive holds.
struct Zone {
  const char* text;
  int minutes;
};
// Entries that stand twice (+0100, -0500, +0200) are drawn twice as often. ProjectHistory draws
// indexes into this table, so its order and length shape the output too.
const Zone kZones[] = {{"+0100", 60},   {"-0500", -300}, {"-0000", 0},  {"+0530", 330},
                       {"GMT", 0},      {"EST", -300},   {"+0200", 120}, {"-0800", -480},
                       {"PDT", -420},   {"+1000", 600},  {"-0330", -210}, {"+0000", 0},
                       {"UT", 0},       {"+0100", 60},   {"-0500", -300}, {"+0200", 120}};

// 1996-01-01 to 2030-12-31 UTC.
const int64_t kFirstSecond = 820454400;
// The divisor of a draw, so offsets run from 0 to kSpan - 1. It bounds UTC times only: a zone
// behind UTC can put the local date on 1995-12-31.
const int64_t kSpan = 1924905600 - kFirstSecond;

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return std::string(buf, static_cast<size_t>(n < 0 ? 0 : n));
}

// The local time as a Date header value, in one of the forms archives hold.
std::string mailDateText(const Civil& l, const Zone& z, Rng& rng) {
  // One draw picks among twelve: 0 to 6 are the unusual forms, 7 to 11 the plain one. The tally is
  // counted from the time, not from this text, so a reader has to arrive at the same local date
  // and hour whichever form it meets.
  const char* day = kDayNames[l.weekday];
  const char* month = kMonthNames[l.month - 1];
  switch (rng.below(12)) {
    case 0:
      return format("%02d %s %04d %02d:%02d:%02d %s", l.day, month, l.year, l.hour, l.minute,
                    l.second, z.text);
    case 1:
      return format("%s, %d %s %02d %02d:%02d:%02d %s", day, l.day, month, l.year % 100, l.hour,
                    l.minute, l.second, z.text);
    case 2:
      return format("%s, %d %s %04d %02d:%02d %s", day, l.day, month, l.year, l.hour, l.minute,
                    z.text);
    case 3:
      return format("%s, %d %s %04d %02d:%02d:%02d %s (%s)", day, l.day, month, l.year, l.hour,
                    l.minute, l.second, z.text, z.minutes == 0 ? "UTC" : "local time");
    case 4:  // a weekday that is wrong: never believed
      return format("%s, %d %s %04d %02d:%02d:%02d %s", kDayNames[(l.weekday + 3) % 7], l.day,
                    month, l.year, l.hour, l.minute, l.second, z.text);
    case 5:
      // Blanks are doubled, the hour is unpadded and the month starts in lower case: setting bit
      // 0x20 turns J (0x4A) into j (0x6A).
      return format("%s,  %d  %c%c%c  %04d  %d:%02d:%02d  %s", day, l.day, month[0] | 0x20,
                    month[1], month[2], l.year, l.hour, l.minute, l.second, z.text);
    case 6:
      // The full weekday name, with the year counted from 1900 in three digits: 2003 becomes 103
      // and 1996 becomes 096.
      return format("%s, %d %s %03d %02d:%02d:%02d %s", kFullDayNames[l.weekday], l.day, month,
                    l.year - 1900, l.hour, l.minute, l.second, z.text);
    default:
      return format("%s, %d %s %04d %02d:%02d:%02d %s", day, l.day, month, l.year, l.hour,
                    l.minute, l.second, z.text);
  }
}

// The offset is built from minutes, as zone names such as EST have no place in an ISO time. For
// -210 the absolute value 210 gives 210 / 60 = 3 and 210 % 60 = 30, so -03:30 or -0330; without it
// both parts would carry a sign. Only zones at zero can become Z.
std::string isoTimeText(const Civil& l, const Zone& z, Rng& rng) {
  const char sep = rng.chance(30) ? ' ' : 'T';
  std::string out = format("%04d-%02d-%02d%c%02d:%02d:%02d", l.year, l.month, l.day, sep, l.hour,
                           l.minute, l.second);
  if (rng.chance(10)) out += format(".%03d", rng.below(1000));
  const int off = z.minutes < 0 ? -z.minutes : z.minutes;
  if (z.minutes == 0 && rng.chance(50)) {
    out += 'Z';
  } else {
    out += format(rng.chance(50) ? "%c%02d:%02d" : "%c%02d%02d", z.minutes < 0 ? '-' : '+',
                  off / 60, off % 60);
  }
  return out;
}

// ---- authors ----------------------------------------------------------------

const char* const kFirstNames[] = {
    "John", "Mary", "J\xC3\xB6rg", "Fran\xC3\xA7ois", "Jos\xC3\xA9", "Zo\xC3\xAB", "\xC3\x85sa",
    "S\xC3\xB8ren", "Ingrid", "Pedro", "Anna", "Kenji", "Olga", "Mark", "Sue", "Ahmed",
    "Ren\xC3\xA9", "Chlo\xC3\xA9", "Bill", "Ute"};
// Some literals are split because a hex escape swallows the hex digits after it, here the a, b or
// e that follows. First and last names have to stay within ISO-8859-1, since makeAuthors leaves
// latin1 true for them.
const char* const kLastNames[] = {
    "Smith", "M\xC3\xBCller", "Dupont", "Garc\xC3\xAD" "a", "Bront\xC3\xAB", "\xC3\x96" "berg",
    "Jones", "O'Brien", "Nakamura", "Ivanova", "Wei\xC3\x9F", "N\xC3\xBA\xC3\xB1" "ez", "Brown",
    "Lee", "Virtanen", "Kowalski"};
// Names no Latin-1 holds: only UTF-8 forms carry them.
const char* const kOtherNames[] = {"\xD0\x9E\xD0\xBB\xD0\xB5\xD0\xB3 \xD0\x9F\xD0\xB5\xD1\x82"
                                   "\xD1\x80\xD0\xBE\xD0\xB2",
                                   "\xE7\x8E\x8B\xE5\xB0\x8F\xE6\x98\x8E",
                                   "Zo\xC3\xAB \xE2\x82\xAC" "uro"};
const char* const kDomains[] = {"example.com", "example.org", "mail.example.net",
                                "uni-example.de", "example.co.uk"};

struct Author {
  std::string address;  // lower case
  std::string name;     // UTF-8; empty: none
  bool latin1 = true;   // the name fits ISO-8859-1
  bool special = false;  // the name needs quoting as a phrase
  // A project's history: the author's share, the months written in
  // (counted from the first of the span) and the zone written from.
  double weight = 1;
  // Both ends count, so equal values mean a single month. ProjectHistory sets these together with
  // weight and zone.
  int fromMonth = 0, toMonth = 0;
  int zone = 0;
};

// ---- names in many scripts ----------------------------------------------------

struct ScriptNames {
  // Neither list may be empty, since scriptName draws an index below its size.
  std::vector<const char*> given, family;
  bool familyFirst = false;
  const char* blank = " ";
  int weight = 1;
};

// The scripts' usual order of the parts; the weights are rough shares.
const std::vector<ScriptNames>& scriptNames() {
  // Built on the first call and kept for the whole run, so the reference stays valid. scriptName
  // sums the weights itself (63 here), so a new script needs no change there.
  static const std::vector<ScriptNames> kScripts = {
      {{"Łukasz", "Ágnes", "Björn", "Đorđe", "Şebnem", "Ngọc Anh", "Jiří", "Małgorzata", "Émile",
        "Iñaki", "Aurélie", "Gústav", "Thảo", "Ørjan", "Ľubomír", "Ğülşen"},
       {"Wróbel", "Dvořák", "Nguyễn", "Yılmaz", "Þórsdóttir", "Kovačević", "Gonçalves", "Lefèvre",
        "Szőke", "Ångström", "Ó Súilleabháin", "Příhoda", "Čapek", "Ruíz-Núñez"},
       false, " ", 16},
      {{"Олег", "Наталья", "Дмитрий", "Ирина", "Сергей", "Анастасия", "Юрий", "Олена", "Богдан",
        "Алёна"},
       {"Петров", "Смирнова", "Иванов", "Кузнецова", "Шевченко", "Попов", "Соколова", "Ковальчук",
        "Щербаков"},
       false, " ", 10},
      {{"Γιώργος", "Ελένη", "Νίκος", "Μαρία", "Δημήτρης", "Αικατερίνη"},
       {"Παπαδόπουλος", "Οικονόμου", "Γεωργίου", "Καραγιάννη", "Αλεξίου"},
       false, " ", 4},
      {{"小明", "娜", "伟", "静", "建国", "秀英", "涛", "子涵"},
       {"王", "李", "张", "刘", "陈", "杨", "黄", "欧阳"},
       true, "", 8},
      {{"太郎", "花子", "翔太", "さくら", "ゆうき", "健一"},
       {"田中", "佐藤", "鈴木", "高橋", "渡辺", "山本"},
       true, " ", 4},
      {{"민준", "서연", "지호", "하은", "도윤"}, {"김", "이", "박", "최", "정"}, true, "", 3},
      {{"محمد", "فاطمة", "أحمد", "ليلى", "يوسف", "مريم", "عمر"},
       {"عبد الله", "الحسن", "المصري", "حداد", "الخطيب"},
       false, " ", 5},
      {{"דוד", "שרה", "יוסף", "מיכל", "אורי", "נועה"}, {"כהן", "לוי", "מזרחי", "פרץ", "ביטון"}, false, " ", 4},
      {{"अमित", "प्रिया", "राहुल", "सुनीता", "विकास", "अनन्या"},
       {"शर्मा", "पटेल", "वर्मा", "गुप्ता", "सिंह"},
       false, " ", 5},
      {{"สมชาย", "สุดา", "ประเสริฐ", "กัญญา"}, {"ใจดี", "ศรีสุข", "วงศ์ไทย"}, false, " ", 2},
      {{"გიორგი", "ნინო", "ლევან"}, {"ბერიძე", "კაპანაძე", "მელაძე"}, false, " ", 1},
      {{"Արամ", "Անահիտ", "Տիգրան"}, {"Պետրոսյան", "Հակոբյան", "Սարգսյան"}, false, " ", 1},
  };
  return kScripts;
}

const char* const kEmoji[] = {"🚀", "🦊", "☕", "🐧", "👩🏽‍💻", "🇩🇪", "🌻", "🎸", "❤️"};
const char* const kLongNames[] = {
    "Maximilian Alexander Friedrich Wilhelm von Hohenzollern-Sigmaringen",
    "Srinivasaraghavan Venkataramanan Chandrasekharan Iyer",
    "the_really_long_nickname_nobody_ever_wants_to_type",
    "Ana María de los Ángeles Fernández de Córdoba y Figueroa",
    "Αλέξανδρος Κωνσταντινόπουλος-Παπαγεωργίου",
};
const char* const kHandles[] = {"dev", "hacker", "coder", "maint", "contrib", "patches"};

// A name in one of the scripts, with emoji, or a long one.
std::string scriptName(Rng& rng) {
  const std::vector<ScriptNames>& scripts = scriptNames();
  int total = 8;  // emoji 5, long 3
  for (const ScriptNames& sn : scripts) total += sn.weight;
  // With script weights of 63 the total is 71. A roll of 20 loses 16 to the first script and goes
  // negative at the second, whose weight is 10. A roll of 66 outlasts them all and leaves 3, an
  // emoji name; 69 leaves 6, a long one.
  int roll = rng.below(total);
  for (const ScriptNames& sn : scripts) {
    if ((roll -= sn.weight) >= 0) continue;
    const std::string given = sn.given[static_cast<size_t>(rng.below(static_cast<int>(sn.given.size())))];
    const std::string family = sn.family[static_cast<size_t>(rng.below(static_cast<int>(sn.family.size())))];
    return sn.familyFirst ? family + sn.blank + given : given + sn.blank + family;
  }
  if (roll < 5) {
    const std::string given = rng.pick(kFirstNames);
    const std::string emoji = rng.pick(kEmoji);
    return rng.chance(50) ? given + " " + emoji : emoji + " " + given;
  }
  return rng.pick(kLongNames);
}

// Whether every character of the UTF-8 text is in ISO-8859-1.
bool fitsLatin1(const std::string& s) {
  // UTF-8 writes U+0080 to U+00FF with the lead bytes C2 and C3, and later characters with higher
  // ones. C3 A9 passes and its second byte is skipped; C5 82 ends the search. An empty name fits.
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) continue;
    if (c != 0xC2 && c != 0xC3) return false;
    ++i;
  }
  return true;
}

// These characters have a meaning of their own in an address header: a bare comma in a name, for
// one, would split the address in two.
bool needsQuoting(const std::string& s) { return s.find_first_of("()<>[]:;@\\,.\"") != std::string::npos; }

bool isAscii(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Drops everything but plain letters: O'Brien gives OBrien and Jörg gives Jrg. The x for an empty
// result keeps the local part of an address from being empty.
std::string asciiOnly(const std::string& s) {
  std::string out;
  for (char c : s)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) out += c;
  return out.empty() ? "x" : out;
}

// Authors named in many scripts: a plain Latin name as often as before,
// the rest in the others.
std::vector<Author> makeScriptAuthors(int count, Rng& rng) {
  std::vector<Author> out;
  for (int i = 0; i < count; ++i) {
    Author a;
    // Of 100 rolls, 0 to 4 give "last, first", 5 to 29 "first last", 30 to 93 a scriptName and 94
    // to 99 no name.
    const int form = rng.below(100);
    if (form < 30) {
      const std::string first = rng.pick(kFirstNames);
      const std::string last = rng.pick(kLastNames);
      a.name = form < 5 ? last + ", " + first : first + " " + last;
    } else if (form < 94) {
      a.name = scriptName(rng);
    }  // else: no name
    a.latin1 = fitsLatin1(a.name);
    a.special = needsQuoting(a.name);
    std::string handle = lowerAscii(asciiOnly(a.name));
    // A name without Latin letters leaves only the x of asciiOnly, so it gets a common handle.
    // Handles hold no digits and the author's index follows them, which keeps addresses distinct:
    // dev12 can only be author 12.
    if (handle.size() < 3) handle = rng.pick(kHandles);
    a.address = handle.substr(0, 20) + std::to_string(i) + "@" + rng.pick(kDomains);
    out.push_back(std::move(a));
  }
  return out;
}

std::vector<Author> makeAuthors(int count, Rng& rng) {
  std::vector<Author> out;
  for (int i = 0; i < count; ++i) {
    Author a;
    const std::string first = rng.pick(kFirstNames);
    const std::string last = rng.pick(kLastNames);
    // Of 20 rolls, 12 give "first last", 2 "last, first", 2 a name outside Latin-1 and 4 none.
    // First and last are drawn in each case, since the address is made from them even when the
    // name isn't.
    const int form = rng.below(20);
    if (form < 12) {
      a.name = first + " " + last;
    } else if (form < 14) {
      a.name = last + ", " + first;
      a.special = true;
    } else if (form < 16) {
      a.name = rng.pick(kOtherNames);
      a.latin1 = false;
    }  // else: no name
    a.address = lowerAscii(asciiOnly(first)) + "." + lowerAscii(asciiOnly(last)) +
                std::to_string(i) + "@" + rng.pick(kDomains);
    out.push_back(std::move(a));
  }
  return out;
}

// Addresses are written in mixed case but tallied in lower case, so a reader that doesn't fold
// case would count one author several times.
std::string mixedCase(const std::string& s, Rng& rng) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'a' && c <= 'z' && rng.chance(30)) c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Only for text that fits Latin-1, as each byte from 0x80 up is taken to start a pair. C3 A9 gives
// (3 << 6) | 0x29 = 0xE9.
std::string utf8ToLatin1(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += s[i];
    } else {
      out += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(s[++i]) & 0x3F));
    }
  }
  return out;
}

// Base64. Bytes absent from the last group count as zero bits and their places become =: the byte
// M gives TQ==, the two bytes Ma give TWE=.
std::string encodeB(const std::string& bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += i + 1 < bytes.size() ? kAlphabet[v >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[v & 63] : '=';
  }
  return out;
}

std::string encodeQ(const std::string& bytes) {
  std::string out;
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    // A blank becomes _, hence a real _ has to be escaped, as have = and ?, which are part of the
    // word's own syntax. Zoë is Zo=C3=AB from UTF-8 and Zo=EB from Latin-1.
    if (c == ' ') {
      out += '_';
    } else if (c >= 0x80 || c == '=' || c == '?' || c == '_' || c == '"' || c == ',' ||
               c == '(' || c == ')' || c < 0x20) {
      out += format("=%02X", c);
    } else {
      out += ch;
    }
  }
  return out;
}

std::string encodedWord(const std::string& charset, char encoding, const std::string& bytes) {
  return "=?" + charset + "?" + encoding + "?" + (encoding == 'B' ? encodeB(bytes) : encodeQ(bytes)) +
         "?=";
}

// The name as RFC 2047 words: one, or two split at the blank.
std::string encodedName(const std::string& utf8, Rng& rng, bool latin1) {
  const bool useLatin1 = latin1 && rng.chance(40);
  const std::string charset = useLatin1 ? (rng.chance(50) ? "ISO-8859-1" : "iso-8859-1")
                                        : (rng.chance(50) ? "UTF-8" : "utf-8");
  const std::string bytes = useLatin1 ? utf8ToLatin1(utf8) : utf8;
  const char encoding = rng.chance(50) ? 'B' : 'Q';
  const size_t blank = bytes.find(' ');
  if (blank != std::string::npos && rng.chance(40)) {
    // Decoders drop the white space between two encoded words, so the blank has to travel inside
    // the second: "Anna Lee" becomes words for "Anna" and " Lee". A split at an ASCII blank can't
    // cut a character in half.
    return encodedWord(charset, encoding, bytes.substr(0, blank)) +
           (rng.chance(50) ? " " : "\n ") + encodedWord(charset, encoding, bytes.substr(blank));
  }
  return encodedWord(charset, encoding, bytes);
}

std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string fromValue(const Author& a, Rng& rng) {
  const std::string addr = mixedCase(a.address, rng);
  if (a.name.empty()) return rng.chance(50) ? addr : "<" + addr + ">";
  std::string phrase;
  // The tests fall through when a form doesn't suit the name. An ASCII name is bare for 0-1,
  // quoted for 2-3, a comment for 4-5 and encoded for 6-9; "Smith, John" at 1 isn't plain and ends
  // up quoted. A name beyond ASCII is raw UTF-8 for 0-4, a comment for 5 and encoded for the rest.
  const int form = rng.below(10);
  const bool plainOk = isAscii(a.name) && !a.special;
  if (form < 2 && plainOk) {
    phrase = a.name;
  } else if (form < 4 && isAscii(a.name)) {
    phrase = quoted(a.name);
  } else if (form < 5 && !isAscii(a.name)) {
    phrase = quoted(a.name);  // raw UTF-8, as newer mailers write it
  } else if (form < 6) {
    const std::string comment = isAscii(a.name) ? a.name : encodedName(a.name, rng, a.latin1);
    return addr + " (" + comment + ")";
  } else {
    phrase = encodedName(a.name, rng, a.latin1);
  }
  return phrase + (rng.chance(20) ? "\n\t<" : " <") + addr + ">";
}

// ---- bodies ----------------------------------------------------------------

const char* const kSentences[] = {
    "I tried the new driver last night and the machine hangs on boot.",
    "Has anyone seen this problem with the serial port at high speeds?",
    "From what I remember, the setting lives in the second config file.",
    "From the manual: press the reset button twice to clear the cache.",
    "Thanks to everybody who answered my question last week.",
    "The upload finished at two in the morning, which is when the lines are free.",
    "Could you post the exact message that appears on the screen?",
    ">From the archives: this came up in the spring as well.",
    "From: the original poster, quoted below",
    "Please keep the replies in this section so others can find them.",
    "My old card worked fine, the new one needs an interrupt of its own.",
    "Frome is a town; From is a word that starts many lines.",
    "I will try that tomorrow and report back here.",
    "You can find the file in the library under utilities.",
};
const char* const kTopics[] = {
    "Modem init strings", "IRQ conflict after upgrade", "Best offline reader",
    "Printer prints garbage", "Disk compression safe?", "Backup to tape",
    "CD-ROM driver won't load", "Slow downloads at night", "Upgrading the memory",
    "Weekend chat", "Screen flicker", "Lost boot sector",
};

// Paragraphs as written, "From " lines opening some of them: prose, never
// in the separators' form, so that no mbox writer has to quote them.
std::vector<std::string> makeParagraphs(Rng& rng, bool bulk) {
  // A pool of 64, made once and shared by the bodies. Each paragraph ends in a newline, which
  // mboxMessage counts on when it adds one more to get an empty line.
  std::vector<std::string> out;
  for (int i = 0; i < 64; ++i) {
    std::string p;
    const int lines = bulk ? 3 + rng.below(6) : 1 + rng.below(3);
    for (int k = 0; k < lines; ++k) p += std::string(rng.pick(kSentences)) + "\n";
    out.push_back(std::move(p));
  }
  return out;
}

const char* const kProse[] = {
    "From the user's point of view, nothing changed.",
    "From here on the old setting is ignored.",
    "From time to time the upload stalls.",
};

// Marks a body line in the separators' form, quoted or not as the form
// of the archive wants.
const char kSeparatorMark = '\x01';

// A mail quoted in a body after an empty line. Its first line is in the
// separators' form (marked), or "From" with a date of the Date header's
// form, which no reader may take for one.
std::string quotedMail(Rng& rng, uint64_t i, bool separatorForm) {
  const char* const who[] = {"jane@example.org", "old-list@example.net", "a.b@example.com"};
  const char* sender = rng.pick(who);
  // The body before it ends in a newline or is empty, so this newline makes the empty line. The
  // headers that follow are complete: a reader that took the first line for a separator would find
  // a whole extra message.
  std::string out = "\n";
  out += separatorForm ? format("%cFrom %s Tue Jul  1 08:00:00 2003\n", kSeparatorMark, sender)
                       : format("From %s Tue, 1 Jul 2003 08:00:00 +0200\n", sender);
  out += format("Message-ID: <quoted.%llu@example.org>\nDate: Tue, 1 Jul 2003 08:00:00 +0200\n"
                "From: Quoted Sender <%s>\nSubject: the mail I answer\n\nQuoted text.\n",
                static_cast<unsigned long long>(i), sender);
  return out;
}

std::string atForm(const std::string& address) {
  const size_t at = address.find('@');
  return at == std::string::npos ? address : address.substr(0, at) + " at " + address.substr(at + 1);
}

// Quotes a field that holds a comma, quote or line end, or when forced, which a reader has to
// treat the same. Quotes inside are doubled.
std::string csvField(const std::string& s, bool force) {
  if (!force && s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// ---- a project's history ------------------------------------------------------

// Picks an index by cumulative weights.
size_t pickCumulative(const std::vector<double>& cumulative, Rng& rng) {
  // The top 53 bits scaled by 2^-53 give a fraction below 1. For weights 1, 2, 1 the vector is {1,
  // 3, 4}, and a target of 2.5 finds 3, the first sum above it, at index 1. Should rounding lift
  // the target to the last sum, the search ends past the vector and the remainder turns that into
  // index 0.
  const double target = static_cast<double>(rng.next() >> 11) * 0x1p-53 * cumulative.back();
  return static_cast<size_t>(std::upper_bound(cumulative.begin(), cumulative.end(), target) -
                             cumulative.begin()) % cumulative.size();
}

// Who writes when over the years of a project, as writeSample tells.
class ProjectHistory {
 public:
  static constexpr int kLastYear = 2025;

  // Ten years give firstYear_ 2016 and 120 months. Fills in weight, months and zone of the authors
  // passed in and keeps only indexes into their vector, whose order has to stay as it is
  // afterwards.
  ProjectHistory(int years, std::vector<Author>& authors, Rng& rng)
      : firstYear_(kLastYear - years + 1), months_(years * 12) {
    std::vector<bool> quiet(static_cast<size_t>(years), false);
    // A quiet year every eight or so, never the first or the last.
    for (int k = 0; k < years / 8; ++k) quiet[static_cast<size_t>(1 + rng.below(years - 2))] = true;
    for (int m = 0; m < months_; ++m) {
      // Activity climbs in a line from 0.25 to almost 1.75: month 60 of 120 gives 1. Quiet years
      // keep 3 percent of it, August and December (7 and 11) three quarters. Running sums are
      // stored, as pickCumulative needs them.
      double a = 0.25 + 1.5 * m / months_;
      if (quiet[static_cast<size_t>(m / 12)]) a *= 0.03;
      if (m % 12 == 7 || m % 12 == 11) a *= 0.75;
      monthActivity_.push_back((monthActivity_.empty() ? 0 : monthActivity_.back()) + a);
    }
    const int busy = std::max(3, static_cast<int>(authors.size()) / 400);
    for (size_t i = 0; i < authors.size(); ++i) {
      Author& a = authors[i];
      // Shares fall with the index: about 0.47 for the first author and 0.30 for the second. The
      // busy authors are the first in the vector, so those with the largest shares also stay
      // longest in the project's middle years.
      a.weight = 1 / std::pow(static_cast<double>(i) + 2, 1.1);
      a.zone = rng.below(static_cast<int>(sizeof kZones / sizeof kZones[0]));
      if (static_cast<int>(i) < busy) {
        // Starts in the first 30 percent and ends in the last 20, so the start can't pass the end.
        // Of 120 months, fromMonth is 0 to 36 and toMonth 95 to 119.
        a.fromMonth = rng.below(months_ * 3 / 10 + 1);
        a.toMonth = months_ - 1 - rng.below(months_ / 5 + 1);
      } else {
        // Squaring u makes short stretches common: u = 0.5 gives 0.02 + 0.175 of 120 months, cut
        // to 23. The start is then drawn so that the whole stretch fits.
        const double u = static_cast<double>(rng.below(10000)) / 10000;
        const int length = std::max(1, static_cast<int>(months_ * (0.02 + 0.7 * u * u)));
        a.fromMonth = rng.below(months_ - std::min(length, months_) + 1);
        a.toMonth = std::min(months_ - 1, a.fromMonth + length - 1);
      }
    }
    // One table per month, made ahead so that message() needs just a search for the month and one
    // for the author. It has to follow the loop above, which sets the months and weights read
    // here.
    writers_.resize(static_cast<size_t>(months_));
    for (int m = 0; m < months_; ++m) {
      Writers& w = writers_[static_cast<size_t>(m)];
      for (size_t i = 0; i < authors.size(); ++i) {
        if (authors[i].fromMonth > m || authors[i].toMonth < m) continue;
        w.cumulative.push_back((w.cumulative.empty() ? 0 : w.cumulative.back()) + authors[i].weight);
        w.authors.push_back(i);
      }
      if (w.authors.empty()) {  // no one's stretch: the first author's
        // pickCumulative needs a table that isn't empty, with a sum above zero.
        w.cumulative.push_back(1);
        w.authors.push_back(0);
      }
    }
  }

  // A message: its author and its time on that author's clock.
  std::pair<size_t, int64_t> message(Rng& rng) const {
    using namespace std::chrono;
    // Shares of the 24 hours on the author's own clock, lowest at 3 and 4 and highest at 21.
    // Summed once, on the first call.
    static const std::vector<double> kHourWeights = [] {
      const double w[24] = {1.2, 0.7, 0.4, 0.3, 0.3, 0.5, 1.0, 1.8, 2.6, 3.0, 3.2, 3.4,
                            3.6, 3.3, 3.1, 3.2, 3.5, 3.9, 4.4, 5.2, 5.9, 6.1, 4.6, 2.6};
      std::vector<double> out;
      for (double x : w) out.push_back((out.empty() ? 0 : out.back()) + x);
      return out;
    }();
    // The month is drawn before the author, so the volume of a month follows monthActivity_
    // however many authors are writing in it.
    const int m = static_cast<int>(pickCumulative(monthActivity_, rng));
    const Writers& w = writers_[static_cast<size_t>(m)];
    const size_t author = w.authors[pickCumulative(w.cumulative, rng)];
    // Month 14 of a history from 2016 is 14 / 12 = 1 year on and month 14 % 12 + 1 = 3, so March
    // 2017. Adding months{1} below carries December into the next year, which gives its length as
    // well.
    const year_month first{year{firstYear_ + m / 12}, month{static_cast<unsigned>(m % 12 + 1)}};
    const sys_days start{first / 1};
    const int length = static_cast<int>((sys_days{(first + months{1}) / 1} - start).count());
    sys_days day = start;
    // Fewer at weekends.
    for (int attempt = 0; attempt < 16; ++attempt) {
      day = start + days{rng.below(length)};
      const unsigned wd = weekday{day}.c_encoding();
      // A weekend day is kept half the time and drawn again otherwise. After 16 tries the last
      // draw stands, so the loop ends.
      if ((wd != 0 && wd != 6) || rng.chance(50)) break;
    }
    const int64_t hour = static_cast<int64_t>(pickCumulative(kHourWeights, rng));
    // Seconds as if the author's clock showed UTC; one() takes the zone off to get the real time.
    const int64_t local = static_cast<int64_t>(day.time_since_epoch().count()) * 86400 + hour * 3600 +
                          rng.below(3600);
    return {author, local};
  }

 private:
  // Two vectors in step: authors[k] has the share that ends at cumulative[k].
  struct Writers {
    std::vector<double> cumulative;
    std::vector<size_t> authors;
  };
  int firstYear_;
  int months_;
  std::vector<double> monthActivity_;  // cumulative
  std::vector<Writers> writers_;       // by month: the authors writing then
};

// ---- the writer ------------------------------------------------------------

enum class Kind { kGood, kNoId, kNoDate, kBadDate, kNoAuthor, kGarbage, kDuplicate };

// One message before it takes the form of an archive.
struct Parts {
  std::string row;        // a CSV row; empty for mail
  std::string sender;     // of the From line
  std::string delivered;  // its date, as C's ctime writes it
  // Each holds a whole header field, folds included, without its last newline, which render adds.
  std::vector<std::string> fields;
  int from = -1;          // the author's From field among them
  std::string atFrom;     // that field as list servers write it
  std::string body;       // kSeparatorMark before each line in the separators' form
  std::string subject;    // for a commit's message
};

// Serves one run: the constructor makes the material, run() writes the messages and returns the
// tally. Options and callback are held by reference and have to outlive the object.
class SampleWriter {
 public:
  SampleWriter(const SampleOptions& o, const std::function<void(std::string_view)>& write)
      : o_(o), write_(write), rng_(o.seed), bodyRng_(o.seed ^ 0x5EBA2A7E5ull) {
    // At least one author is made, since one() draws an index below their number. Authors,
    // paragraphs and history draw from rng_ in this order.
    authors_ = o.scripts ? makeScriptAuthors(o.authors < 1 ? 1 : o.authors, rng_)
                         : makeAuthors(o.authors < 1 ? 1 : o.authors, rng_);
    paragraphs_ = makeParagraphs(rng_, o.bulk);
    if (o.years > 0) history_.emplace(o.years, authors_, rng_);
  }

  Tally run() {
    if (o_.csv) emit(lineEnds("id,time,author,name\n"));
    for (uint64_t i = 0; i < o_.messages; ++i) one(i, kindFor(i));
    flush();
    return tally_;
  }

  // The message in the archive's form, with the line ends asked for.
  std::string render(const Parts& p) {
    if (!p.row.empty()) return lineEnds(p.row);
    std::string head;
    std::string body;
    const SampleForm form = o_.form;
    if (form == SampleForm::kMbox || form == SampleForm::kMboxrd || form == SampleForm::kMboxcl2 ||
        form == SampleForm::kListServer)
      head = "From " + (form == SampleForm::kListServer ? atForm(p.sender) + " " : p.sender) + " " +
             p.delivered + "\n";
    for (size_t k = 0; k < p.fields.size(); ++k)
      head += (form == SampleForm::kListServer && static_cast<int>(k) == p.from ? p.atFrom : p.fields[k]) + "\n";
    // Each line of the body as the form quotes it.
    for (size_t at = 0; at < p.body.size();) {
      const size_t nl = p.body.find('\n', at);
      std::string line = p.body.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
      at = nl == std::string::npos ? p.body.size() : nl + 1;
      const bool separator = !line.empty() && line[0] == kSeparatorMark;
      if (separator) line.erase(0, 1);
      // mboxrd looks at the text, not at the mark: ">From the archives" becomes ">>From the
      // archives", which a reader undoes by taking one > off. In the branch below only marked
      // lines gain a >, and prose opening with "From " stays bare.
      if (form == SampleForm::kMboxrd) {
        size_t q = 0;
        while (q < line.size() && line[q] == '>') ++q;
        if (line.compare(q, 5, "From ") == 0) line = ">" + line;
      } else if (separator && (form == SampleForm::kMbox || form == SampleForm::kListServer)) {
        line = ">" + line;
      }
      body += line + "\n";
    }
    // Has to come before the length is taken, as Content-Length counts the bytes written: "a\nb\n"
    // is 4 bytes, but 6 with CRLF. The head is converted on its own below, since a second pass
    // over the body would double its CRs.
    body = lineEnds(body);
    if (form == SampleForm::kMboxcl2) head += "Content-Length: " + std::to_string(body.size()) + "\n";
    std::string m = lineEnds(head + "\n") + body;
    switch (form) {
      case SampleForm::kMessages: return m;
      case SampleForm::kGitCommits: {
        // Commit times grow by a second from a fixed start, so the stream doesn't depend on the
        // clock. Both data lengths have to be exact, the subject's with its newline, or
        // fast-import would misread the next command. Each blob sets mark :1 anew. The commands
        // keep plain newlines even with --crlf; only the message is converted.
        ++commits_;
        const std::string subject = p.subject.empty() ? "(no subject)" : p.subject;
        return format("blob\nmark :1\ndata %zu\n", m.size()) + m +
               format("\ncommit refs/heads/master\ncommitter Sample List <list@example.org> %llu +0000\n"
                      "data %zu\n",
                      static_cast<unsigned long long>(1500000000 + commits_), subject.size() + 1) +
               subject + "\nM 100644 :1 m\n\n";
      }
      default: return m + lineEnds("\n");  // the empty line that ends the message
    }
  }

 private:
  Kind kindFor(uint64_t i) {
    // No draw is taken here or for the opening kinds, so --clean shifts the draws that follow and
    // doesn't just leave out the bad messages.
    if (!o_.damage) return Kind::kGood;
    // The first few show every kind in even a small file.
    static const Kind kOpening[] = {Kind::kGood,    Kind::kNoId,     Kind::kGood,
                                    Kind::kNoDate,  Kind::kBadDate,  Kind::kNoAuthor,
                                    Kind::kGarbage, Kind::kDuplicate, Kind::kGood,
                                    Kind::kNoId,    Kind::kDuplicate};
    if (i < sizeof kOpening / sizeof kOpening[0]) return kOpening[i];
    // Of 1000 rolls, 10 repeat a message, 30 lack an id, and 4 each have no date, a bad date, no
    // author or garbage; the other 944 are good.
    const int roll = rng_.below(1000);
    if (roll < 10) return Kind::kDuplicate;
    if (roll < 40) return Kind::kNoId;
    if (roll < 44) return Kind::kNoDate;
    if (roll < 48) return Kind::kBadDate;
    if (roll < 52) return Kind::kNoAuthor;
    if (roll < 56) return Kind::kGarbage;
    return Kind::kGood;
  }

  void one(uint64_t i, Kind kind) {
    ++tally_.messages;
    if (kind == Kind::kDuplicate) {
      // A repeat counts as a message and a duplicate, but not again for its author or hour. It is
      // rendered from stored Parts, so no content is drawn anew. With nothing stored yet the
      // message becomes a good one.
      if (!recent_.empty()) {
        ++tally_.duplicates;
        emit(render(recent_[static_cast<size_t>(rng_.below(static_cast<int>(recent_.size())))]));
        return;
      }
      kind = Kind::kGood;
    }
    const Author* picked;
    int64_t utcSeconds;
    const Zone* zoneOf;
    // A history draws the local time and takes the zone off for UTC: 10:00 at +0530 is 04:30 UTC.
    // Without one, UTC is drawn and the local time follows from it, which keeps the UTC times
    // within the fixed span.
    if (history_) {
      const auto [index, local] = history_->message(rng_);
      picked = &authors_[index];
      zoneOf = &kZones[picked->zone];
      utcSeconds = local - zoneOf->minutes * 60;
    } else {
      picked = &authors_[static_cast<size_t>(rng_.below(static_cast<int>(authors_.size())))];
      utcSeconds = kFirstSecond + static_cast<int64_t>(rng_.next() % kSpan);
      zoneOf = &rng_.pick(kZones);
    }
    const Author& author = *picked;
    const Zone& zone = *zoneOf;
    const Civil utc = civilOf(utcSeconds);
    const Civil local = civilOf(utcSeconds + zone.minutes * 60);
    // The index keeps ids distinct whatever the random part.
    std::string id = format("%llu.%llx@%s", static_cast<unsigned long long>(i),
                            static_cast<unsigned long long>(rng_.next() & 0xFFFFFF),
                            rng_.pick(kDomains));
    Parts text;
    if (o_.csv) {
      text.row = csvRow(i, kind, author, local, zone, id);
    } else {
      text = mboxMessage(i, kind, author, local, zone, id);
    }
    switch (kind) {
      case Kind::kNoDate: ++tally_.skipped["no date"]; break;
      case Kind::kBadDate: ++tally_.skipped["bad date"]; break;
      case Kind::kNoAuthor: ++tally_.skipped["no author"]; break;
      case Kind::kGarbage: ++tally_.skipped["malformed"]; break;
      // A message without an id lands here too: it is usable and counted. Only counted messages
      // enter recent_, so a duplicate can't repeat a damaged one. Once 64 are held, a new one
      // replaces one at random, which bounds the memory.
      default:
        countMessage(tally_, asParsed(local), asParsed(utc), author.address, author.name);
        if (recent_.size() < 64) {
          recent_.push_back(text);
        } else {
          recent_[static_cast<size_t>(rng_.below(64))] = text;
        }
        break;
    }
    emit(render(text));
  }

  std::string csvRow(uint64_t i, Kind kind, const Author& a, const Civil& local, const Zone& zone,
                     const std::string& id) {
    if (kind == Kind::kGarbage) return "garbage row " + std::to_string(i) + "\n";
    std::string time = isoTimeText(local, zone, rng_);
    if (kind == Kind::kNoDate) time.clear();
    // Bad in two ways: plain words, or the right form for a day that doesn't exist, 30 February.
    if (kind == Kind::kBadDate) time = rng_.chance(50) ? "yesterday" : "2003-02-30T10:00:00Z";
    const std::string rowId = kind == Kind::kNoId ? "noid-" + std::to_string(i) : id;
    const std::string author = kind == Kind::kNoAuthor ? std::string() : a.address;
    return csvField(rowId, rng_.chance(10)) + "," + csvField(time, rng_.chance(10)) + "," +
           csvField(author, rng_.chance(10)) + "," + csvField(a.name, rng_.chance(20)) + "\n";
  }

  // Collects the header fields, damages and partly shuffles them, notes where the author's From
  // ended up, then fills the body. Line ends and quoting are left open, as render settles both for
  // the form.
  Parts mboxMessage(uint64_t i, Kind kind, const Author& a, const Civil& local,
                    const Zone& zone, const std::string& id) {
    Parts m;
    // The From line holds another sender and the delivery time: never read.
    const Civil delivered = civilOf(kFirstSecond + static_cast<int64_t>(rng_.next() % kSpan));
    m.sender = rng_.chance(10) ? "MAILER-DAEMON" : authors_[0].address;
    m.delivered = format("%s %s %2d %02d:%02d:%02d %04d", kDayNames[delivered.weekday],
                         kMonthNames[delivered.month - 1], delivered.day, delivered.hour,
                         delivered.minute, delivered.second, delivered.year);
    std::vector<std::string> fields;
    if (rng_.chance(50))
      fields.push_back("Return-Path: <" + a.address + ">");
    if (rng_.chance(60))
      fields.push_back("Received: from relay.example.net (relay.example.net [192.0.2.7])\n\tby "
                       "mx.example.com with SMTP id " + std::to_string(i) + ";\n\t" +
                       mailDateText(local, zone, rng_));
    if (kind != Kind::kNoId) {
      // Rolls 0 to 2 give the unusual spellings: other letter case, or the id on a folded line. A
      // reader has to take them for the same field.
      const int form = rng_.below(10);
      const char* name = form == 0 ? "Message-Id" : form == 1 ? "MESSAGE-ID" : "Message-ID";
      fields.push_back(std::string(name) + (form == 2 ? ":\n <" : ": <") + id + ">");
    } else if (rng_.chance(30)) {
      fields.push_back(rng_.chance(50) ? "Message-ID: <>" : "Message-ID:");
    }
    if (kind != Kind::kNoDate) {
      // The bad dates are either words or well formed with a value out of range, such as 31 April
      // or hour 25. The list is a temporary that lives until the string has been made from its
      // element.
      std::string date = kind == Kind::kBadDate
                             ? rng_.pick({"Yesterday at noon", "Tue, 31 Apr 2003 10:00:00 +0000",
                                          "Tue, 1 Jul 2003 25:10:00 +0000", "sometime in 2003"})
                             : mailDateText(local, zone, rng_);
      if (kind != Kind::kBadDate && rng_.chance(5)) {
        // The newline goes in front of the blank, so the next line starts with white space and
        // reads as a continuation. In a date ending in "(local time)" the last blank lies inside
        // the comment.
        const size_t blank = date.rfind(' ');
        date = date.substr(0, blank) + "\n" + date.substr(blank);  // folded before the zone
      }
      fields.push_back((rng_.chance(10) ? "DATE: " : "Date: ") + date);
    }
    std::string authorField;
    if (kind != Kind::kNoAuthor) {
      authorField = (rng_.chance(10) ? "from: " : "From: ") + fromValue(a, rng_);
      fields.push_back(authorField);
    } else if (rng_.chance(50)) {
      // A name with no address: the field is present, yet the message is tallied as having no
      // author.
      fields.push_back("From: Undisclosed Sender");
    }
    if (rng_.chance(70)) fields.push_back("To: section-12@example.com");
    std::string subject = std::string(rng_.chance(40) ? "Re: " : "") + rng_.pick(kTopics);
    // Messages without an id differ in their subject: their ids are made from it.
    if (kind == Kind::kNoId) subject += " #" + std::to_string(i);
    if (rng_.chance(10)) subject += "\n (continued on a folded line)";
    fields.push_back("Subject: " + subject);
    m.subject = subject.substr(0, subject.find('\n'));
    if (rng_.chance(40))
      fields.push_back("Content-Type: text/plain;\n\tcharset=\"iso-8859-1\"\nMIME-Version: 1.0");
    if (kind == Kind::kGarbage) {
      // The place can be anywhere from before the first field to after the last. The NUL is added
      // as a string of its own, since a plain literal would end at it.
      const size_t at = static_cast<size_t>(rng_.below(static_cast<int>(fields.size()) + 1));
      fields.insert(fields.begin() + static_cast<long>(at),
                    std::string("\x01\x02\xFE\xFF garbage \x7F\xC3", 15) + std::string(1, '\0') + "x");
    }
    // The wanted fields anywhere among the rest.
    for (size_t k = fields.size(); k > 1; --k)
      if (rng_.chance(30)) std::swap(fields[k - 1], fields[static_cast<size_t>(rng_.below(static_cast<int>(k)))]);
    // A second Date and From after the first: the first counts.
    if (kind == Kind::kGood || kind == Kind::kNoId) {
      // Added after the swaps, which could otherwise move it ahead of the real one.
      if (rng_.chance(3)) fields.push_back("Date: not this one");
      if (rng_.chance(3)) fields.push_back("From: not-this-one@example.com");
    }
    // The From field is found by its text, as the swaps may have moved it. Without an author, from
    // stays -1 and render uses the fields as they are. atFrom is made whatever the form, so
    // bodyRng_ takes the same draws and the bodies agree between forms.
    for (size_t k = 0; k < fields.size() && !authorField.empty(); ++k) {
      if (fields[k] != authorField) continue;
      m.from = static_cast<int>(k);
      m.atFrom = "From: " + atForm(mixedCase(a.address, bodyRng_)) + listServerName(a.name);
      break;
    }
    m.fields = std::move(fields);
    const size_t target = o_.bulk ? 1000 + static_cast<size_t>(rng_.below(1000))
                                  : static_cast<size_t>(rng_.below(400));
    std::string body;
    // Measured as when paragraphs opening with "From " were written
    // ">From ", so that the draws, and the messages, stay as they were.
    size_t quoted = 0;
    // Adds whole paragraphs until the target is reached, so a body can run past it by up to a
    // paragraph, and a target of 0 leaves it empty.
    while (body.size() + quoted < target) {
      if (!body.empty()) body += "\n";
      const std::string& p = paragraphs_[static_cast<size_t>(rng_.below(static_cast<int>(paragraphs_.size())))];
      body += p;
      if (p.compare(0, 5, "From ") == 0) ++quoted;
    }
    // "From " lines after empty lines that are no separators, and now and
    // then a mail quoted whole; one whose first line is in the separators'
    // form only where the header block can be read, as mboxcl2 files need
    // its Content-Length to pass over it.
    const int extra = bodyRng_.below(100);
    if (extra < 8) {
      body += "\n" + std::string(bodyRng_.pick(kProse)) + "\n";
    } else if (extra < 12) {
      body += quotedMail(bodyRng_, i, false);
    } else if (extra < 16 && kind != Kind::kGarbage) {
      body += quotedMail(bodyRng_, i, true);
    }
    m.body = std::move(body);
    return m;
  }

  // The name as a comment after the address: encoded words where it is
  // not plain ASCII.
  std::string listServerName(const std::string& name) {
    if (name.empty()) return "";
    // Brackets, quotes and backslashes have a meaning inside a comment, so a name with one of them
    // goes into an encoded word although it is ASCII.
    if (isAscii(name) && name.find_first_of("()\\\"") == std::string::npos) return " (" + name + ")";
    return " (" + encodedWord("utf-8", bodyRng_.chance(50) ? 'B' : 'Q', name) + ")";
  }

  // Expects bare newlines: text passed through twice would get two CRs per line.
  std::string lineEnds(const std::string& text) const {
    if (!o_.crlf) return text;
    std::string out;
    for (char c : text) {
      if (c == '\n') out += '\r';
      out += c;
    }
    return out;
  }

  // `text` with its line ends as asked for already.
  void emit(const std::string& text) {
    // One call per message file.
    if (o_.form == SampleForm::kMessages && !o_.csv) {
      write_(text);
      return;
    }
    out_ += text;
    // Checked after a whole text is added, so a piece ends between messages and usually holds many
    // of them.
    if (out_.size() >= (1 << 20)) flush();
  }
  void flush() {
    // The view is valid only during the call, as out_ is cleared right after; a callback that
    // keeps the bytes has to copy them. An empty buffer makes no call.
    if (!out_.empty()) write_(out_);
    out_.clear();
  }

  const SampleOptions& o_;
  const std::function<void(std::string_view)>& write_;
  Rng rng_;
  Rng bodyRng_;  // what bodies hold beyond the paragraphs, leaving rng_'s draws as they were
  uint64_t commits_ = 0;
  std::vector<Author> authors_;
  std::vector<std::string> paragraphs_;
  std::optional<ProjectHistory> history_;
  std::vector<Parts> recent_;  // usable messages, for duplicates
  std::string out_;
  Tally tally_;
};

}  // namespace

// The writer is a temporary that ends within this call, so the references it holds to both
// arguments stay valid throughout.
Tally writeSample(const SampleOptions& options, const std::function<void(std::string_view)>& write) {
  return SampleWriter(options, write).run();
}

}  // namespace palimber::archive_tools
