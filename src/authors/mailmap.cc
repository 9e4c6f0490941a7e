/*
 * Reads mailmap text into hash tables and answers, for an author's address and name, which name
 * and address stand for them. parse() has parseLine() cut each line into names and addresses,
 * stores one entry a line and keys its index by the commit address, with or without a commit name.
 * lookup() asks the bit filter first, then the table of address and name, then that of addresses
 * alone. The filter is filled after the last line, because a bit's place depends on the filter's
 * final size.
 */
#include "authors/mailmap.h"

#include "authors/folded_address.h"
#include "db/imported_files.h"

namespace palimber {
namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The zero byte keeps the parts apart: without it "a@x" with "yz" and "a@xy" with "z" would share
// a key. lookup() builds the same key in place, so the two must change together.
std::string nameKey(std::string_view address, std::string_view name) {
  return authorKey(address) + '\0' + lowered(name);
}

// One line: names and addresses in the order written. False with the
// reason when it is none of the forms.
bool parseLine(std::string_view line, std::vector<std::string_view>* names,
               std::vector<std::string_view>* addresses, std::string* why) {
  size_t i = 0;
  while (i < line.size()) {
    const size_t open = line.find('<', i);
    const std::string_view before = trimmed(line.substr(i, open == std::string_view::npos ? line.npos : open - i));
    if (open == std::string_view::npos) {
      // After the last address only a comment may follow.
      if (!before.empty() && before.front() != '#') {
        *why = "text after the last address";
        return false;
      }
      break;
    }
    const size_t close = line.find('>', open);
    if (close == std::string_view::npos) {
      *why = "an address without its closing >";
      return false;
    }
    const std::string_view address = trimmed(line.substr(open + 1, close - open - 1));
    // A "<" inside means the first address was never closed: "<a@x <b@y>" yields "a@x <b@y" here.
    if (address.empty() || address.find_first_of("<\t ") != std::string_view::npos) {
      *why = "not an address between < and >";
      return false;
    }
    // Pushed in pairs, so names[k] is the text before addresses[k], empty when there is none;
    // parse() relies on it.
    names->push_back(before);
    addresses->push_back(address);
    i = close + 1;
  }
  if (addresses->empty()) {
    *why = "no address in <>";
    return false;
  }
  if (addresses->size() > 2) {
    *why = "more than two addresses";
    return false;
  }
  return true;
}

}  // namespace

// Bits a commit address: about one address in sixteen not in the map
// finds its bit set.
constexpr size_t kFilterBitsPerAddress = 16;

void Mailmap::addToFilter(std::string_view address) {
  const uint64_t bit = foldedAddressHash(address) % (filter_.size() * 64);
  filter_[bit / 64] |= uint64_t{1} << (bit % 64);
}

bool Mailmap::mayMap(std::string_view address) const {
  if (filter_.empty()) return true;
  const uint64_t bit = foldedAddressHash(address) % (filter_.size() * 64);
  return (filter_[bit / 64] >> (bit % 64) & 1) != 0;
}

bool Mailmap::parse(std::string_view text, Mailmap* out, size_t* badLine, std::string* why) {
  *out = {};
  std::vector<std::string_view> commits;
  size_t number = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trimmed(text.substr(pos, end - pos));
    // Without a final newline this lands one past the end, which stops the loop.
    pos = end + 1;
    ++number;
    if (line.empty() || line.front() == '#') continue;
    std::vector<std::string_view> names, addresses;
    if (!parseLine(line, &names, &addresses, why)) {
      *badLine = number;
      return false;
    }
    Entry e;
    std::string key;
    if (addresses.size() == 1) {
      // Proper Name <commit@x>: a name for that address.
      if (names[0].empty()) {
        *why = "an address alone, with no name or second address";
        *badLine = number;
        return false;
      }
      e.properName = names[0];
      key = authorKey(addresses[0]);
      // The index is that of the entry pushed at the loop's end. A later line for the same key
      // overwrites the index only; the older entry stays, so the other stored indexes remain
      // right.
      out->byAddress_[key] = out->entries_.size();
      commits.push_back(addresses[0]);
    } else {
      e.properName = names[0];
      e.properAddress = addresses[0];
      commits.push_back(addresses[1]);
      // A name before the commit address limits the line to authors with both; without one it
      // holds for the address under any name.
      if (names[1].empty()) {
        out->byAddress_[authorKey(addresses[1])] = out->entries_.size();
      } else {
        out->byAddressAndName_[nameKey(addresses[1], names[1])] = out->entries_.size();
      }
    }
    out->entries_.push_back(std::move(e));
  }
  // Rounded up to whole words, plus one: 10 addresses need 160 bits, so 3 + 1 = 4 words. With no
  // addresses there is still one word, which keeps addToFilter() from dividing by zero.
  out->filter_.assign((commits.size() * kFilterBitsPerAddress + 63) / 64 + 1, 0);
  for (std::string_view a : commits) out->addToFilter(a);
  return true;
}

Mailmap::Proper Mailmap::lookup(std::string_view address, std::string_view name) const {
  if (entries_.empty() || address.empty() || !mayMap(address)) return {};
  // One key for both tables: a report looks up every author of the database.
  std::string key = authorKey(address);
  if (!byAddressAndName_.empty()) {
    // Remembers where the address ends, so that the name can be cut off again for the second table
    // without building another key.
    const size_t plain = key.size();
    key += '\0';
    for (char c : name) key += asciiLower(c);
    const auto it = byAddressAndName_.find(key);
    if (it != byAddressAndName_.end()) return {entries_[it->second].properName, entries_[it->second].properAddress};
    key.resize(plain);
  }
  const auto it = byAddress_.find(key);
  if (it == byAddress_.end()) return {};
  // The views point into entries_, so they hold only while the map lives unchanged.
  return {entries_[it->second].properName, entries_[it->second].properAddress};
}

}  // namespace palimber
