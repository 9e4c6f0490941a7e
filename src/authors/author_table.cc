#include "authors/author_table.h"

#include <algorithm>
#include <cstdio>

#include "authors/folded_address.h"

namespace palimber {
namespace {

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// "P,S" as the dialogue writes userids.
bool useridOf(std::string_view text, UseridNumber* out) {
  const size_t comma = text.find(',');
  if (comma == std::string_view::npos || comma == 0 || comma + 1 == text.size()) return false;
  int64_t prefix = 0, suffix = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i == comma) continue;
    if (text[i] < '0' || text[i] > '9' || (i < comma ? comma : text.size() - comma - 1) > 9) return false;
    int64_t& v = i < comma ? prefix : suffix;
    v = v * 10 + (text[i] - '0');
  }
  if (prefix > 262143 || suffix > 32767) return false;
  const int64_t value = prefix * 8192 + suffix;
  if (value > INT32_MAX) return false;
  *out = static_cast<UseridNumber>(value);
  return true;
}

// List positions by their proper address, without regard to case: a flat
// table, as a large database has a hundred thousand authors and more.
class ByAddress {
 public:
  // `addresses` and their folded hashes by position, [0] unused; they must
  // outlive the table.
  ByAddress(const std::vector<std::string_view>& addresses, const std::vector<uint64_t>& hashes)
      : addresses_(addresses), hashes_(hashes) {
    while ((size_t{1} << bits_) < 2 * addresses.size()) ++bits_;
    slots_.assign(size_t{1} << bits_, 0);
  }
  // The position of the first author stored with the address of `i`; `i`
  // itself where there is none yet, which is then stored.
  int32_t emplace(int32_t i) {
    const std::string_view a = addresses_[static_cast<size_t>(i)];
    const size_t mask = slots_.size() - 1;
    const uint64_t h = hashes_[static_cast<size_t>(i)];
    for (size_t s = (h * 0x9E3779B97F4A7C15u) >> (64 - bits_);; s = (s + 1) & mask) {
      const int32_t at = slots_[s];
      if (at == 0) return slots_[s] = i;
      if (hashes_[static_cast<size_t>(at)] == h && sameFoldedAddress(addresses_[static_cast<size_t>(at)], a))
        return at;
    }
  }

 private:
  const std::vector<std::string_view>& addresses_;
  const std::vector<uint64_t>& hashes_;
  int bits_ = 1;
  std::vector<int32_t> slots_;
};

}  // namespace

std::string pseudonym(UseridNumber userid) { return "author " + std::to_string(userid); }

