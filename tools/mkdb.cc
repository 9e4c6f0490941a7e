// mkdb: writes a message database from a text listing, or lists one.
// See kUsage.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/packed_date.h"
#include "core/userid.h"
#include "db/record_format.h"
#include "tools/tool_options.h"

using namespace palimber;

namespace {

// Turns lines of text into fixed-size binary records, or prints such a file back as text. When
// writing, each line of standard input is split into fields, packed into a MessageRecord and
// encoded onto a buffer in memory, while nonzero userids gather in a second list. Files are
// written only after the last line has parsed, so a refused line leaves an existing database
// untouched. The printing modes load the whole file and decode it with the matching functions.
// Exit status is 2 for a bad command line, listing or unreadable input, 1 for a failed write.
const char kUsage[] =
    "usage:\n"
    "  mkdb OUT [--uid UIDFILE] < LISTING   write the database OUT\n"
    "  mkdb --print FILE                    list a database\n"
    "  mkdb --print-uid FILE                list a userid list, one userid a line\n"
    "\n"
    "LISTING has one record a line (empty lines and lines from # are skipped):\n"
    "  MSG DATE HOUR USERID [WEEKDAY]\n"
    "  DATE is yyyymmdd (weekday computed), 0 for the zero date, or #N for the\n"
    "  raw packed value; USERID is prefix,suffix or #N for the raw number;\n"
    "  WEEKDAY overrides the computed weekday (0 to 7).\n"
    "  --uid also writes the ascending distinct userids (without 0) to UIDFILE.\n"
    "--print writes one record a line: MSG yyyy/mm/dd HOUR WEEKDAY USERID\n"
    "  (raw values in brackets).\n";

std::string readAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "mkdb: cannot read %s\n", path);
    std::exit(2);
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
  // Binary mode keeps the encoded bytes as they are on platforms that translate line ends.
  std::ofstream out(path, std::ios::binary);
  // The flush is tested too, since the stream buffers and a full disk may show up only when the
  // bytes leave it.
  if (!(out << bytes) || !out.flush()) {
    std::fprintf(stderr, "mkdb: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

int printDatabase(const char* path) {
  const std::string data = readAll(path);
  // Stops before an incomplete last record, so decodeRecord always has kRecordSize bytes to read;
  // the leftover byte count is reported after the loop.
  for (size_t off = 0; off + kRecordSize <= data.size(); off += kRecordSize) {
    MessageRecord r = decodeRecord(reinterpret_cast<const uint8_t*>(data.data() + off));
    std::printf("%d %s %d %d %s\n", r.msgNumber, dateText(r.date).c_str(), r.hourDay / 8,
                r.hourDay % 8, useridText(r.userid).c_str());
  }
  if (data.size() % kRecordSize) std::printf("partial %zu\n", data.size() % kRecordSize);
  return 0;
}

int printUids(const char* path) {
  const std::string data = readAll(path);
  for (size_t off = 0; off + 4 <= data.size(); off += 4)
    std::printf("%s\n", useridText(getInt32(reinterpret_cast<const uint8_t*>(data.data() + off))).c_str());
  if (data.size() % 4) std::printf("partial %zu\n", data.size() % 4);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"", "mkdb"};
  std::string outPath, uidPath, printPath, printUidPath;
  CLI::Option* outOpt = app.add_option("OUT", outPath);
  app.add_option("--uid", uidPath)->needs(outOpt);
  CLI::Option* printOpt = app.add_option("--print", printPath)->excludes(outOpt);
  app.add_option("--print-uid", printUidPath)->excludes(outOpt)->excludes(printOpt);
  tool_options::parseOrExit(app, argc, argv, kUsage);
  if (!printPath.empty()) return printDatabase(printPath.c_str());
  if (!printUidPath.empty()) return printUids(printUidPath.c_str());
  // OUT can't be marked as required in the parser, because the print modes exclude it; its absence
  // is caught here instead.
  if (outPath.empty()) {
    std::fprintf(stderr, "mkdb: no database named\n\n%s", kUsage);
    return 2;
  }
  std::string out, line;
  std::vector<UseridNumber> uids;
  int lineNo = 0;
  while (std::getline(std::cin, line)) {
    ++lineNo;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    std::string msg, date, hour, user, wd;
    if (!(ls >> msg >> date >> hour >> user)) {
      std::fprintf(stderr, "mkdb: line %d: need MSG DATE HOUR USERID\n", lineNo);
      return 2;
    }
    // WEEKDAY is optional: when this read fails, wd stays empty, and the computed weekday is kept
    // below.
    ls >> wd;
    MessageRecord r;
    r.msgNumber = static_cast<int32_t>(std::strtoll(msg.c_str(), nullptr, 10));
    // Stays 0 for a raw #N date and for the zero date, unless the line gives a WEEKDAY.
    int weekday = 0;
    if (date[0] == '#') {
      r.date = static_cast<PackedDate>(std::strtol(date.c_str() + 1, nullptr, 10));
    } else {
      const long d = std::strtol(date.c_str(), nullptr, 10);
      if (d != 0) {
        const int y = static_cast<int>(d / 10000), m = static_cast<int>(d / 100 % 100),
                  day = static_cast<int>(d % 100);
        // Day takes the low 5 bits, month the next 4, years since 1970 the rest: 20240315 gives 54
        // * 512 + 3 * 32 + 15 = 27759. For a DATE of 0 nothing is assigned, so the record keeps
        // its initial date.
        r.date = static_cast<PackedDate>((y - 1970) * 512 + m * 32 + day);
        weekday = weekdayOf(y, m, day);
      }
    }
    if (!wd.empty()) weekday = std::atoi(wd.c_str());
    // The weekday fills the low three bits, so it must stay within 0 to 7 to leave the hour
    // intact: hour 14, weekday 5 gives 117, which printDatabase splits again into 117 / 8 = 14 and
    // 117 % 8 = 5.
    r.hourDay = static_cast<HourDay>(std::atoi(hour.c_str()) * 8 + weekday);
    r.userid = user[0] == '#' ? static_cast<UseridNumber>(std::strtoll(user.c_str() + 1, nullptr, 10))
                              : useridFromText(user);
    uint8_t bytes[kRecordSize];
    encodeRecord(r, bytes);
    out.append(reinterpret_cast<char*>(bytes), kRecordSize);
    if (r.userid != 0) uids.push_back(r.userid);
  }
  writeFile(outPath, out);
  if (!uidPath.empty()) {
    // unique drops only neighbouring equals, so the sort must come first: 7, 3, 7 becomes 3, 7 and
    // then 8 bytes of output.
    std::sort(uids.begin(), uids.end());
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
    std::string u;
    for (UseridNumber id : uids) {
      uint8_t b[4];
      putInt32(b, id);
      u.append(reinterpret_cast<char*>(b), 4);
    }
    writeFile(uidPath, u);
  }
  return 0;
}
