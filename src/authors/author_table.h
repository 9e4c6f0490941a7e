// The authors of a database as the reports show them: each userid of the
// userid list with its address and name (an imported database's names
// file), one person's several addresses joined under one author by a
// mailmap, and how much of them a report may show.
//
// The database is never changed: a mailmap is applied as the reports read
// it, by giving every userid of one person the list position of one of
// them (the canonical one, whose userid the reports show).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "authors/mailmap.h"
#include "core/userid.h"
#include "db/imported_files.h"

namespace palimber {

// What an output may say of an author.
enum class AuthorPrivacy {
  kAddresses,   // names, and addresses where there is no name
  kNamesOnly,   // names; the userid text where there is none (published pages)
  kAnonymous,   // "author 17", by userid, and nothing else
};

// Views into the names file and the mailmap the table was made from.
struct ReportAuthor {
  UseridNumber userid = 0;   // the one the reports show
  std::string_view address;  // empty on a captured database
  std::string_view name;     // empty when there is none
};

class AuthorTable {
 public:
  // `list`: the userid list, ascending. `names`: the names file of an
  // imported database, or null. `mailmap`: or null. The names and the map
  // must outlive the table, unchanged: its authors are views into them.
  AuthorTable(const std::vector<UseridNumber>& list, const NamesFile* names, const Mailmap* mailmap);

  bool imported() const { return imported_; }
  // Whether a mailmap joined any two userids.
  bool joined() const { return joined_; }

  // List positions count from 1; 0 is a userid not in the list, which
  // stays 0.
  int64_t canonical(int64_t position) const {
    return position <= 0 ? 0 : canonical_[static_cast<size_t>(position)];
  }
  // The canonical position of each list position, [0] being 0: for the
  // scans' lookups.
  const std::vector<int32_t>& canonicalPositions() const { return canonical_; }
  ReportAuthor author(int64_t position) const { return at(static_cast<size_t>(canonical(position))); }

  // The author as a label: by the privacy, its name, its address, its
  // userid text or its pseudonym.
  std::string label(int64_t position, AuthorPrivacy privacy) const;
  // The address an output may show, empty when it may show none.
  std::string shownAddress(int64_t position, AuthorPrivacy privacy) const;

  // The author a --userid names: "P,S", an address, or a name, the last
  // two compared without regard to case. kSeveral fills `candidates`.
  enum class Found { kOne, kNone, kSeveral };
  Found find(std::string_view query, int64_t* position, std::vector<int64_t>* candidates) const;

 private:
  bool imported_ = false;
  bool joined_ = false;
  // The author at a list position itself, canonical or not.
  ReportAuthor at(size_t position) const {
    if (texts_.empty()) return {userids_[position], {}, {}};
    return {userids_[position], texts_[position].address, texts_[position].name};
  }

  struct Texts {
    std::string_view address, name;
  };
  std::vector<int32_t> canonical_;     // by list position
  std::vector<UseridNumber> userids_;  // by list position
  // By list position; canonical ones are shown. Empty without names: a
  // captured database's authors are their userids alone.
  std::vector<Texts> texts_;
};

// "author 17": the pseudonym of a userid.
std::string pseudonym(UseridNumber userid);

}  // namespace palimber
