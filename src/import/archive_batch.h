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
#include "db/imported_files.h"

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
  // One message, on either clock: the database's is not known yet.
  struct Message {
    int64_t seconds[2];  // on the messages' own clock, on UTC (by ImportClock)
    uint64_t idStart;
    uint64_t ordinal;  // in its file, for the verbose lines
    uint32_t idLength;
    uint32_t author;
    uint32_t file;
    PackedDate date[2];
    HourDay hourDay[2];
    uint8_t outside = 0;  // bit 1 << clock: dated outside 1970-2033 on it
  };
  struct Author {
    std::string address;
    int64_t latest = INT64_MIN;  // the instant of its latest message
    std::string name;            // the name that message gave
  };

  // Reads every file whole. False with the reason in `error` when one is
  // no archive or cannot be read (a message file of a folder that cannot
  // be read is a message skipped as unreadable). Messages skipped whatever the clock are
  // counted in `summary` (and listed through request.skipped).
  bool read(const ImportRequest& request, ImportSummary* summary, std::string* error);

  // In time order on `clock`, messages of one second in reading order.
  void sortFor(ImportClock clock);

  const std::vector<Message>& messages() const { return messages_; }
  const std::vector<Author>& authors() const { return authors_; }
  std::string_view idOf(const Message& m) const {
    return std::string_view(idText_).substr(m.idStart, m.idLength);
  }
  const std::string& fileOf(const Message& m) const { return files_[m.file]; }
  // The date as written, of a message dated outside 1970-2033 on one clock.
  const std::string& dateTextOf(const Message& m) const;

 private:
  std::vector<std::string> files_;
  std::vector<Message> messages_;
  std::string idText_;
  std::vector<Author> authors_;
  std::unordered_map<std::string, uint32_t> authorIndex_;  // by key
  std::unordered_map<uint64_t, std::string> dateTexts_;     // by ordinal and file
  std::optional<ImportClock> sortedFor_;
};

}  // namespace palimber
