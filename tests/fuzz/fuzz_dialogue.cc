// The whole dialogue from start-up to the end of input, over a small
// section of captured files and a database: any answer lines. The run must
// end, by Quit or a fatal error, without a crash or a hang. (Nothing more
// holds for any answers: a Merge may be fed files that are no databases.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/program.h"
#include "db/record_format.h"
#include "tests/support/fake_platform.h"
#include "tools/capture_format.h"

using namespace palimber;

namespace {

std::string database() {
  std::string out;
  const int32_t numbers[] = {3, 5, 8, 13, 21, 34};
  for (int i = 0; i < 6; ++i) {
    MessageRecord r;
    r.msgNumber = numbers[i];
    r.date = static_cast<PackedDate>(26 * 512 + 1 * 32 + 1 + i * 3);
    r.hourDay = static_cast<HourDay>((i * 5 % 24) * 8 + i % 7);
    r.userid = 8192 * (1 + i % 3) + 1;
    uint8_t b[kRecordSize];
    encodeRecord(r, b);
    out.append(reinterpret_cast<char*>(b), kRecordSize);
  }
  return out;
}

std::string captures() {
  capture::SeriesFile f;
  f.section = 12;
  f.header.stamp = capture::stamp(1996, 1, 8, 21);
  const int32_t numbers[] = {5, 7, 9, 13, 40};
  for (int i = 0; i < 5; ++i) {
    capture::Entry e;
    e.number = numbers[i];
    e.stamp = capture::stamp(1996, 1, 5 + i, 9 + i);
    e.subject = "subject";
    e.userid = i % 2 ? "12345,6789" : "1,1";
    f.entries.push_back(e);
  }
  return capture::buildSeries(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  testing::FakePlatform fake;
  fake.fs.put("FORUM.12", database());
  fake.fs.put("FORUM12.UID", std::string("\x01\x20\0\0\x01\x40\0\0\x01\x60\0\0", 12));
  fake.fs.put("OTHER.12", database().substr(11));
  fake.fs.put("A.CAP", captures());
  fake.memory.bytes = size % 2 ? 1 << 20 : int64_t{1} << 40;
  std::string line;
  int lines = 0;
  for (size_t i = 0; i < size && lines < 400; ++i) {
    if (data[i] == '\n') {
      fake.terminal.feed(line);
      line.clear();
      ++lines;
    } else {
      line.push_back(static_cast<char>(data[i]));
    }
  }
  if (!line.empty()) fake.terminal.feed(line);
  const int status = runProgram(fake.platform, {});
  if (status != 0 && status != 1) std::abort();
  return 0;
}
