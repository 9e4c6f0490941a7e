// One input of a merge: its whole records, read a chunk at a time into
// memory that parts of the merge done on worker threads may still be
// reading while the next chunk comes in. A partial record at the end is
// never delivered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/file_system.h"

namespace palimber {

// Memory for one chunk of an input's records.
struct InputChunk {
  std::unique_ptr<uint8_t[]> data;
  // The input while it reads from the chunk, and each part of the merge
  // given records in it: the chunk is reused only when none holds it. Only
  // the thread that reads the inputs counts.
  int holds = 0;
};

class InputCursor {
 public:
  // Opens the input (a name of no file is an empty input) and reads its
  // first chunk, of at most `bufferBytes`. Beyond the open-file room
  // (`keepOpen` false) the file is opened again for every chunk. `own`:
  // a work file of the run's own, never read through a link.
  InputCursor(FileSystem& fs, std::string name, size_t bufferBytes, bool keepOpen, bool own);

  int64_t recordCount() const { return records_; }

  // The records read and not taken yet: whole records from begin() to end(),
  // in the current chunk.
  const uint8_t* begin() const { return pos_; }
  const uint8_t* end() const { return end_; }
  void takeUpTo(const uint8_t* p) { pos_ = p; }
  InputChunk* chunk() const { return current_; }

  // Records still in the file after those read.
  bool moreToRead() const { return taken_ < records_; }
  size_t capacity() const { return capacity_; }
  // False once a record read had a smaller number than the one before it:
  // a damaged input, which only the merge record by record gets right.
  bool sorted() const { return sorted_; }

  // With every record read taken: reads the next chunk. False at the end
  // of the input.
  bool refill();
  // Reads more records after those not taken yet, into a chunk no part of
  // the merge holds, up to the chunk's size.
  void topUp();

  void close();

 private:
  bool openFile(std::unique_ptr<File>* f);
  // Reads the next records into c after its first `keep` bytes; returns
  // the bytes read, whole records.
  size_t readMore(InputChunk* c, size_t keep);
  InputChunk* freeChunk();
  void moveTo(InputChunk* c, size_t size);

  FileSystem& fs_;
  std::string name_;
  bool keepOpen_;
  bool own_;
  std::unique_ptr<File> file_;
  std::vector<std::unique_ptr<InputChunk>> chunks_;
  InputChunk* current_ = nullptr;
  size_t capacity_ = 0;
  const uint8_t* pos_ = nullptr;
  const uint8_t* end_ = nullptr;
  int64_t records_ = 0;
  int64_t taken_ = 0;
  int64_t lastNumber_ = INT64_MIN;
  bool sorted_ = true;
};

}  // namespace palimber
