#include "import/message_blocks.h"

#include <algorithm>
#include <cstring>

#include "console/fatal_error.h"
#include "db/work_journal.h"

namespace palimber {

namespace {

size_t gBlockMessages = 65536;
size_t gBlockTextBytes = size_t{4} << 20;
// Read a block's ids back this much at a time.
constexpr size_t kReadChunk = size_t{64} << 10;

void appendLength(std::string& out, size_t n) {
  while (n >= 0x80) {
    out += static_cast<char>(0x80 | (n & 0x7f));
    n >>= 7;
  }
  out += static_cast<char>(n);
}

// The length at `at` of `bytes`, moving `at` past it; false when the
// bytes end inside it.
bool readLength(std::string_view bytes, size_t* at, size_t* n) {
  *n = 0;
  for (int shift = 0; *at < bytes.size() && shift < 64; shift += 7) {
    const auto b = static_cast<unsigned char>(bytes[(*at)++]);
    *n |= static_cast<size_t>(b & 0x7f) << shift;
    if ((b & 0x80) == 0) return true;
  }
  return false;
}

}  // namespace

struct MessageBlocks::Block {
  std::vector<BatchMessage> messages;  // in time order on clock_
  // Their ids in the same order, each after its length.
  std::string held;
  bool spilled = false;
  uint64_t offset = 0, bytes = 0;  // in the work file
};

void MessageBlocks::setLimitsForTesting(size_t messages, size_t textBytes) {
  gBlockMessages = std::max<size_t>(messages, 1);
  gBlockTextBytes = std::max<size_t>(textBytes, 1);
}

MessageBlocks::MessageBlocks(FileSystem& fs, ImportClock clock) : fs_(fs), clock_(clock) {}

MessageBlocks::~MessageBlocks() = default;

void MessageBlocks::add(const BatchMessage& m, std::string_view id) {
  if (blocks_.empty() || (!starts_.empty() && (starts_.size() >= gBlockMessages ||
                                                texts_.size() + id.size() > gBlockTextBytes))) {
    if (!blocks_.empty()) close();
    blocks_.push_back(std::make_unique<Block>());
    blocks_.back()->messages.reserve(std::min<size_t>(gBlockMessages, 4096));
  }
  Block& b = *blocks_.back();
  // Grown a quarter at a time: doubling would leave half a block unused.
  if (b.messages.size() == b.messages.capacity())
    b.messages.reserve(std::min(gBlockMessages, b.messages.size() + b.messages.size() / 4 + 1));
  b.messages.push_back(m);
  starts_.push_back(static_cast<uint32_t>(texts_.size()));
  texts_.append(id);
  ++count_;
}

void MessageBlocks::place(Block& b, std::vector<uint32_t>& order, const std::string& texts,
                          const std::vector<uint32_t>& starts) {
  const ImportClock c = clock_;
  std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
    const BatchMessage& p = b.messages[x];
    const BatchMessage& q = b.messages[y];
    const int64_t s = p.seconds(c), t = q.seconds(c);
    return s != t ? s < t : p.index < q.index;
  });
  std::vector<BatchMessage> sorted;
  sorted.reserve(b.messages.size());
  std::string sortedTexts;
  sortedTexts.reserve(texts.size() + order.size() * 2);
  for (uint32_t k : order) {
    sorted.push_back(b.messages[k]);
    const size_t end = k + 1 < starts.size() ? starts[k + 1] : texts.size();
    appendLength(sortedTexts, end - starts[k]);
    sortedTexts.append(texts, starts[k], end - starts[k]);
  }
  b.messages = std::move(sorted);
  store(b, sortedTexts);
}

void MessageBlocks::store(Block& b, const std::string& sortedTexts) {
  // Only the block being read stays in memory, and a batch of one block.
  if (finished_ && !b.spilled) {
    b.held = sortedTexts;
    return;
  }
  if (!spill_) {
    journal_ = std::make_unique<WorkJournal>(fs_);
    std::string path;
    check(journal_->createFile("I", OpenMode::kCreatePrivate, &spill_, &path));
  }
  check(spill_->writeAt(spillLength_, sortedTexts.data(), sortedTexts.size()));
  b.held.clear();
  b.held.shrink_to_fit();
  b.spilled = true;
  b.offset = spillLength_;
  b.bytes = sortedTexts.size();
  spillLength_ += sortedTexts.size();
}

void MessageBlocks::close() {
  // The block before is placed first: blocks go to the work file in order.
  if (closing_.valid()) closing_.get();
  Block& b = *blocks_.back();
  auto placeAll = [this, &b](const std::string& texts, const std::vector<uint32_t>& starts) {
    std::vector<uint32_t> order(b.messages.size());
    for (uint32_t k = 0; k < order.size(); ++k) order[k] = k;
    place(b, order, texts, starts);
  };
  if (finished_) {
    placeAll(texts_, starts_);
    texts_.clear();
    starts_.clear();
    return;
  }
  // Sorted and written on a thread of its own while the next block fills;
  // what fails there is thrown here, at the next close or at the finish.
  closing_ = std::async(std::launch::async,
                        [placeAll, texts = std::move(texts_), starts = std::move(starts_)] { placeAll(texts, starts); });
  texts_ = std::string();
  starts_ = std::vector<uint32_t>();
}

