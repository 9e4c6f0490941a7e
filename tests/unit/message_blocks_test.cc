#include "import/message_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/mem_file_system.h"

namespace palimber {
namespace {

using testing::MemFileSystem;

struct Given {
  int32_t utc;
  int16_t offset;
  std::string id;
};

BatchMessage message(const Given& g, uint32_t index) {
  BatchMessage m{};
  m.utc = g.utc;
  m.author = index * 10;
  m.index = index;
  m.offsetMinutes = g.offset;
  return m;
}

// The ids in the cursor's order, each with its message's index and author
// (which must travel with it).
std::vector<std::string> inOrder(MessageBlocks& blocks) {
  std::vector<std::string> out;
  MessageBlocks::Cursor cursor(blocks);
  BatchMessage* m;
  std::string_view id;
  while (cursor.next(&m, &id)) {
    EXPECT_EQ(m->author, m->index * 10);
    out.push_back(std::to_string(m->index) + ":" + std::string(id));
  }
  return out;
}

// What the order must be: by seconds on the clock, then reading order.
std::vector<std::string> expected(const std::vector<Given>& given, ImportClock clock) {
  std::vector<std::tuple<int64_t, uint32_t, std::string>> keys;
  for (uint32_t k = 0; k < given.size(); ++k)
    keys.emplace_back(message(given[k], k).seconds(clock), k, given[k].id);
  std::sort(keys.begin(), keys.end());
  std::vector<std::string> out;
  for (const auto& [s, k, id] : keys) out.push_back(std::to_string(k) + ":" + id);
  return out;
}

std::vector<std::string> workFiles(const MemFileSystem& fs) {
  std::vector<std::string> out;
  for (const std::string& n : fs.names())
    if (n.rfind("{VESKAR}.", 0) == 0) out.push_back(n);
  return out;
}

TEST(MessageBlocksTest, TimeOrderOverBlocksOnEitherClockWithTheirIds) {
  // Equal seconds on one clock and not on the other, ids of every length
  // (one over the block's text room, one empty), more than one block.
  std::vector<Given> given;
  for (int k = 0; k < 40; ++k)
    given.push_back({1000 + (k * 7919) % 13 * 60, static_cast<int16_t>((k % 5 - 2) * 30),
                     k == 17 ? std::string(300, 'x') : k == 23 ? "" : "id" + std::to_string(k) + "@h"});
  const struct {
    size_t messages, bytes;
    bool spilled;
  } limits[] = {{1000, 100000, false}, {3, 100000, true}, {1000, 40, true}};
  for (const auto& l : limits) {
    MessageBlocks::setLimitsForTesting(l.messages, l.bytes);
    MemFileSystem fs;
    {
      MessageBlocks blocks(fs, ImportClock::kLocal);
      for (uint32_t k = 0; k < given.size(); ++k) blocks.add(message(given[k], k), given[k].id);
      blocks.finish();
      EXPECT_EQ(blocks.size(), given.size());
      EXPECT_EQ(!workFiles(fs).empty(), l.spilled) << l.messages;
      EXPECT_EQ(inOrder(blocks), expected(given, ImportClock::kLocal)) << l.messages;
      // Twice the same, as the import's two passes need.
      EXPECT_EQ(inOrder(blocks), expected(given, ImportClock::kLocal)) << l.messages;
      // A database that turned out to keep the other clock.
      blocks.sortFor(ImportClock::kUtc);
      EXPECT_EQ(inOrder(blocks), expected(given, ImportClock::kUtc)) << l.messages;
      blocks.sortFor(ImportClock::kLocal);
      EXPECT_EQ(inOrder(blocks), expected(given, ImportClock::kLocal)) << l.messages;
      blocks.removeWorkFiles();
      EXPECT_EQ(workFiles(fs), std::vector<std::string>{}) << l.messages;
    }
  }
  MessageBlocks::setLimitsForTesting(65536, size_t{4} << 20);
}

TEST(MessageBlocksTest, MarksStayFromOnePassToTheNext) {
  MessageBlocks::setLimitsForTesting(2, 1000);
  MemFileSystem fs;
  MessageBlocks blocks(fs, ImportClock::kUtc);
  for (uint32_t k = 0; k < 7; ++k) blocks.add(message({static_cast<int32_t>(100 - k), 0, "m"}, k), "m");
  {
    MessageBlocks::Cursor c(blocks);
    BatchMessage* m;
    std::string_view id;
    while (c.next(&m, &id)) m->mark = static_cast<uint8_t>(m->index % 2 + 1);
  }
  MessageBlocks::Cursor c(blocks);
  BatchMessage* m;
  std::string_view id;
  int seen = 0;
  while (c.next(&m, &id)) {
    EXPECT_EQ(m->mark, m->index % 2 + 1);
    ++seen;
  }
  EXPECT_EQ(seen, 7);
  MessageBlocks::setLimitsForTesting(65536, size_t{4} << 20);
}

// A failing write of the work file ends the run, and the work files go.
TEST(MessageBlocksTest, AFailedSpillLeavesNoWorkFile) {
  MessageBlocks::setLimitsForTesting(2, 1000);
  MemFileSystem fs;
  fs.fault = [](testing::FsOp op, const std::string& name) {
    return op == testing::FsOp::kWrite && name.back() == 'I' ? IoResult::failure(IoStatus::kDiskFull, name)
                                                                 : IoResult::success();
  };
  bool failed = false;
  try {
    MessageBlocks blocks(fs, ImportClock::kUtc);
    for (uint32_t k = 0; k < 7; ++k) blocks.add(message({100, 0, "m"}, k), "m");
  } catch (...) {
    failed = true;
  }
  EXPECT_TRUE(failed);
  fs.fault = nullptr;
  EXPECT_EQ(workFiles(fs), std::vector<std::string>{});
  MessageBlocks::setLimitsForTesting(65536, size_t{4} << 20);
}

}  // namespace
}  // namespace palimber
