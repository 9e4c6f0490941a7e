// The two files an import keeps beside a database's userid list.
//
// The names file ("FORUM12.NAM"): which clock the database keeps (the
// messages' own or UTC), and every author with its userid number, the time
// of its latest message and the display name that message gave. The ids
// file ("FORUM12.IDS"): every imported message's number, time and id, so
// that a later import knows the messages already there.
//
// Both are text, one entry a line, fields separated by tabs; a tab, a line
// feed or a backslash inside a field is written as \t, \n or \\.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/file_system.h"
#include "core/userid.h"

namespace palimber {

enum class ImportClock { kLocal, kUtc };

struct Author {
  UseridNumber userid = 0;
  int64_t latest = 0;  // seconds since 1970 on the database's clock
  std::string address;
  std::string name;
};

struct NamesFile {
  ImportClock clock = ImportClock::kLocal;
  std::vector<Author> authors;  // ascending userid
};

struct KnownMessage {
  int32_t msgNumber = 0;
  int64_t seconds = 0;
  std::string id;
};

enum class LoadStatus { kLoaded, kMissing, kDamaged };

LoadStatus loadNamesFile(FileSystem& fs, const std::string& name, NamesFile* out);
LoadStatus loadIdsFile(FileSystem& fs, const std::string& name, std::vector<KnownMessage>* out);

std::string encodeNamesFile(const NamesFile& names);
std::string encodeIdsFile(const std::vector<KnownMessage>& ids);
// The ids file piece by piece: its first line, then one line per message
// in ascending number.
std::string idsFileHeader();
void appendIdLine(std::string& out, int32_t msgNumber, int64_t seconds, std::string_view id);

// The display name of each userid, or its address where it gave none.
struct UseridName {
  UseridNumber userid;
  std::string text;
};
std::vector<UseridName> displayNames(const NamesFile& names);

}  // namespace palimber
