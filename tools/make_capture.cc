// make_capture: writes captured message files for tests, benchmarks and
// the sample section. See kUsage.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/civil_date.h"
#include "core/packed_date.h"
#include "tools/capture_format.h"
#include "tools/tool_options.h"

using namespace palimber;

namespace {

// Writes captured message files, either one small file spelled out on the command line or a whole
// directory of generated ones. For a single file, the typed strings are converted first, then
// copied into the structs of capture_format.h and built into bytes; damage is applied to those
// bytes, and only then is the output file opened. The two directory commands draw authors, times
// and texts from one Rng each, so an added, dropped or moved draw changes everything generated
// after it. Bad arguments and failed writes end the process at once with status 2.
const char kUsage[] =
    "usage:\n"
    "  make_capture type3 OUT --section S --header DATE [--msg MSG ...] [damage]\n"
    "  make_capture type2 OUT --section S --header DATE --msg MSG [damage]\n"
    "  make_capture sample --dir DIR --section S\n"
    "  make_capture bulk --dir DIR --section S --files F --per-file M --authors A --seed N\n"
    "                    [--number-step K]\n"
    "\n"
    "  DATE  YYYY-MM-DD or YYYY-MM-DD,HH (header hour, default 21)\n"
    "  MSG   NUM,YYYY-MM-DD,HH,USERIDTEXT, split on the first three commas only,\n"
    "        so USERIDTEXT may hold commas (12345,6789). Year 1970 to 2225, month,\n"
    "        day and hour 0 to 255 are written as they are, so damaged dates and\n"
    "        hours can be made (hour 40, year 2040).\n"
    "  Filler (subjects, names, message texts) sits in the fields the reader\n"
    "  steps over, so that every skip is exercised; --bare leaves it out.\n"
    "\n"
    "damage, applied after the file is built (skips are 16-bit, -32768 to 65535):\n"
    "  --signature XYZ     bytes 0 to 2 (shorter text is padded with zero bytes)\n"
    "  --type N            file type byte at offset 9\n"
    "  --header-skip N     headerSkip at offset 7 (second part at 9 + N)\n"
    "  --part-skip N       partSkip at S (type 2: block at P + N; type 3: first entry)\n"
    "  --record-skip K:N   recordSkip of the K-th entry (from 1): trailer at R + N\n"
    "  --trailer-skip K:N  trailerSkip of the K-th entry: next entry at T + 2 + N\n"
    "  --pad N             append N filler bytes\n"
    "  --poke OFF:BYTE     set the byte at offset OFF (after --pad)\n"
    "  --truncate N        cut the file to N bytes (last)\n"
    "\n"
    "sample: a section of 14 months (1995-11 to 1996-12) from a few hundred\n"
    "  authors, as type-3 files YYMMA.CAP / YYMMB.CAP (first and second half of\n"
    "  each month, overlapping by two days) and type-2 files YYMMSn.CAP, one of\n"
    "  them (YYMMX1.CAP) of the next section. Always the same files.\n"
    "bulk: F type-3 files Bnnnnn.CAP of M messages each, numbers unique across\n"
    "  files and shuffled within a file, A authors, dates from 1995 to 2000.\n"
    "  --number-step K spaces the numbers K apart (default 1); 65536 makes\n"
    "  numbers that all share their low 16 bits, the worst case for a hash\n"
    "  table that looks at the low bits.\n";

// For failures that the usage text would not help with, such as a path that cannot be created. It
// never returns, so callers need no error path of their own.
[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "make_capture: %s\n", why.c_str());
  std::exit(2);
}

// Exits with the same status 2 as fail; a calling script can tell the two apart only by the text
// on stderr.
[[noreturn]] void usageError(const std::string& why) {
  std::fprintf(stderr, "make_capture: %s\n\n%s", why.c_str(), kUsage);
  std::exit(2);
}

// Accepts a whole decimal number from lo to hi, both included. The caller's bounds also make its
// later cast to a narrower type lossless.
long long parseInt(const std::string& text, long long lo, long long hi, const char* what) {
  // strtoll reports overflow through errno and does not clear it on success, so a value left by an
  // earlier call would look like a failure here.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  // Empty text needs its own test: strtoll would return 0 with end on the terminator, as if a zero
  // had been read. The test of *end refuses trailing characters, as in "12x".
  if (text.empty() || errno != 0 || *end != '\0' || v < lo || v > hi)
    usageError(std::string("bad ") + what + ": '" + text + "'");
  return v;
}

