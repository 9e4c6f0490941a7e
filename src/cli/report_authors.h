// The authors behind a report's userids: an imported database's names,
// a mailmap's joins, and what an output may show of them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "authors/author_table.h"
#include "authors/mailmap.h"
#include "db/imported_files.h"
#include "db/run_state.h"
#include "report/report_table.h"
#include "stats/report_tables.h"

namespace palimber {

class ReportAuthors {
 public:
  // The names file of the database of `state` (its userid list loaded),
  // checked against that list. False with the reason in `error` when it
  // does not belong to the database; a captured database has none.
  bool loadNames(RunState& state, std::string* error);
  // A mailmap file; a line that is none of its forms throws a UsageError
  // naming the line.
  void loadMailmap(FileSystem& fs, const std::string& path);

  // The authors of the whole userid list, before any records are left out.
  void prepare(const RunState& state);
  // Once the records a report reads are settled: where the mailmap joins
  // addresses, the reports count each person's userids as one
  // (RunState::useridAliases), under the canonical userid of the whole
  // list.
  void join(RunState& state);

  bool imported() const { return names_.has_value(); }
  // The clock of an imported database's times; none for a captured one.
  std::optional<ImportClock> clock() const {
    return names_ ? std::optional<ImportClock>(names_->clock) : std::nullopt;
  }
  const AuthorTable& table() const { return *table_; }

  // The author a --userid names, as a history query: its userid and the
  // other userids of the same person. Throws a UsageError (status 2) for
  // a name that fits several authors, listing them.
  bool resolve(const std::string& query, TableQuery* q, std::string* error) const;

  // A "name" column after the userid of every row (the label the privacy
  // allows); for the authors report "address" and "name" columns. A
  // `chart` labels its bars by the name column alone: there it holds the
  // label, the address where there is no name and the privacy allows one.
  void addColumns(report::Table& t, AuthorPrivacy privacy, bool chart = false) const;

 private:
  int64_t positionOf(UseridNumber u) const;  // in list_, 0 when not there
  UseridNumber canonicalOf(UseridNumber u) const;
  int64_t positionOfText(const std::string& useridText) const;

  std::optional<NamesFile> names_;
  std::optional<Mailmap> mailmap_;
  std::unique_ptr<AuthorTable> table_;
  std::vector<UseridNumber> list_;  // the list the table was made from
};

}  // namespace palimber
