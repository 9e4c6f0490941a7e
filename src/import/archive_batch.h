// The messages of the archives an import reads, decoded and sorted before
// the database is touched: reading may take as long as its input decides
// (a slow pipe, a file that inflates to gigabytes), and no run waits for
// it on the database's lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/packed_date.h"
#include "core/file_system.h"
#include "db/imported_files.h"
#include "import/message_blocks.h"

namespace palimber {

enum class ImportFormat { kGuess, kMbox, kCsv, kMaildir, kMessage, kGit };

struct ImportRequest {
  // Files ("-" for standard input) and folders: Maildirs, git archives,
  // folders of message files.
  std::vector<std::string> files;
  ImportFormat format = ImportFormat::kGuess;
  bool recursive = false;  // Maildir++ subfolders, subfolders of message files
  // The clock asked for: UTC, or the one each message's date was written
  // in; none asked keeps the database's (the messages' own for a new one).
  std::optional<ImportClock> clock;
  // Each skipped message, as a line for standard error.
  std::function<void(const std::string&)> skipped;
  // Now and then while reading: messages read so far.
  std::function<void(uint64_t)> progress;
};

struct ImportSummary {
  uint64_t read = 0, added = 0, alreadyPresent = 0;
  std::map<std::string, uint64_t> skipped;  // by reason
  uint64_t skippedTotal() const;
};

// The seven reasons, in the order the summary lists them.
extern const char* const kSkipReasons[7];

class ArchiveBatch {
 public:
  using Message = BatchMessage;
  struct Author {
    std::string address;
    int64_t latest = INT64_MIN;  // the instant of its latest message
    std::string name;            // the name that message gave
  };

  // Work files, when the ids are too many to hold, in the working folder
  // of `fs`; the messages sorted for `clock`, the clock the database is
  // seen to keep (sortFor() sorts them for the other).
  ArchiveBatch(FileSystem& fs, ImportClock clock);

  // Reads every file whole. False with the reason in `error` when one is
  // no archive or cannot be read (a message file of a folder that cannot
  // be read is a message skipped as unreadable). Messages skipped whatever the clock are
  // counted in `summary` (and listed through request.skipped).
  bool read(const ImportRequest& request, ImportSummary* summary, std::string* error);

  // In time order on `clock`, messages of one second in reading order.
  void sortFor(ImportClock clock) { blocks_.sortFor(clock); }
  MessageBlocks& messages() { return blocks_; }
  uint64_t size() const { return blocks_.size(); }
  const std::vector<Author>& authors() const { return authors_; }
  const std::string& fileOf(const Message& m) const;
  uint64_t ordinalOf(const Message& m) const;
  // The date as written, of a message dated outside 1970-2033 on one clock.
  const std::string& dateTextOf(const Message& m) const;
  // The work files gone, once the import is done.
  void finish() { blocks_.removeWorkFiles(); }

 private:
  uint32_t authorOf(const std::string& address);

  std::vector<std::string> files_;
  std::vector<uint32_t> fileStarts_;  // the index of each file's first message
  // (index, ordinal) where the ordinals of a file's messages kept skip
  // some: an ordinal is that of the last such entry plus the messages since.
  std::vector<std::pair<uint32_t, uint64_t>> ordinalSteps_;
  MessageBlocks blocks_;
  std::vector<Author> authors_;
  std::unordered_map<std::string, uint32_t> authorIndex_;  // by key
  std::string key_;
  std::unordered_map<uint32_t, std::string> dateTexts_;  // by index
};

}  // namespace palimber