// Returns at most `fields` parts, the last holding the rest with its separators. With ',' and 4,
// "7,1996-02-30,40,12345,6789" gives "7", "1996-02-30", "40" and "12345,6789". Too few separators
// give fewer parts, so callers check the size.
std::vector<std::string> splitFirst(const std::string& text, char sep, size_t fields) {
  std::vector<std::string> out;
  size_t start = 0;
  while (out.size() + 1 < fields) {
    const size_t at = text.find(sep, start);
    if (at == std::string::npos) break;
    out.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  out.push_back(text.substr(start));
  return out;
}

// ---- calendar -------------------------------------------------------------

int daysFromCivil(int y, int m, int d) { return static_cast<int>(palimber::daysFromCivil(y, m, d)); }

// Callers take 0 and 6 as the weekend and use the result as an index into seven factors.
int weekdayOfDay(int days) { return palimber::weekdayOfDays(days); }

// Starts from a day number, so generated stamps carry real calendar dates, unlike those from
// parseDate.
CapturedTimestamp stampOfDay(int days, int hour, int minute, int second = 0) {
  const palimber::CivilDate c = palimber::civilFromDays(days);
  return capture::stamp(static_cast<int>(c.year), c.month, c.day, hour, minute, second);
}

// "YYYY-MM-DD" into raw timestamp bytes; fields outside the calendar are
// written as given, which is how damaged stamps are made.
CapturedTimestamp parseDate(const std::string& text, int hour) {
  // The third part keeps any further dashes, so "1996-01-02-03" is split into three parts but then
  // refused by parseInt as a day.
  const std::vector<std::string> f = splitFirst(text, '-', 3);
  if (f.size() != 3) usageError("bad date '" + text + "' (want YYYY-MM-DD)");
  // 256 years are allowed, counted from 1970. Month and day are held to 0 to 255 only, so
  // 1996-02-30 and month 13 pass.
  const int y = static_cast<int>(parseInt(f[0], 1970, 1970 + 255, "year"));
  const int m = static_cast<int>(parseInt(f[1], 0, 255, "month"));
  const int d = static_cast<int>(parseInt(f[2], 0, 255, "day"));
  return capture::stamp(y, m, d, hour);
}

// ---- deterministic randomness ---------------------------------------------

class Rng {
 public:
  // The whole state is this one 64-bit value, so equal seeds give equal sequences. The arithmetic
  // is unsigned and wraps by definition.
  explicit Rng(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
  // This is the SplitMix64 step: add an odd constant to the state, then mix a copy of it with
  // shifts and multiplications. Changing a constant or a shift changes all generated files.
  uint64_t next() {
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Keeps the top 53 bits, which a double holds exactly, and scales them by 2 to the power of -53.
  // The result can be 0 but stays below 1, which the index calculations rely on.
  double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
  // Gives 0 to n - 1. n must be positive: zero would divide by zero, and a negative value would
  // turn into a huge unsigned one.
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
  // Both ends are included: range(2, 4) is 2 + below(3), thus 2, 3 or 4.
  int range(int lo, int hi) { return lo + below(hi - lo + 1); }

 private:
  uint64_t s_;
};

// Picks an index by weight.
class WeightedPick {
 public:
  // Stores running sums, so weights 1 and 3 become 1 and 4. At least one weight is needed, since
  // pick reads the last sum.
  explicit WeightedPick(const std::vector<double>& weights) {
    double sum = 0;
    for (double w : weights) cumulative_.push_back(sum += w);
  }
  // Scales a draw to the total and finds the first sum greater than it. With sums 1 and 4, a draw
  // of 0.5 gives index 0 and a draw of 1.0 gives index 1, so index 1 comes up three times as
  // often.
  int pick(Rng& rng) const {
    const double x = rng.unit() * cumulative_.back();
    return static_cast<int>(std::upper_bound(cumulative_.begin(), cumulative_.end(), x) -
                            cumulative_.begin());
  }

 private:
  // Must not decrease, or the binary search in pick is invalid; weights therefore may not be
  // negative.
  std::vector<double> cumulative_;
};

// Messages per hour of the day: quiet nights, a lunch bump, evening peak.
const double kWeekdayHours[24] = {3.5, 2, 1.2, 0.7, 0.5, 0.5, 1, 2.5, 4, 5, 5.5, 5.5,
                                  6.5, 6, 5.5, 5.5, 6, 7, 8.5, 10.5, 12, 12, 9.5, 6};
// Weekends start later and spread over the afternoon.
const double kWeekendHours[24] = {4.5, 3, 2, 1.2, 0.8, 0.5, 0.5, 0.8, 1.5, 3, 5, 6.5,
                                  7, 7.5, 7.5, 7.5, 7.5, 8, 8.5, 9.5, 10.5, 10, 8, 6};
// The values serve as table indexes in runSample, and kProfiles is their count, so a new profile
// belongs before it.
enum Profile { kEvening, kNightOwl, kOffice, kProfiles };

// Copies the 24 base weights and raises some for the profile; kEvening keeps them as they are. The
// sum need not be kept, because WeightedPick scales by whatever total results.
WeightedPick hourTable(Profile profile, bool weekend) {
  std::vector<double> w(weekend ? kWeekendHours : kWeekdayHours,
                        (weekend ? kWeekendHours : kWeekdayHours) + 24);
  for (int h = 0; h < 24; ++h) {
    // The night span crosses midnight, hence "or" between the two tests. At hour 23 on a weekday
    // the weight 6 becomes 21.
    if (profile == kNightOwl && (h >= 22 || h <= 3)) w[h] *= 3.5;
    if (profile == kOffice && !weekend && h >= 9 && h <= 17) w[h] *= 2.5;
  }
  return WeightedPick(w);
}

// ---- filler ---------------------------------------------------------------

const char* const kTopics[] = {
    "Modem init strings",      "28.8 or 14.4?",          "IRQ conflict after upgrade",
    "Best offline reader",     "Printer prints garbage", "Memory manager settings",
    "Disk compression safe?",  "New sound card",         "Scanner recommendations",
    "Backup to tape",          "CD-ROM driver won't load", "Fax software",
    "Slow downloads at night", "Virus warning",          "Laptop batteries",
    "Upgrading to a Pentium",  "Network card setup",     "Screen flicker",
    "Shareware registration",  "Keyboard macros",        "Lost boot sector",
    "Mouse jumps around",      "Spreadsheet formulas",   "Word processor fonts",
    "Serial port speeds",      "Game controller",        "Dial-in scripts",
    "Hard disk noises",        "Monitor sizes",          "Help with batch files",
    "Welcome new members",     "Section library uploads", "Weekend chat",
    "Buying used hardware",    "Power supply fan",       "Graphics formats",
};
// These lists are drawn from by index modulo their length, so adding or removing an entry also
// changes which of the others are picked.
const char* const kFirstNames[] = {
    "Ann", "Bill", "Carol", "Dave", "Edith", "Frank", "Grace", "Hal", "Irene", "Jack",
    "Karen", "Leo", "Mary", "Ned", "Olga", "Paul", "Quinn", "Rita", "Sam", "Tina",
    "Uwe", "Vera", "Walt", "Xenia", "Yusuf", "Zoe", "Barbara", "Chris", "Doris", "Emil",
};
const char* const kLastNames[] = {
    "Abbott", "Baker", "Carter", "Dunn", "Ellis", "Fischer", "Gray", "Hughes", "Ivers",
    "Jensen", "Klein", "Lopez", "Moreau", "Nolan", "Olsen", "Price", "Quigley", "Reyes",
    "Schmidt", "Turner", "Ullman", "Vance", "Walsh", "Young", "Zimmer", "Brandt", "Costa",
};
const char* const kSentences[] = {
    "Thanks for the tip, that did it.",
    "Have you checked the settings in the setup program?",
    "I had the same trouble last month.",
    "Try a lower speed first and see if it holds.",
    "The manual says nothing about this.",
    "Which version are you running?",
    "It works fine here with the default settings.",
    "Look in the section library, there is a file about it.",
    "I would call the vendor's support line.",
    "Good luck, and let us know how it goes.",
    "That sounds like a hardware fault to me.",
    "Mine does exactly the same since the upgrade.",
};

// The length is deduced from the array type, so a list passed as a plain pointer does not compile.
// Uses one draw.
template <size_t N>
const char* pick(const char* const (&list)[N], Rng& rng) {
  return list[rng.below(static_cast<int>(N))];
}

// Takes one draw per sentence. With zero sentences only the line end remains.
std::string bodyText(Rng& rng, int sentences) {
  std::string s;
  for (int i = 0; i < sentences; ++i) {
    if (i) s += ' ';
    s += pick(kSentences, rng);
  }
  return s + "\r\n";
}

// Makes a counted text as a separate string, for the filler that goes into the structs' plain byte
// fields.
std::string counted(const std::string& text) {
  std::string out;
  capture::putCountedText(out, text);
  return out;
}

// ---- file output ----------------------------------------------------------

void writeFile(const std::string& path, const std::string& bytes) {
  // Binary mode keeps the "\r\n" in the texts and the raw bytes unchanged on platforms that
  // translate line ends. An existing file is replaced.
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) fail("cannot create " + path + ": " + std::strerror(errno));
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Buffered bytes may fail to reach the disk only at fclose, so its result counts too. It stands
  // first in the condition so that the file is closed even after a short write.
  if (std::fclose(f) != 0 || !ok) fail("cannot write " + path + ": " + std::strerror(errno));
}

// An empty directory gives the bare name, relative to the current directory; "out" and "out/" give
// the same path.
std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// ---- type2 / type3 fixtures -----------------------------------------------

struct MsgSpec {
  int32_t number;
  // Raw stamp bytes, possibly outside the calendar; do not convert them to a day number without a
  // check.
  CapturedTimestamp stamp;
  std::string userid;
};

// Converted and range-checked form of FixtureArgs. An empty optional leaves the choice to the
// builder. section and header are set in every result of fixtureOptions, and the builders
// dereference them without asking.
struct FixtureOptions {
  std::string out;
  std::optional<int> section;
  std::optional<CapturedTimestamp> header;
  std::vector<MsgSpec> msgs;
  std::optional<std::string> signature;
  std::optional<int> fileType;
  std::optional<int32_t> headerSkip, partSkip;
  // Keyed by entry number, counted from 1. If the same entry is named twice, the later value
  // replaces the earlier.
  std::map<int, int32_t> recordSkips, trailerSkips;
  long long pad = 0;
  std::optional<long long> truncate;
  // Kept in command-line order, so of two pokes at one offset the later wins.
  std::vector<std::pair<long long, int>> pokes;
  bool bare = false;
};

// Hour and date fields are checked only for fitting a byte; the userid is taken as typed, commas
// included, and may be empty.
MsgSpec parseMsg(const std::string& text) {
  const std::vector<std::string> f = splitFirst(text, ',', 4);
  if (f.size() != 4) usageError("bad --msg '" + text + "' (want NUM,YYYY-MM-DD,HH,USERID)");
  MsgSpec m;
  m.number = static_cast<int32_t>(parseInt(f[0], INT32_MIN, INT32_MAX, "message number"));
  m.stamp = parseDate(f[1], static_cast<int>(parseInt(f[2], 0, 255, "hour")));
  m.userid = f[3];
  return m;
}

// The range covers both readings of 16 bits, signed and unsigned: -1 and 65535 stand for the same
// bit pattern.
int32_t parseSkip(const std::string& text) {
  return static_cast<int32_t>(parseInt(text, -32768, 65535, "skip"));
}

// "2:-1" sets the skip of the second entry to -1. Whether that entry exists is checked in
// buildType3, where the number of messages is known.
void parseEntrySkip(const std::string& text, std::map<int, int32_t>& into) {
  const std::vector<std::string> f = splitFirst(text, ':', 2);
  if (f.size() != 2) usageError("bad entry skip '" + text + "' (want K:N)");
  into[static_cast<int>(parseInt(f[0], 1, 1 << 30, "entry"))] = parseSkip(f[1]);
}

// The options of type2 and type3 as typed; checked and converted once the
// command line is read, so that every bad value names itself.
struct FixtureArgs {
  std::string out, section, header, signature, fileType, headerSkip, partSkip, pad, truncate;
  std::vector<std::string> msgs, recordSkips, trailerSkips, pokes;
  bool bare = false;
};

// Called for both type2 and type3 with the same FixtureArgs. Options that make no sense for type2,
// such as --record-skip, are still parsed there and refused in buildType2.
void addFixtureOptions(CLI::App& cmd, FixtureArgs& a) {
  cmd.add_option("OUT", a.out)->required();
  cmd.add_option("--section", a.section)->required();
  cmd.add_option("--header", a.header)->required();
  // One value per occurrence, so that OUT may follow any of them.
  cmd.add_option("--msg", a.msgs)->allow_extra_args(false);
  cmd.add_option("--record-skip", a.recordSkips)->allow_extra_args(false);
  cmd.add_option("--trailer-skip", a.trailerSkips)->allow_extra_args(false);
  cmd.add_option("--poke", a.pokes)->allow_extra_args(false);
  cmd.add_flag("--bare", a.bare);
  cmd.add_option("--signature", a.signature);
  cmd.add_option("--type", a.fileType);
  cmd.add_option("--header-skip", a.headerSkip);
  cmd.add_option("--part-skip", a.partSkip);
  cmd.add_option("--pad", a.pad);
  cmd.add_option("--truncate", a.truncate);
}

FixtureOptions fixtureOptions(const CLI::App& cmd, const FixtureArgs& a) {
  // Asks the parser whether an option was typed, since an empty string in FixtureArgs cannot tell
  // that apart from an empty value.
  const auto given = [&](const char* name) { return cmd.count(name) > 0; };
  FixtureOptions o;
  o.out = a.out;
  o.bare = a.bare;
  o.section = static_cast<int>(parseInt(a.section, 0, 255, "section"));
  // "1996-03-01" leaves one part and gets hour 21; "1996-03-01,7" gives hour 7. In
  // "1996-03-01,7,8" the hour is "7,8", which parseInt refuses.
  const std::vector<std::string> h = splitFirst(a.header, ',', 2);
  const int hour = h.size() == 2 ? static_cast<int>(parseInt(h[1], 0, 255, "hour")) : 21;
  o.header = parseDate(h[0], hour);
  for (const std::string& m : a.msgs) o.msgs.push_back(parseMsg(m));
  if (given("--signature")) {
    if (a.signature.size() > 3) usageError("--signature takes at most 3 bytes");
    o.signature = a.signature;
  }
  if (given("--type")) o.fileType = static_cast<int>(parseInt(a.fileType, 0, 255, "file type"));
  if (given("--header-skip")) o.headerSkip = parseSkip(a.headerSkip);
  if (given("--part-skip")) o.partSkip = parseSkip(a.partSkip);
  for (const std::string& k : a.recordSkips) parseEntrySkip(k, o.recordSkips);
  for (const std::string& k : a.trailerSkips) parseEntrySkip(k, o.trailerSkips);
  if (given("--pad")) o.pad = parseInt(a.pad, 0, 1 << 30, "pad");
  // Kept optional because 0 is a real request: it cuts the file to nothing.
  if (given("--truncate")) o.truncate = parseInt(a.truncate, 0, 1LL << 40, "truncate");
  for (const std::string& v : a.pokes) {
    const std::vector<std::string> f = splitFirst(v, ':', 2);
    if (f.size() != 2) usageError("bad --poke '" + v + "' (want OFF:BYTE)");
    // The bound here is only a rough one. The real limit is the length after padding, which
    // applyDamage checks.
    o.pokes.emplace_back(parseInt(f[0], 0, 1LL << 40, "offset"),
                         static_cast<int>(parseInt(f[1], 0, 255, "byte")));
  }
  return o;
}

// Shared by both file types. Empty optionals are passed on as such, so the builder still fills in
// the file type and the skip that fit.
capture::Header fixtureHeader(const FixtureOptions& o) {
  capture::Header h;
  h.stamp = *o.header;
  if (o.signature) h.signature = *o.signature;
  h.fileType = o.fileType;
  h.headerSkip = o.headerSkip;
  // This filler lies between the header stamp and the second part, so a reader must follow
  // headerSkip to get past it.
  if (!o.bare) h.afterStamp = counted("Section " + std::to_string(*o.section) + " capture");
  return h;
}

// Subject and text are derived from the number, so that a message found in the output can be
// traced to its --msg.
std::string subjectOf(int32_t number) { return "Re: message " + std::to_string(number); }
std::string bodyOf(int32_t number) { return "Text of message " + std::to_string(number) + ".\r\n"; }

// Entries keep the order of the --msg options, without sorting or removal of repeated numbers. No
// --msg at all gives a file without entries.
std::string buildType3(const FixtureOptions& o) {
  capture::SeriesFile f;
  f.header = fixtureHeader(o);
  f.section = *o.section;
  f.partSkip = o.partSkip;
  if (!o.bare) f.afterSection = counted("Forum section " + std::to_string(*o.section));
  for (size_t k = 0; k < o.msgs.size(); ++k) {
    const MsgSpec& m = o.msgs[k];
    capture::Entry e;
    e.number = m.number;
    e.stamp = m.stamp;
    e.userid = m.userid;
    if (!o.bare) {
      e.subject = subjectOf(m.number);
      e.beforeTrailer = counted("All");
      e.afterTrailer = bodyOf(m.number);
    }
    // Options count entries from 1 and the vector from 0, so --record-skip 2:50 changes o.msgs[1].
    const int key = static_cast<int>(k + 1);
    if (o.recordSkips.count(key)) e.recordSkip = o.recordSkips.at(key);
    if (o.trailerSkips.count(key)) e.trailerSkip = o.trailerSkips.at(key);
    f.entries.push_back(e);
  }
  // The loop above looks up only keys that have a message, so a number past the end would
  // otherwise be dropped without a word.
  for (const auto& [key, value] : o.recordSkips)
    if (key > static_cast<int>(o.msgs.size())) usageError("--record-skip names a missing entry");
  for (const auto& [key, value] : o.trailerSkips)
    if (key > static_cast<int>(o.msgs.size())) usageError("--trailer-skip names a missing entry");
  return capture::buildSeries(f);
}

std::string buildType2(const FixtureOptions& o) {
  // Must come before the access to msgs[0] below, which needs one element.
  if (o.msgs.size() != 1) usageError("type2 takes exactly one --msg");
  if (!o.recordSkips.empty() || !o.trailerSkips.empty())
    usageError("type2 files have no entry skips");
  const MsgSpec& m = o.msgs[0];
  capture::SingleFile f;
  f.header = fixtureHeader(o);
  f.stamp = m.stamp;
  f.userid = m.userid;
  f.partSkip = o.partSkip;
  f.number = m.number;
  f.section = *o.section;
  if (!o.bare) {
    f.firstText = subjectOf(m.number);
    f.secondText = "Member " + m.userid;
    f.afterTexts = counted("All");
    f.body = bodyOf(m.number);
  }
  return capture::buildSingle(f);
}

// The order is part of the command's meaning: pad, poke, truncate. A 100-byte file with --pad 10
// --poke 105:0 --truncate 106 grows to 110 bytes, gets its zero in the padding and ends as 106
// bytes with that zero last.
void applyDamage(const FixtureOptions& o, std::string& bytes) {
  for (long long i = 0; i < o.pad; ++i) bytes += static_cast<char>("filler  "[i % 8]);
  for (const auto& [offset, value] : o.pokes) {
    if (offset >= static_cast<long long>(bytes.size()))
      fail("--poke offset " + std::to_string(offset) + " lies past the end (" +
           std::to_string(bytes.size()) + " bytes)");
    bytes[static_cast<size_t>(offset)] = static_cast<char>(value);
  }
  // A length at or beyond the current size leaves the file alone; resize would otherwise lengthen
  // it with zero bytes.
  if (o.truncate && *o.truncate < static_cast<long long>(bytes.size()))
    bytes.resize(static_cast<size_t>(*o.truncate));
}

// The output is opened last, so a bad entry number or poke offset leaves an existing file
// untouched.
int runFixture(const FixtureOptions& o, bool series) {
  std::string bytes = series ? buildType3(o) : buildType2(o);
  applyDamage(o, bytes);
  writeFile(o.out, bytes);
  return 0;
}

// ---- sample section -------------------------------------------------------

struct Author {
  std::string userid;
  std::string name;
  Profile profile;
  int joinDay, leaveDay;  // active from join to leave, day numbers
};

// author and thread are indexes into the vectors of runSample, not pointers, because the thread
// list still grows while messages are made.
struct SampleMsg {
  int32_t number;
  int day, hour, minute;
  int author;
  int thread;
};

// firstNumber is the number of the message that opened the thread. It tells an opening message
// from a reply and orders the entries of a series file.
struct Thread {
  int32_t firstNumber;
  std::string subject;
};

// Draws until `count` distinct userids are found, so count must stay well below the number of
// possible ones. The position in the result matters: runSample gives earlier authors more
// messages.
std::vector<Author> makeAuthors(Rng& rng, int count, int firstDay, int lastDay) {
  std::set<std::string> seen;
  std::vector<Author> authors;
  while (static_cast<int>(authors.size()) < count) {
    Author a;
    // Six in ten get the first prefix range, two in ten the second and two in ten the third.
    const int kind = rng.below(10);
    const int prefix = kind < 6   ? rng.range(70000, 77999)
                       : kind < 8 ? rng.range(100000, 105999)
                                  : rng.range(10000, 19999);
    a.userid = std::to_string(prefix) + "," + std::to_string(rng.range(100, 7999));
    // A repeated userid is dropped before a name, profile or dates are drawn for it.
    if (!seen.insert(a.userid).second) continue;
    a.name = std::string(pick(kFirstNames, rng)) + " " + pick(kLastNames, rng);
    // 12 in 100 become night owls, 15 office writers and the other 73 evening writers.
    const int p = rng.below(100);
    a.profile = p < 12 ? kNightOwl : p < 27 ? kOffice : kEvening;
    // Author 0 must be among those active on all days, because runSample falls back on it.
    if (authors.size() < 8) {
      a.joinDay = firstDay - 1;  // the regulars are there all along
      a.leaveDay = lastDay + 1;
    } else {
      // For the sample's dates this reaches from 250 days before the start to 319 days after it.
      // Someone who joins early and leaves after 60 days may never be active; the date test in
      // runSample passes over them.
      a.joinDay = firstDay + rng.range(-250, (lastDay - firstDay) * 3 / 4);
      a.leaveDay = a.joinDay + rng.range(60, 700);
    }
    authors.push_back(a);
  }
  return authors;
}

// A day in March 1996 gives "9603", the start of the file names.
std::string yymm(int day) {
  const palimber::CivilDate c = palimber::civilFromDays(day);
  char buf[24];
  std::snprintf(buf, sizeof buf, "%02d%02d", static_cast<int>(c.year % 100), c.month);
  return buf;
}

// Each call draws the seconds, the addressee of a reply and the text afresh. Two entries made for
// one message share number, author, subject, day, hour and minute, while the rest may differ.
capture::Entry sampleEntry(const SampleMsg& m, const std::vector<Author>& authors,
                           const std::vector<Thread>& threads, Rng& rng) {
  capture::Entry e;
  e.number = m.number;
  e.stamp = stampOfDay(m.day, m.hour, m.minute, rng.below(60));
  const Thread& t = threads[static_cast<size_t>(m.thread)];
  e.subject = t.firstNumber == m.number ? t.subject : "Re: " + t.subject;
  e.userid = authors[static_cast<size_t>(m.author)].userid;
  e.beforeTrailer = counted(authors[static_cast<size_t>(m.author)].name) +
                    counted(t.firstNumber == m.number ? "All" : pick(kFirstNames, rng));
  e.afterTrailer = bodyText(rng, rng.range(1, 6));
  return e;
}

// Makes all messages in memory before writing, because numbers and threads run on across months
// and neighbouring files share days.
int runSample(const std::string& dir, int section) {
  Rng rng(19951101);
  const int firstDay = daysFromCivil(1995, 11, 1);
  const int lastDay = daysFromCivil(1996, 12, 31);
  std::vector<Author> authors = makeAuthors(rng, 340, firstDay, lastDay);
  // Weights fall with the position in the author list: 1 for the first, about 0.52 for the second
  // and 0.11 for the tenth.
  std::vector<double> activity;
  for (size_t i = 0; i < authors.size(); ++i)
    activity.push_back(1.0 / std::pow(static_cast<double>(i) + 1.0, 0.95));
  const WeightedPick pickAuthor(activity);
  // Filled in the order that the lookup below expects, profile * 2 + weekend: office writers on a
  // weekend use table 5 of 0 to 5.
  std::vector<WeightedPick> hours;
  for (int p = 0; p < kProfiles; ++p)
    for (int weekend = 0; weekend < 2; ++weekend)
      hours.push_back(hourTable(static_cast<Profile>(p), weekend != 0));
  const double weekdayFactor[7] = {0.65, 1.05, 1.1, 1.1, 1.05, 0.9, 0.55};

  std::vector<SampleMsg> msgs;
  std::vector<Thread> threads;
  int32_t number = 13407;
  for (int day = firstDay; day <= lastDay; ++day) {
    const int wd = weekdayOfDay(day);
    const palimber::CivilDate c = palimber::civilFromDays(day);
    // Traffic grows from 0.8 to 1.25 times the base over the period. The product with 0.45 comes
    // first, which makes the division a floating-point one.
    double rate = 26.0 * weekdayFactor[wd] * (0.8 + 0.45 * (day - firstDay) / (lastDay - firstDay));
    if (c.month == 7 || c.month == 8) rate *= 0.8;
    if (c.month == 12 && c.day >= 22) rate *= 0.55;
    // The random factor runs from 0.7 to just under 1.3. On the first day, a Wednesday, the rate
    // is 26 * 1.1 * 0.8 = 22.88, so 16 to 30 messages.
    const int count = static_cast<int>(std::lround(rate * (0.7 + 0.6 * rng.unit())));
    std::vector<SampleMsg> today;
    for (int i = 0; i < count; ++i) {
      SampleMsg m{};
      m.day = day;
      // Stands if 20 draws in a row hit authors who are not active on this day.
      m.author = 0;
      for (int tries = 0; tries < 20; ++tries) {
        const int a = pickAuthor.pick(rng);
        if (authors[static_cast<size_t>(a)].joinDay <= day &&
            day <= authors[static_cast<size_t>(a)].leaveDay) {
          m.author = a;
          break;
        }
      }
      const bool weekend = wd == 0 || wd == 6;
      // The hour depends on the author's profile, so the author has to be settled first.
      m.hour = hours[static_cast<size_t>(authors[static_cast<size_t>(m.author)].profile * 2 +
                                         (weekend ? 1 : 0))]
                   .pick(rng);
      m.minute = rng.below(60);
      today.push_back(m);
    }
    // Sorted before numbers are given out, so that numbers rise with time within the day as they
    // do from day to day.
    std::sort(today.begin(), today.end(), [](const SampleMsg& a, const SampleMsg& b) {
      return a.hour != b.hour ? a.hour < b.hour : a.minute < b.minute;
    });
    for (SampleMsg& m : today) {
      // Six times in 100 the number jumps by 2 to 4, leaving one to three unused. It grows at each
      // message, so numbers are unique.
      number += rng.below(100) < 6 ? rng.range(2, 4) : 1;  // gaps: messages deleted
      m.number = number;
      // Replies go to the 25 newest threads at most. The very first message finds none and must
      // open one.
      const int recent = std::min<int>(25, static_cast<int>(threads.size()));
      if (recent == 0 || rng.below(100) < 30) {
        threads.push_back(Thread{number, pick(kTopics, rng)});
        m.thread = static_cast<int>(threads.size()) - 1;
      } else {
        // Newer threads draw more replies.
        const int back = static_cast<int>(recent * rng.unit() * rng.unit());
        // The product of two draws leans towards 0 and stays below recent, so the index is valid.
        // With 25 threads and two draws of 0.5, the reply goes 6 threads back.
        m.thread = static_cast<int>(threads.size()) - 1 - back;
      }
      msgs.push_back(m);
    }
  }

  // Messages read one at a time and saved as single files: half of them
  // are in no series file.
  std::set<int32_t> singles, singleOnly;
  // Repeated picks do not count, so ten different messages result. Whenever the set reaches an
  // even size, the newest pick also goes into singleOnly, which makes five.
  while (singles.size() < 10) {
    const int32_t n = msgs[static_cast<size_t>(rng.below(static_cast<int>(msgs.size())))].number;
    if (singles.insert(n).second && singles.size() % 2 == 0) singleOnly.insert(n);
  }

  int seriesFiles = 0, singleFiles = 0;
  size_t taken = 0;
  for (int monthStart = firstDay; monthStart <= lastDay;) {
    const palimber::CivilDate c = palimber::civilFromDays(monthStart);
    const int nextMonth =
        c.month == 12 ? daysFromCivil(c.year + 1, 1, 1) : daysFromCivil(c.year, c.month + 1, 1);
    // The halves start on the 1st and the 16th; the third value closes the second half.
    const int halves[3] = {monthStart, monthStart + 15, nextMonth};
    for (int half = 0; half < 2; ++half) {
      // Each capture reaches back two days into the one before.
      const int from = halves[half] == firstDay ? firstDay : halves[half] - 2;
      // The last day is included. For January 1996, file A covers 30 December to 15 January and
      // file B covers 14 to 31 January.
      const int to = halves[half + 1] - 1;
      // Points into msgs, which must not grow from here on.
      std::vector<const SampleMsg*> in;
      for (const SampleMsg& m : msgs)
        if (m.day >= from && m.day <= to && !singleOnly.count(m.number)) in.push_back(&m);
      // Entries come in thread order, as the reader program lists them.
      std::stable_sort(in.begin(), in.end(), [&](const SampleMsg* a, const SampleMsg* b) {
        // msgs is in number order and the sort is stable, so within a thread an opening message
        // stays ahead of its replies.
        return threads[static_cast<size_t>(a->thread)].firstNumber <
               threads[static_cast<size_t>(b->thread)].firstNumber;
      });
      capture::SeriesFile f;
      // Dated the morning after the last day covered, later than all messages in the file.
      f.header.stamp = stampOfDay(to + 1, 7 + rng.below(3), rng.below(60));
      f.header.afterStamp = counted("Section " + std::to_string(section) + " - PC hardware");
      f.section = section;
      f.afterSection = counted("PC Hardware and Peripherals");
      for (const SampleMsg* m : in) f.entries.push_back(sampleEntry(*m, authors, threads, rng));
      writeFile(joinPath(dir, yymm(monthStart) + (half == 0 ? "A" : "B") + ".CAP"),
                capture::buildSeries(f));
      ++seriesFiles;
      // Messages in the overlapping days count once per file, so this is a count of entries, not
      // of distinct messages.
      taken += in.size();
    }
    monthStart = nextMonth;
  }

  // Runs on over all months, so the names end in S1 to S10 across the sample.
  int index = 0;
  for (const SampleMsg& m : msgs) {
    if (!singles.count(m.number)) continue;
    const capture::Entry e = sampleEntry(m, authors, threads, rng);
    capture::SingleFile f;
    f.header.stamp = stampOfDay(m.day, 23, rng.below(60));
    f.stamp = e.stamp;
    f.firstText = e.subject;
    f.secondText = authors[static_cast<size_t>(m.author)].name;
    f.userid = e.userid;
    f.afterTexts = counted("All");
    f.number = m.number;
    f.section = section;
    f.body = e.afterTrailer;
    writeFile(joinPath(dir, yymm(m.day) + "S" + std::to_string(++index) + ".CAP"),
              capture::buildSingle(f));
    ++singleFiles;
    // One saved message belongs to the neighbouring section.
    if (index == 4) {
      // Section 255 wraps to 0, to stay within one byte.
      f.section = (section + 1) % 256;
      // Lifts the number above all those the sample can reach, so it cannot meet another
      // message's.
      f.number += 90000;
      writeFile(joinPath(dir, yymm(m.day) + "X1.CAP"), capture::buildSingle(f));
      ++singleFiles;
    }
  }
  std::printf("make_capture: %d series files (%zu entries) and %d single files in %s, "
              "%zu messages from 1995-11-01 to 1996-12-31\n",
              seriesFiles, taken, singleFiles, dir.c_str(), msgs.size());
  return 0;
}

// ---- bulk -----------------------------------------------------------------

int runBulk(const std::string& dir, int section, int files, int perFile, int authorCount,
            uint64_t seed, int numberStep) {
  Rng rng(seed);
  // Widened before multiplying: the largest arguments give 300,000,000,000 messages, too many for
  // an int.
  const long long total = static_cast<long long>(files) * perFile;
  const long long numberSpan = total * numberStep;
  // Later seeds continue the numbering, so that batches of different seeds
  // hold different messages.
  long long base = 1000;
  // Each seed gets its own block of numbers, and the test includes that block's end. With a
  // million messages and step 1, seed 2 starts at 2,001,000. Seeds 97 apart share a block, and a
  // block that would end too high is replaced by the one at 1000.
  if (base + static_cast<long long>(seed % 97 + 1) * numberSpan <= INT32_MAX)
    base += static_cast<long long>(seed % 97) * numberSpan;
  else if (base + numberSpan > INT32_MAX)
    usageError("too many messages for 32-bit message numbers");
  const int firstDay = daysFromCivil(1995, 1, 1);
  // Both end days count, which makes 2192 days.
  const int span = daysFromCivil(2000, 12, 31) - firstDay + 1;

  std::vector<WeightedPick> hours;
  hours.push_back(hourTable(kEvening, false));
  hours.push_back(hourTable(kEvening, true));
  // Userid of each author, distinct: eight authors share a prefix.
  std::vector<std::string> userids(static_cast<size_t>(authorCount));
  // Distinct without a lookup: within a prefix, each of the eight authors has a separate range.
  // Author 9 gets prefix 70001 and a second part from 1001 to 1999.
  for (int a = 0; a < authorCount; ++a)
    userids[static_cast<size_t>(a)] = std::to_string(70000 + a / 8) + "," +
                                      std::to_string((a % 8) * 1000 + 1 + rng.below(999));
  // Must stay at least 40 bytes long, as the entries below copy up to that many from it.
  static const char kText[] =
      "Thanks, that did it. Which version are you running? Works fine here. Try a lower speed.";

  std::vector<int32_t> order(static_cast<size_t>(perFile));
  // At least five digits, and more from 100000 files on, so that names sorted as text are in file
  // order.
  int width = 5;
  for (int f = files; f >= 100000; f /= 10) ++width;
  for (int k = 0; k < files; ++k) {
    for (int i = 0; i < perFile; ++i) order[static_cast<size_t>(i)] = i;
    // A Fisher-Yates shuffle: each place from the end swaps with one at or before it. Every index
    // remains exactly once, which keeps the message numbers unique.
    for (int i = perFile - 1; i > 0; --i) std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(rng.below(i + 1))]);
    capture::SeriesFile file;
    file.section = section;
    file.entries.reserve(static_cast<size_t>(perFile));
    int lastDay = firstDay;
    for (int j = 0; j < perFile; ++j) {
      // Position among all messages of the run; file k owns the block that starts at k * perFile.
      const long long g = static_cast<long long>(k) * perFile + order[static_cast<size_t>(j)];
      // Spreads the messages evenly over the days. g is below total, so the offset stays below
      // span; with a million messages, g = 500000 gives day 1096, 1 January 1998.
      const int day = firstDay + static_cast<int>(g * span / total);
      lastDay = std::max(lastDay, day);
      const int wd = weekdayOfDay(day);
      capture::Entry e;
      // Number and day both follow g, so higher numbers never have earlier days, although the
      // entries in the file are shuffled.
      e.number = static_cast<int32_t>(base + g * numberStep);
      e.stamp = stampOfDay(day, hours[wd == 0 || wd == 6 ? 1 : 0].pick(rng), rng.below(60));
      // A few authors write most: the index leans towards 0.
      const double u = rng.unit();
      // Cubing the draw favours low indexes: half of all draws land in the first eighth of the
      // authors.
      const int a = std::min(authorCount - 1, static_cast<int>(authorCount * u * u * u));
      e.userid = userids[static_cast<size_t>(a)];
      e.subject = "Topic " + std::to_string(e.number % 97);
      e.afterTrailer.assign(kText, static_cast<size_t>(rng.range(8, 40)));
      file.entries.push_back(std::move(e));
    }
    // Shuffling can put the latest message anywhere in the file, hence the running maximum for its
    // day.
    file.header.stamp = stampOfDay(lastDay, 23, 30);
    std::string digits = std::to_string(k + 1);
    // The maximum with 0 guards the cast, since a negative count would become a huge size_t.
    digits.insert(0, static_cast<size_t>(std::max(0, width - static_cast<int>(digits.size()))), '0');
    writeFile(joinPath(dir, "B" + digits + ".CAP"), capture::buildSeries(file));
  }
  std::printf("make_capture: %d files of %d messages in %s\n", files, perFile, dir.c_str());
  return 0;
}

