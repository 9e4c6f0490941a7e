#include "import/capture_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/fatal_error.h"
#include "db/buffered_file.h"
#include "import/capture_reader.h"
#include "tests/support/mem_file_system.h"
#include "tools/capture_format.h"

namespace palimber {
namespace {

using capture::stamp;

// A series of `count` messages numbered from `first`, of section 12 unless
// told otherwise; the numbers run backwards in every other file, so that
// any mix-up of files or of their order shows.
std::string seriesFile(int32_t first, int count, int section = 12) {
  capture::SeriesFile f;
  f.header.stamp = stamp(1996, 3, 15, 22, 5, 9);
  f.section = section;
  for (int k = 0; k < count; ++k) {
    capture::Entry e;
    e.number = first % 2 == 0 ? first + k : first + count - 1 - k;
    e.stamp = stamp(1996, 3, 1 + k % 28, k % 24);
    e.userid = std::to_string(70000 + k % 9) + "," + std::to_string(1 + first % 77);
    e.subject = "Re: " + std::to_string(k);
    e.afterTrailer = std::string(static_cast<size_t>(k % 40), 'x');
    f.entries.push_back(std::move(e));
  }
  return capture::buildSeries(f);
}

// What reading the files one after another, each through its window,
// yields.
std::vector<MessageRecord> oneByOne(testing::MemFileSystem& fs, const std::vector<std::string>& names) {
  std::vector<MessageRecord> out;
  for (const std::string& n : names) {
    std::unique_ptr<BufferedFile> f = BufferedFile::open(fs, n, OpenMode::kRead);
    if (!f) continue;
    readCapturedFile(*f, 12, false, 0, [&out](const MessageRecord& r) { out.push_back(r); });
  }
  return out;
}

// Many files of every size, among them files of another section, an empty
// one, a missing one and one too large to be read whole: the messages come
// as one file after another yields them.
TEST(CaptureFilesTest, MessagesComeInTheOrderOfTheFiles) {
  testing::MemFileSystem fs;
  std::vector<std::string> names;
  int32_t number = 1000;
  for (int i = 0; i < 300; ++i) {
    const std::string name = "C" + std::to_string(i) + ".CAP";
    names.push_back(name);
    const int count = i % 37 == 0 ? 0 : 1 + (i * 7919) % 700;
    if (i == 50) continue;  // missing
    if (i == 60) {
      fs.put(name, "");
      continue;
    }
    fs.put(name, seriesFile(number, count, i % 23 == 0 ? 13 : 12));
    number += count;
  }
  // More than a few MiB: read where it stands, between the others.
  fs.put("C100.CAP", seriesFile(5000000, 70000));
  ASSERT_GT(fs.get("C100.CAP").size(), size_t{4} << 20);

  std::vector<MessageRecord> got;
  size_t batches = 0;
  readCapturedFiles(fs, names, 12, false, 0, [&](std::span<const MessageRecord> rs) {
    EXPECT_FALSE(rs.empty());
    got.insert(got.end(), rs.begin(), rs.end());
    ++batches;
  });
  const std::vector<MessageRecord> want = oneByOne(fs, names);
  ASSERT_GT(want.size(), size_t{100000});
  EXPECT_TRUE(got == want) << got.size() << " records, " << want.size() << " wanted";
  EXPECT_GT(batches, 1u);
}

// A file that cannot be read ends the run with its message, whatever the
// workers are doing meanwhile.
TEST(CaptureFilesTest, AFileThatCannotBeReadEndsTheRun) {
  testing::MemFileSystem fs;
  std::vector<std::string> names;
  for (int i = 0; i < 200; ++i) {
    names.push_back("C" + std::to_string(i) + ".CAP");
    fs.put(names.back(), seriesFile(1000 + i * 100, 100));
  }
  fs.fault = [](testing::FsOp op, const std::string& name) {
    if (op == testing::FsOp::kRead && name == "C150.CAP")
      return IoResult::failure(IoStatus::kIoError, name);
    return IoResult::success();
  };
  size_t taken = 0;
  try {
    readCapturedFiles(fs, names, 12, false, 0,
                      [&](std::span<const MessageRecord> rs) { taken += rs.size(); });
    ADD_FAILURE() << "the failure did not end the reading";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.kind, ErrorKind::kDeviceIoError);
  }
  EXPECT_LE(taken, size_t{150 * 100});
}

}  // namespace
}  // namespace palimber
