// The captured-file reader on any bytes, any section, with and without the
// cut-off: no crash, no endless walk, and only records a database can hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "db/buffered_file.h"
#include "import/capture_reader.h"
#include "tests/support/mem_file_system.h"

using namespace palimber;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int16_t section = static_cast<int16_t>(data[0] | (data[1] & 1) << 8);
  const bool cutoff = data[1] & 2;
  const PackedDate cutoffDate = static_cast<PackedDate>(data[2] | data[3] << 8);
  testing::MemFileSystem fs;
  fs.put("IN.CAP", std::string(reinterpret_cast<const char*>(data + 4), size - 4));
  std::unique_ptr<BufferedFile> f = BufferedFile::open(fs, "IN.CAP", OpenMode::kRead, 4096);
  std::vector<MessageRecord> taken;
  readCapturedFile(*f, section, cutoff, cutoffDate, [&](const MessageRecord& r) {
    taken.push_back(r);
    if (r.date < 0) std::abort();
  });
  // Every entry starts further on than the one before it.
  if (taken.size() > size) std::abort();
  // The bytes in memory read as the file does.
  std::vector<MessageRecord> fromMemory;
  readCapturedBytes(data + 4, size - 4, section, cutoff, cutoffDate,
                    [&](const MessageRecord& r) { fromMemory.push_back(r); });
  if (fromMemory != taken) std::abort();
  return 0;
}
