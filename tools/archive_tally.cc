/*
 * Turns a stream of archive messages into counts and the counts into text that can be compared
 * line by line. ReaderTally::add sorts out skipped and repeated messages and passes the rest to
 * countMessage, while tallyText prints in a fixed order, so equal tallies give equal text.
 */
#include "tools/archive_tally.h"

#include <cstdio>

namespace palimber::archive_tools {

namespace {

// Zero padding makes text order match time order in the month maps: "1996-03" comes before
// "1996-11".
std::string monthText(const archive::ParsedTime& t) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d", t.year, t.month);
  return buf;
}

void addLine(std::string& out, const std::string& what, uint64_t n) {
  if (n > 0) out += what + " " + std::to_string(n) + "\n";
}

}  // namespace

// The hour must be 0 to 23 and the weekday 0 to 6, as they index the arrays directly. The total in
// t.messages is left to the caller.
void countMessage(Tally& t, const archive::ParsedTime& local, const archive::ParsedTime& utc,
                  const std::string& author, const std::string& name) {
  ++t.localHours[local.hour];
  ++t.localWeekdays[local.weekday];
  ++t.localMonths[monthText(local)];
  ++t.utcHours[utc.hour];
  ++t.utcWeekdays[utc.weekday];
  ++t.utcMonths[monthText(utc)];
  AuthorCount& a = t.authors[author];
  if (a.messages++ == 0) a.name = name;
}

std::string tallyText(const Tally& t) {
  std::string out = "messages " + std::to_string(t.messages) + "\n";
  addLine(out, "duplicates", t.duplicates);
  for (const auto& [reason, n] : t.skipped) addLine(out, "skipped " + reason, n);
  const struct {
    const char* zone;
    const uint64_t* hours;
    const uint64_t* weekdays;
    const std::map<std::string, uint64_t>* months;
  } zones[] = {{"local", t.localHours, t.localWeekdays, &t.localMonths},
               {"utc", t.utcHours, t.utcWeekdays, &t.utcMonths}};
  for (const auto& z : zones) {
    const std::string zone = z.zone;
    for (int h = 0; h < 24; ++h)
      addLine(out, zone + " hour " + (h < 10 ? "0" : "") + std::to_string(h), z.hours[h]);
    for (int d = 0; d < 7; ++d) addLine(out, zone + " weekday " + std::to_string(d), z.weekdays[d]);
    for (const auto& [month, n] : *z.months) addLine(out, zone + " month " + month, n);
  }
  for (const auto& [address, a] : t.authors)
    out += "author " + address + " " + std::to_string(a.messages) + " " + a.name + "\n";
  return out;
}

// A skipped message's id is not remembered, so a later usable message with that id still counts as
// the first. Skipped, usable, usable with one id gives one skipped, one counted and one duplicate.
void ReaderTally::add(const archive::ArchiveMessage& m) {
  ++tally_.messages;
  if (m.skip != archive::SkipReason::kNone) {
    ++tally_.skipped[archive::skipReasonText(m.skip)];
  } else if (!seen_.insert(m.id).second) {
    ++tally_.duplicates;
  } else {
    countMessage(tally_, m.time, archive::toUtc(m.time), m.author, m.name);
  }
}

}  // namespace palimber::archive_tools
