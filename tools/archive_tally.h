// Counts of the messages in an archive, by local and UTC hour, weekday and
// month, by author and by skip reason: what make_mbox says it wrote, and
// what the readers find, in one text form so that the two can be compared.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "archive/archive_message.h"
#include "archive/parsed_time.h"

namespace palimber::archive_tools {

struct AuthorCount {
  uint64_t messages = 0;
  std::string name;  // of the first message counted
};

struct Tally {
  uint64_t messages = 0;    // every message in the file
  uint64_t duplicates = 0;  // usable messages whose id came before
  std::map<std::string, uint64_t> skipped;  // by skipReasonText
  uint64_t localHours[24] = {};
  uint64_t localWeekdays[7] = {};
  std::map<std::string, uint64_t> localMonths;  // "YYYY-MM"
  uint64_t utcHours[24] = {};
  uint64_t utcWeekdays[7] = {};
  std::map<std::string, uint64_t> utcMonths;
  std::map<std::string, AuthorCount> authors;
};

// Counts one usable, first-seen message.
void countMessage(Tally& t, const archive::ParsedTime& local, const archive::ParsedTime& utc,
                  const std::string& author, const std::string& name);

// One line per figure: "messages N", "duplicates N", "skipped REASON N",
// "local hour HH N", "local weekday D N" (0 = Sunday), "local month YYYY-MM
// N", the same for "utc", "author ADDRESS N NAME". Zero counts are left out.
std::string tallyText(const Tally& t);

// The tally of what a reader hands out: a skipped message counts by its
// reason, a usable one whose id came before as a duplicate, the rest by time
// (as written and on UTC) and author.
class ReaderTally {
 public:
  void add(const archive::ArchiveMessage& m);
  const Tally& tally() const { return tally_; }

 private:
  Tally tally_;
  std::set<std::string> seen_;
};

}  // namespace palimber::archive_tools
