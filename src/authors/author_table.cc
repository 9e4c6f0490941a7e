#include "authors/author_table.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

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

}  // namespace

std::string pseudonym(UseridNumber userid) { return "author " + std::to_string(userid); }

AuthorTable::AuthorTable(const std::vector<UseridNumber>& list, const NamesFile* names,
                         const Mailmap* mailmap)
    : imported_(names != nullptr) {
  const size_t n = list.size();
  canonical_.assign(n + 1, 0);
  authors_.resize(n + 1);
  for (size_t i = 1; i <= n; ++i) {
    canonical_[i] = static_cast<int32_t>(i);
    authors_[i].userid = list[i - 1];
  }
  if (!names) return;
  {
    // Both ascending by userid.
    size_t k = 0;
    for (size_t i = 1; i <= n; ++i) {
      while (k < names->authors.size() && names->authors[k].userid < list[i - 1]) ++k;
      if (k < names->authors.size() && names->authors[k].userid == list[i - 1]) {
        authors_[i].address = names->authors[k].address;
        authors_[i].name = names->authors[k].name;
      }
    }
  }
  if (!mailmap || mailmap->empty()) return;

  // Each author as the map makes it; then one author per address.
  std::vector<ReportAuthor> proper = authors_;
  std::vector<bool> named(n + 1, false);  // the map gave the proper name
  for (size_t i = 1; i <= n; ++i) {
    const Mailmap::Proper p = mailmap->lookup(authors_[i].address, authors_[i].name);
    if (!p.address.empty()) proper[i].address = p.address;
    if (!p.name.empty()) proper[i].name = p.name;
    named[i] = !p.name.empty();
  }
  std::unordered_map<std::string, int32_t> byKey;
  // The author who writes from the proper address stands for the others;
  // where none does, the first of them.
  for (size_t i = 1; i <= n; ++i)
    if (!authors_[i].address.empty() && authorKey(authors_[i].address) == authorKey(proper[i].address))
      byKey.try_emplace(authorKey(proper[i].address), static_cast<int32_t>(i));
  for (size_t i = 1; i <= n; ++i) {
    if (proper[i].address.empty()) continue;
    const int32_t c = byKey.try_emplace(authorKey(proper[i].address), static_cast<int32_t>(i)).first->second;
    canonical_[i] = c;
    if (c != static_cast<int32_t>(i)) joined_ = true;
  }
  for (size_t i = 1; i <= n; ++i) {
    const size_t c = static_cast<size_t>(canonical_[i]);
    if (c != i) continue;
    authors_[i].address = proper[i].address;
    authors_[i].name = proper[i].name;
  }
  // The name the map gives the person stands for all its addresses; where
  // it gives none, the canonical address's, or another's.
  std::vector<bool> canonicalNamed(n + 1, false);
  for (bool own : {true, false}) {
    for (size_t i = 1; i <= n; ++i) {
      const size_t c = static_cast<size_t>(canonical_[i]);
      if (named[i] && !canonicalNamed[c] && (c == i) == own) {
        authors_[c].name = proper[i].name;
        canonicalNamed[c] = true;
      }
    }
  }
  for (size_t i = 1; i <= n; ++i) {
    ReportAuthor& c = authors_[static_cast<size_t>(canonical_[i])];
    if (c.name.empty() && !proper[i].name.empty()) c.name = proper[i].name;
  }
}

std::string AuthorTable::label(int64_t position, AuthorPrivacy privacy) const {
  const ReportAuthor& a = author(position);
  switch (privacy) {
    case AuthorPrivacy::kAnonymous: return pseudonym(a.userid);
    case AuthorPrivacy::kNamesOnly: return a.name.empty() ? useridText(a.userid) : a.name;
    case AuthorPrivacy::kAddresses: break;
  }
  if (!a.name.empty()) return a.name;
  return a.address.empty() ? useridText(a.userid) : a.address;
}

std::string AuthorTable::shownAddress(int64_t position, AuthorPrivacy privacy) const {
  return privacy == AuthorPrivacy::kAddresses ? author(position).address : std::string();
}

AuthorTable::Found AuthorTable::find(std::string_view query, int64_t* position,
                                     std::vector<int64_t>* candidates) const {
  candidates->clear();
  const size_t n = authors_.size() - 1;
  UseridNumber u;
  if (useridOf(query, &u)) {
    for (size_t i = 1; i <= n; ++i) {
      if (authors_[i].userid != u) continue;
      *position = canonical(static_cast<int64_t>(i));
      return Found::kOne;
    }
    return Found::kNone;
  }
  const bool byAddress = query.find('@') != std::string_view::npos;
  const std::string key = lowered(query);
  for (size_t i = 1; i <= n; ++i) {
    const int64_t c = canonical(static_cast<int64_t>(i));
    const ReportAuthor& shown = authors_[static_cast<size_t>(c)];
    bool match;
    if (byAddress) {
      match = (!authors_[i].address.empty() && lowered(authors_[i].address) == key) ||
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
