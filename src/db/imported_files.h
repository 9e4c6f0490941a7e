// The two files an imported database keeps beside its userid list.
//
// The names file ("FORUM12.NAM"): which clock the database keeps (the
// messages' own or UTC), and every author with its userid number, the
// instant of its latest message and the display name that message gave.
// The ids file ("FORUM12.IDS"): every message's number, time and id, so
// that a later import knows the messages already there.
//
// Both are text, one entry a line, fields separated by tabs; a tab, a line
// feed or a backslash inside a field is written as \t, \n or \\.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_system.h"
#include "core/userid.h"

namespace palimber {

enum class ImportClock { kLocal, kUtc };

struct Author {
  UseridNumber userid = 0;
  // Seconds since 1970 UTC of its latest message: the instant, whichever
  // clock the database keeps. (Files of the first version kept the time
  // on the database's clock; they are read as they stand.)
  int64_t latest = 0;
  std::string address;
  std::string name;
};

struct NamesFile {
  ImportClock clock = ImportClock::kLocal;
  std::vector<Author> authors;  // ascending userid
};

struct KnownMessage {
  int32_t msgNumber = 0;
  int64_t seconds = 0;  // on the database's clock
  std::string id;
};

enum class LoadStatus { kLoaded, kMissing, kDamaged };

// Each file whole, never through a link and never anything but a plain
// file; kDamaged with the reason in `why` for a file that is not one of
// ours, or that names a userid, an address (byte for byte), a number or an
// id twice.
LoadStatus loadNamesFile(FileSystem& fs, const std::string& name, NamesFile* out, std::string* why,
                         std::string* bytes = nullptr);
LoadStatus loadIdsFile(FileSystem& fs, const std::string& name, std::vector<KnownMessage>* out,
                       std::string* why);

// An ids file read line by line in a buffer of fixed size, for databases
// whose ids are too many to hold: the same checks as loadIdsFile but for
// the duplicate ids, which are the caller's to find.
class IdsFileReader {
 public:
  struct Line {
    int32_t msgNumber = 0;
    int64_t seconds = 0;
    std::string_view id;   // unescaped; valid until the next call
    std::string_view raw;  // the line as it stands, without its line end
  };
  // kLoaded once the file is open and its first line read.
  LoadStatus open(FileSystem& fs, const std::string& name, std::string* why);
  // The next line; false at the end or at a line that does not fit (then
  // damaged(), with the reason in `why`).
  bool next(Line* line, std::string* why);
  bool damaged() const { return damaged_; }
  // Every line read so far is as appendIdLine writes it.
  bool asWritten() const { return asWritten_; }
  void close();

 private:
  bool fill();

  std::unique_ptr<File> file_;
  uint64_t offset_ = 0;
  std::string buffer_;
  size_t at_ = 0;
  bool ended_ = false;
  bool damaged_ = false;
  bool asWritten_ = true;
  bool any_ = false;
  int32_t last_ = 0;
  std::string id_, encoded_;
};

std::string encodeNamesFile(const NamesFile& names);
std::string encodeIdsFile(const std::vector<KnownMessage>& ids);
// The ids file piece by piece: its first line, then one line per message
// in ascending number.
std::string idsFileHeader();
void appendIdLine(std::string& out, int32_t msgNumber, int64_t seconds, std::string_view id);

// The key an author is known by: its address, ASCII letters in lower case.
std::string authorKey(std::string_view address);

// The display name of each userid, or its address where it gave none.
struct UseridName {
  UseridNumber userid;
  std::string text;
};
std::vector<UseridName> displayNames(const NamesFile& names);

}  // namespace palimber
