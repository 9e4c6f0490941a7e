// The messages of an import's batch, 16 bytes each, in blocks of reading
// order, each block sorted by time on one clock; their ids' text beside
// them in the same order, in a work file once there is more than one
// block. Handed out in time order by a merge of the blocks, with each
// message's id, so that nothing of a message but its 16 bytes is held
// however many there are.
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_system.h"
#include "db/imported_files.h"

namespace palimber {

class WorkJournal;

struct BatchMessage {
  int32_t utc;    // seconds since 1970 on UTC
  uint32_t author;
  uint32_t index;  // in reading order over every file
  int16_t offsetMinutes;  // the message's own clock minus UTC
  uint8_t outside;  // bit 1 << clock: dated outside 1970-2033 on that clock
  uint8_t mark;     // the import's, from one pass over the messages to the next
  int64_t seconds(ImportClock c) const {
    return c == ImportClock::kUtc ? int64_t{utc} : int64_t{utc} + int64_t{offsetMinutes} * 60;
  }
};
static_assert(sizeof(BatchMessage) == 16);

class MessageBlocks {
 public:
  // Blocks sorted for `clock`; work files through a journal in the working
  // folder of `fs`, made when a second block begins.
  MessageBlocks(FileSystem& fs, ImportClock clock);
  ~MessageBlocks();
  MessageBlocks(const MessageBlocks&) = delete;
  MessageBlocks& operator=(const MessageBlocks&) = delete;

  // The next message in reading order (its index the count so far).
  void add(const BatchMessage& m, std::string_view id);
  // The last block sorted; no more adds.
  void finish();
  uint64_t size() const { return count_; }

  // Every block sorted for `clock` instead (after finish()).
  void sortFor(ImportClock clock);
  ImportClock clock() const { return clock_; }

  // The messages in time order on the blocks' clock, messages of one
  // second in reading order, each with its id. Cursors may follow one
  // another, never overlap.
  class Cursor {
   public:
    explicit Cursor(MessageBlocks& blocks);
    ~Cursor();
    // False at the end. `id` is valid until the next call.
    bool next(BatchMessage** m, std::string_view* id);

   private:
    struct Head;
    // A head in the heap with the order of its next message, kept here so
    // that comparing two is comparing these, not finding their messages.
    struct Entry {
      int64_t seconds;
      uint32_t index;
      uint32_t head;
      bool operator<(const Entry& b) const { return seconds != b.seconds ? seconds < b.seconds : index < b.index; }
    };
    Entry entryOf(uint32_t head) const;
    void siftDown(size_t i);
    MessageBlocks& blocks_;
    std::vector<std::unique_ptr<Head>> heads_;
    std::vector<Entry> heap_;  // the least first
    bool started_ = false;     // the head at the top was handed out, advanced at the next call
  };

  // The work files gone (the end of an import that succeeded).
  void removeWorkFiles();

  // Block limits, small in tests so that several blocks are made.
  static void setLimitsForTesting(size_t messages, size_t textBytes);

 private:
  struct Block;
  void close();
  void place(Block& b, std::vector<uint32_t>& order, const std::string& texts,
             const std::vector<uint32_t>& starts);
  void store(Block& b, const std::string& sortedTexts);
  std::string textsOf(const Block& b) const;

  FileSystem& fs_;
  ImportClock clock_;
  std::vector<std::unique_ptr<Block>> blocks_;
  uint64_t count_ = 0;
  // The open block's ids, end to end in reading order.
  std::string texts_;
  std::vector<uint32_t> starts_;
  std::unique_ptr<WorkJournal> journal_;
  std::unique_ptr<File> spill_;
  uint64_t spillLength_ = 0;
  bool finished_ = false;
  std::future<void> closing_;  // the block placed while the next fills
};

}  // namespace palimber