// Shared by sample and bulk, and kept as text so that parseInt does the checking and words the
// errors.
struct DirArgs {
  std::string dir, section, files, perFile, authors, numberStep, seed;
};

CLI::App* addDirCommand(CLI::App& app, const char* name, DirArgs& a, bool bulk) {
  CLI::App* cmd = app.add_subcommand(name);
  cmd->add_option("--dir", a.dir)->required();
  cmd->add_option("--section", a.section)->required();
  if (bulk) {
    cmd->add_option("--files", a.files);
    cmd->add_option("--per-file", a.perFile);
    cmd->add_option("--authors", a.authors);
    cmd->add_option("--number-step", a.numberStep);
    cmd->add_option("--seed", a.seed);
  }
  return cmd;
}

// lo and hi must lie within int, as the result is cast to it. The fallback is not checked against
// them.
int number(const CLI::App& cmd, const char* name, const std::string& text, long long lo,
           long long hi, int fallback, const char* what) {
  return cmd.count(name) > 0 ? static_cast<int>(parseInt(text, lo, hi, what)) : fallback;
}

// The seed is read apart from the other numbers because its range goes beyond int.
int runBulkCommand(const CLI::App& cmd, const DirArgs& a) {
  const uint64_t seed =
      cmd.count("--seed") > 0 ? static_cast<uint64_t>(parseInt(a.seed, 0, INT64_MAX, "seed")) : 1;
  return runBulk(a.dir, static_cast<int>(parseInt(a.section, 0, 255, "section")),
                 number(cmd, "--files", a.files, 1, 10000000, 1000, "file count"),
                 number(cmd, "--per-file", a.perFile, 1, 30000, 1000, "messages per file"),
                 number(cmd, "--authors", a.authors, 1, 2000000, 50000, "author count"), seed,
                 number(cmd, "--number-step", a.numberStep, 1, 1 << 20, 1, "number step"));
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"", "make_capture"};
  app.require_subcommand(1);
  // Both fixture commands store into this one object, which works because exactly one subcommand
  // is accepted per run.
  FixtureArgs fixture;
  CLI::App* type3 = app.add_subcommand("type3");
  CLI::App* type2 = app.add_subcommand("type2");
  addFixtureOptions(*type3, fixture);
  addFixtureOptions(*type2, fixture);
  DirArgs dir;
  CLI::App* sample = addDirCommand(app, "sample", dir, false);
  CLI::App* bulk = addDirCommand(app, "bulk", dir, true);
  tool_options::parseOrExit(app, argc, argv, kUsage);
  if (type3->parsed()) return runFixture(fixtureOptions(*type3, fixture), true);
  if (type2->parsed()) return runFixture(fixtureOptions(*type2, fixture), false);
  if (sample->parsed())
    return runSample(dir.dir, static_cast<int>(parseInt(dir.section, 0, 255, "section")));
  // With one subcommand required and the other three ruled out, bulk is what remains.
  return runBulkCommand(*bulk, dir);
}
