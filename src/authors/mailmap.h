// One person, several addresses: a mailmap file says which name and
// address stand for the authors of other addresses, in the four line forms
// that version-control tools write:
//
//   Proper Name <commit@x>
//   <proper@x> <commit@x>
//   Proper Name <proper@x> <commit@x>
//   Proper Name <proper@x> Commit Name <commit@x>
//
// "#" begins a comment; addresses (and commit names) are compared without
// regard to case. A later line for the same author wins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace palimber {

class Mailmap {
 public:
  // False, with the line number (from 1) and the reason, for a line that is
  // none of the four forms.
  static bool parse(std::string_view text, Mailmap* out, size_t* badLine, std::string* why);

  // What the map makes of an author: empty fields stay the author's own.
  struct Proper {
    std::string_view name;
    std::string_view address;
  };
  Proper lookup(std::string_view address, std::string_view name) const;
  bool empty() const { return entries_.empty(); }

 private:
  struct Entry {
    std::string properName, properAddress;
  };
  std::vector<Entry> entries_;
  std::unordered_map<std::string, size_t> byAddress_;         // lowered commit address
  std::unordered_map<std::string, size_t> byAddressAndName_;  // and lowered commit name
  // A bit for each commit address's folded hash: most authors of a large
  // database are in no map, and are known so without a key of their own.
  std::vector<uint64_t> filter_;
  void addToFilter(std::string_view address);
  bool mayMap(std::string_view address) const;
};

}  // namespace palimber