AuthorTable::AuthorTable(const std::vector<UseridNumber>& list, const NamesFile* names,
                         const Mailmap* mailmap)
    : imported_(names != nullptr) {
  const size_t n = list.size();
  canonical_.resize(n + 1);
  userids_.resize(n + 1);
  for (size_t i = 1; i <= n; ++i) {
    canonical_[i] = static_cast<int32_t>(i);
    userids_[i] = list[i - 1];
  }
  if (!names) return;
  texts_.resize(n + 1);
  {
    // Both ascending by userid.
    size_t k = 0;
    for (size_t i = 1; i <= n; ++i) {
      while (k < names->authors.size() && names->authors[k].userid < list[i - 1]) ++k;
      if (k < names->authors.size() && names->authors[k].userid == list[i - 1]) {
        texts_[i].address = names->authors[k].address;
        texts_[i].name = names->authors[k].name;
      }
    }
  }
  if (!mailmap || mailmap->empty()) return;

  // Each author as the map makes it, as views into the map and the names
  // (not changed until the end): a large database has as many authors as
  // messages in a day, and copies of them all would cost more than the map.
  std::vector<std::string_view> properAddress(n + 1), properName(n + 1);
  std::vector<uint64_t> hashes(n + 1);
  std::vector<bool> named(n + 1, false);  // the map gave the proper name
  for (size_t i = 1; i <= n; ++i) {
    const Mailmap::Proper p = mailmap->lookup(texts_[i].address, texts_[i].name);
    properAddress[i] = p.address.empty() ? texts_[i].address : p.address;
    properName[i] = p.name.empty() ? texts_[i].name : p.name;
    named[i] = !p.name.empty();
    hashes[i] = foldedAddressHash(properAddress[i]);
  }
  ByAddress byAddress(properAddress, hashes);
  // The author who writes from the proper address stands for the others;
  // where none does, the first of them.
  std::vector<int32_t> found(n + 1, 0);
  for (size_t i = 1; i <= n; ++i)
    if (!texts_[i].address.empty() && sameFoldedAddress(texts_[i].address, properAddress[i]))
      found[i] = byAddress.emplace(static_cast<int32_t>(i));
  for (size_t i = 1; i <= n; ++i) {
    if (properAddress[i].empty()) continue;
    const int32_t c = found[i] != 0 ? found[i] : byAddress.emplace(static_cast<int32_t>(i));
    canonical_[i] = c;
    if (c != static_cast<int32_t>(i)) joined_ = true;
  }
  // The name the map gives the person stands for all its addresses; where
  // it gives none, the canonical address's, or another's.
  std::vector<std::string_view> shownName(n + 1);
  for (size_t i = 1; i <= n; ++i)
    if (static_cast<size_t>(canonical_[i]) == i) shownName[i] = properName[i];
  std::vector<bool> canonicalNamed(n + 1, false);
  for (bool own : {true, false}) {
    for (size_t i = 1; i <= n; ++i) {
      const size_t c = static_cast<size_t>(canonical_[i]);
      if (named[i] && !canonicalNamed[c] && (c == i) == own) {
        shownName[c] = properName[i];
        canonicalNamed[c] = true;
      }
    }
  }
  for (size_t i = 1; i <= n; ++i) {
    std::string_view& name = shownName[static_cast<size_t>(canonical_[i])];
    if (name.empty() && !properName[i].empty()) name = properName[i];
  }
  // Only the canonical authors change: views into the names and the map.
  for (size_t i = 1; i <= n; ++i) {
    if (static_cast<size_t>(canonical_[i]) != i) continue;
    texts_[i].address = properAddress[i];
    texts_[i].name = shownName[i];
  }
}

std::string AuthorTable::label(int64_t position, AuthorPrivacy privacy) const {
  const ReportAuthor a = author(position);
  switch (privacy) {
    case AuthorPrivacy::kAnonymous: return pseudonym(a.userid);
    case AuthorPrivacy::kNamesOnly: return a.name.empty() ? useridText(a.userid) : std::string(a.name);
    case AuthorPrivacy::kAddresses: break;
  }
  if (!a.name.empty()) return std::string(a.name);
  return a.address.empty() ? useridText(a.userid) : std::string(a.address);
}

std::string AuthorTable::shownAddress(int64_t position, AuthorPrivacy privacy) const {
  return privacy == AuthorPrivacy::kAddresses ? std::string(author(position).address) : std::string();
}

AuthorTable::Found AuthorTable::find(std::string_view query, int64_t* position,
                                     std::vector<int64_t>* candidates) const {
  candidates->clear();
  const size_t n = userids_.size() - 1;
  UseridNumber u;
  if (useridOf(query, &u)) {
    for (size_t i = 1; i <= n; ++i) {
      if (userids_[i] != u) continue;
      *position = canonical(static_cast<int64_t>(i));
      return Found::kOne;
    }
    return Found::kNone;
  }
  const bool byAddress = query.find('@') != std::string_view::npos;
  const std::string key = lowered(query);
  for (size_t i = 1; i <= n; ++i) {
    const int64_t c = canonical(static_cast<int64_t>(i));
    const ReportAuthor own = at(i), shown = at(static_cast<size_t>(c));
    bool match;
    if (byAddress) {
      match = (!own.address.empty() && lowered(own.address) == key) ||
              (!shown.address.empty() && lowered(shown.address) == key);
    } else {
      match = !shown.name.empty() && lowered(shown.name) == key;
    }
    if (match && std::find(candidates->begin(), candidates->end(), c) == candidates->end())
      candidates->push_back(c);
  }
  if (candidates->empty()) return Found::kNone;
  if (candidates->size() > 1) return Found::kSeveral;
  *position = candidates->front();
  candidates->clear();
  return Found::kOne;
}

}  // namespace palimber
