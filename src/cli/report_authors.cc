/*
 * Connects the userids in a report to people, using the names of an imported database and the
 * joins of a mailmap. Names and mailmap are loaded first, prepare() then builds the author table
 * from them and the whole userid list, and join() later rewrites the run state's list so that a
 * person counts once. Lookups go from a userid to its position in the kept list, counted from 1
 * with 0 for none, and from there to the table.
 */
#include "cli/report_authors.h"

#include <algorithm>
#include <memory>

#include "cli/command_line.h"
#include "console/fatal_error.h"
#include "db/database_set.h"

namespace palimber {
namespace {

std::string readText(FileSystem& fs, const std::string& path) {
  std::unique_ptr<File> f;
  check(fs.open(path, OpenMode::kRead, &f));
  uint64_t len = 0;
  check(f->length(&len));
  std::string text(static_cast<size_t>(len), '\0');
  size_t got = 0;
  check(f->readAt(0, text.data(), text.size(), &got));
  // Cut to the bytes read, so a shorter read leaves no zero bytes at the end.
  text.resize(got);
  check(f->close());
  return text;
}

}  // namespace

bool ReportAuthors::loadNames(RunState& state, std::string* error) {
  NamesFile names;
  const LoadStatus s = readNames(state.fs(), state.readFiles.namesPath, state.useridList, &names, error);
  if (s == LoadStatus::kDamaged) return false;
  // Every status but damaged is a success; names_ stays as it was unless a file was loaded.
  if (s == LoadStatus::kLoaded) names_ = std::move(names);
  return true;
}

void ReportAuthors::loadMailmap(FileSystem& fs, const std::string& path) {
  Mailmap m;
  size_t line = 0;
  std::string why;
  if (!Mailmap::parse(readText(fs, path), &m, &line, &why))
    throw UsageError{"--mailmap " + path + ", line " + std::to_string(line) + ": " + why};
  mailmap_ = std::move(m);
}

// The table gets pointers to names_ and mailmap_, so both must be loaded before this. list_ is a
// copy because join() replaces the state's list, and it must be ascending for the binary search in
// positionOf().
void ReportAuthors::prepare(const RunState& state) {
  list_ = state.useridList;
  table_ = std::make_unique<AuthorTable>(list_, names_ ? &*names_ : nullptr,
                                         mailmap_ ? &*mailmap_ : nullptr);
}

void ReportAuthors::join(RunState& state) {
  if (!table_) prepare(state);
  if (!table_->joined()) return;
  // The reports see one userid a person: the canonical ones are the list,
  // the others count at their person's place in it. The canonical userid
  // is that of the whole list, whatever records are kept.
  std::vector<UseridNumber> joined;
  // Say the list is 3, 5, 9 and the canonical userid of 9 is 3: joined is 3, 5, 3, then 3, 5 once
  // sorted and without repeats, and 9 becomes an alias at place 1.
  for (UseridNumber u : state.useridList) joined.push_back(canonicalOf(u));
  std::sort(joined.begin(), joined.end());
  joined.erase(std::unique(joined.begin(), joined.end()), joined.end());
  std::vector<UseridAlias> aliases;
  for (UseridNumber u : state.useridList) {
    const UseridNumber c = canonicalOf(u);
    if (c == u) continue;
    const auto at = std::lower_bound(joined.begin(), joined.end(), c);
    aliases.push_back({u, static_cast<int32_t>(at - joined.begin()) + 1});
  }
  // Replaced only now, since both loops above read the old list.
  state.useridList = std::move(joined);
  state.useridAliases = std::move(aliases);
}

int64_t ReportAuthors::positionOf(UseridNumber u) const {
  const auto it = std::lower_bound(list_.begin(), list_.end(), u);
  return it != list_.end() && *it == u ? static_cast<int64_t>(it - list_.begin()) + 1 : 0;
}

// A userid outside the list stands for itself.
UseridNumber ReportAuthors::canonicalOf(UseridNumber u) const {
  const int64_t p = positionOf(u);
  return p == 0 ? u : table_->author(p).userid;
}

int64_t ReportAuthors::positionOfText(const std::string& text) const {
  return table_->canonical(positionOf(useridFromText(text)));
}

// Sets only the two userid fields of `q`, and leaves it untouched when no author or several fit.
bool ReportAuthors::resolve(const std::string& query, TableQuery* q, std::string* error) const {
  int64_t position = 0;
  std::vector<int64_t> several;
  switch (table_->find(query, &position, &several)) {
    case AuthorTable::Found::kOne: break;
    case AuthorTable::Found::kNone:
      *error = "--userid " + query + ": no such author in the database";
      return false;
    case AuthorTable::Found::kSeveral: {
      std::string list;
      for (int64_t p : several)
        list += "\n  " + useridText(table_->author(p).userid) + "  " + table_->label(p, AuthorPrivacy::kAddresses) +
                (table_->author(p).address.empty() ? "" : " <" + std::string(table_->author(p).address) + ">");
      throw UsageError{"--userid " + query + " fits " + std::to_string(several.size()) +
                       " authors; give one of their userids:" + list};
    }
  }
  q->userid = table_->author(position).userid;
  q->alsoUserids.clear();
  // Walks the whole list, not the state's, so a userid whose records were left out is still
  // included.
  for (size_t p = 1; p <= list_.size(); ++p)
    if (table_->canonical(static_cast<int64_t>(p)) == position && list_[p - 1] != q->userid)
      q->alsoUserids.push_back(list_[p - 1]);
  return true;
}

void ReportAuthors::addColumns(report::Table& t, AuthorPrivacy privacy, bool chart) const {
  // A captured database has no names: its userid texts are all it shows.
  if (!names_) return;
  const auto at = report::columnIndex(t, "userid");
  if (!at) return;
  const bool both = t.report == "authors";
  const size_t after = *at + 1;
  if (both) {
    t.columns.insert(t.columns.begin() + static_cast<std::ptrdiff_t>(after), {"address", "name"});
  } else {
    t.columns.insert(t.columns.begin() + static_cast<std::ptrdiff_t>(after), "name");
  }
  for (auto& row : t.rows) {
    if (row.size() < after) continue;
    const int64_t p = positionOfText(report::valueText(row[after - 1]));
    std::vector<report::Value> cells;
    if (p == 0) {
      // Blank cells keep the row in line with the columns added above.
      cells.assign(both ? 2 : 1, report::Value(std::string()));
    } else if (both) {
      const ReportAuthor a = table_->author(p);
      cells.emplace_back(table_->shownAddress(p, privacy));
      if (chart) {
        cells.emplace_back(table_->label(p, privacy));
      } else {
        cells.emplace_back(privacy == AuthorPrivacy::kAnonymous ? pseudonym(a.userid) : std::string(a.name));
      }
    } else {
      cells.emplace_back(table_->label(p, privacy));
    }
    row.insert(row.begin() + static_cast<std::ptrdiff_t>(after), cells.begin(), cells.end());
  }
}

}  // namespace palimber
