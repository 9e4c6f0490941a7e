// Every statistics report in both modes over an arbitrary database file and
// userid list file: any length, unsorted, any byte values.
//
// Input: two bytes giving the database length, the database bytes, then
// the userid list bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/program.h"
#include "tests/support/fake_platform.h"

using namespace palimber;

namespace {

const char* const kScript[] = {
    "12", "S", "F", "T", "M", "1", "2", "3", "4", "5", "6", "7", "8",
    "9", "0", "0", "9", "960101", "0", "9", "-5", "961231", "10", "0", "23", "10", "-5", "30",
    "0", "U", "2", "3", "4", "5", "6", "7", "8", "9", "0", "0", "10", "5", "5",
    "1", "0,1", "1,1", "2,1", "0", "Q", "Q",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t dbLen = static_cast<size_t>(data[0] | data[1] << 8);
  if (dbLen > size - 2) dbLen = size - 2;
  testing::FakePlatform fake;
  // An empty database would only offer its creation.
  std::string db(reinterpret_cast<const char*>(data + 2), dbLen);
  if (db.empty()) db.assign(11, '\x01');
  fake.fs.put("FORUM.12", db);
  fake.fs.put("FORUM12.UID", std::string(reinterpret_cast<const char*>(data + 2 + dbLen),
                                         size - 2 - dbLen));
  // Odd sizes also take the path that reads the file record by record.
  fake.memory.bytes = size % 2 ? 100 : int64_t{1} << 40;
  for (const char* line : kScript) fake.terminal.feed(line);
  const int status = runProgram(fake.platform, {});
  if (status != 0 && status != 1) std::abort();
  return 0;
}