void MessageBlocks::finish() {
  if (finished_) return;
  if (closing_.valid()) closing_.get();
  finished_ = true;
  if (!blocks_.empty()) close();
  texts_.shrink_to_fit();
  starts_.shrink_to_fit();
}

void MessageBlocks::removeWorkFiles() {
  if (spill_) check(spill_->close());
  spill_.reset();
  if (journal_) journal_->finish();
  journal_.reset();
}

std::string MessageBlocks::textsOf(const Block& b) const {
  if (!b.spilled) return b.held;
  std::string bytes(static_cast<size_t>(b.bytes), '\0');
  size_t got = 0;
  check(spill_->readAt(b.offset, bytes.data(), bytes.size(), &got));
  if (got != bytes.size()) fatalError(ErrorKind::kDatabaseMismatch, "a work file of the import was cut short");
  return bytes;
}

void MessageBlocks::sortFor(ImportClock clock) {
  finish();
  if (clock == clock_) return;
  clock_ = clock;
  for (auto& block : blocks_) {
    Block& b = *block;
    const std::string lengths = textsOf(b);
    // Back to the ids end to end, in the block's present order.
    std::string texts;
    std::vector<uint32_t> starts;
    starts.reserve(b.messages.size());
    for (size_t at = 0, n = 0; at < lengths.size(); at += n) {
      if (!readLength(lengths, &at, &n) || at + n > lengths.size())
        fatalError(ErrorKind::kDatabaseMismatch, "a work file of the import is damaged");
      starts.push_back(static_cast<uint32_t>(texts.size()));
      texts.append(lengths, at, n);
    }
    std::vector<uint32_t> order(b.messages.size());
    for (uint32_t k = 0; k < order.size(); ++k) order[k] = k;
    place(b, order, texts, starts);
  }
}

// A block being handed out: its next message, and its ids read ahead.
struct MessageBlocks::Cursor::Head {
  Block* block;
  size_t pos = 0;
  std::string buffer;  // of a spilled block
  size_t at = 0;
  uint64_t read = 0;  // of the block's bytes, into buffer

  std::string_view bytes() const { return block->spilled ? std::string_view(buffer) : std::string_view(block->held); }
  // At least n bytes from `at` on in bytes(), as far as the block has them.
  void ensure(File& file, size_t n) {
    if (!block->spilled || buffer.size() - at >= n || read == block->bytes) return;
    buffer.erase(0, at);
    at = 0;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(std::max(n, kReadChunk), block->bytes - read));
    const size_t had = buffer.size();
    buffer.resize(had + want);
    size_t got = 0;
    check(file.readAt(block->offset + read, buffer.data() + had, want, &got));
    buffer.resize(had + got);
    read += got;
    if (got != want) fatalError(ErrorKind::kDatabaseMismatch, "a work file of the import was cut short");
  }
  std::string_view nextId(File* file) {
    if (file) ensure(*file, 10);
    size_t n = 0;
    std::string_view b = bytes();
    if (!readLength(b, &at, &n)) fatalError(ErrorKind::kDatabaseMismatch, "a work file of the import is damaged");
    if (file) {
      ensure(*file, n);
      b = bytes();
    }
    if (at + n > b.size()) fatalError(ErrorKind::kDatabaseMismatch, "a work file of the import is damaged");
    const std::string_view id = b.substr(at, n);
    at += n;
    return id;
  }
};

MessageBlocks::Cursor::Cursor(MessageBlocks& blocks) : blocks_(blocks) {
  blocks.finish();
  for (auto& b : blocks.blocks_) {
    if (b->messages.empty()) continue;
    heads_.push_back(std::make_unique<Head>());
    heads_.back()->block = b.get();
    heap_.push_back(entryOf(static_cast<uint32_t>(heads_.size() - 1)));
  }
  for (size_t i = heap_.size() / 2; i-- > 0;) siftDown(i);
}

MessageBlocks::Cursor::~Cursor() = default;

MessageBlocks::Cursor::Entry MessageBlocks::Cursor::entryOf(uint32_t head) const {
  const Head& h = *heads_[head];
  const BatchMessage& m = h.block->messages[h.pos];
  return {m.seconds(blocks_.clock_), m.index, head};
}

void MessageBlocks::Cursor::siftDown(size_t i) {
  const size_t n = heap_.size();
  const Entry e = heap_[i];
  for (;;) {
    size_t least = 2 * i + 1;
    if (least >= n) break;
    if (least + 1 < n && heap_[least + 1] < heap_[least]) ++least;
    if (!(heap_[least] < e)) break;
    heap_[i] = heap_[least];
    i = least;
  }
  heap_[i] = e;
}

bool MessageBlocks::Cursor::next(BatchMessage** m, std::string_view* id) {
  if (started_) {
    const uint32_t top = heap_[0].head;
    Head& h = *heads_[top];
    if (++h.pos == h.block->messages.size()) {
      heap_[0] = heap_.back();
      heap_.pop_back();
    } else {
      heap_[0] = entryOf(top);
    }
    if (!heap_.empty()) siftDown(0);
  }
  if (heap_.empty()) return false;
  started_ = true;
  Head& h = *heads_[heap_[0].head];
  *m = &h.block->messages[h.pos];
  *id = h.nextId(h.block->spilled ? blocks_.spill_.get() : nullptr);
  return true;
}

}  // namespace palimber
