/*
 * Writes an HTML page for each of the busiest authors and collects the links the main page gives
 * them. The authors come from the main page's table of userids, and one scan sorts their records
 * into a vector each. Then, for one author after another, the run state is lent those records
 * alone, the report tables are made from it, and it is put back before the page is written. The
 * scan must come before the first loan, since it reads the state's full records.
 */
#include "cli/report_author_pages.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <unordered_map>

#include "cli/command_output.h"
#include "console/fatal_error.h"
#include "db/file_names.h"
#include "report/author_page.h"
#include "report/filled_periods.h"
#include "stats/report_scan.h"
#include "stats/statistics.h"

namespace palimber {
namespace {

constexpr const char* kNoMemory = "Insufficient memory available for requested operation.";

// What one page needs, filled in two steps: busiest() sets the query, position and message count,
// and partition() adds the records that are later lent to the state.
struct PageAuthor {
  TableQuery history;  // its userid and the same person's others
  int64_t position = 0;
  int64_t messages = 0;
  std::vector<MessageRecord> records;
};

// For the time it lives, the state holds one author's records alone, in
// memory, with that author's userids as its list: the report tables are
// then that author's. Everything is put back after, also on a fatal error.
class LentRecords {
 public:
  // Puts the state's own fields aside, then sets it up as a database in memory. The large members
  // are moved, not copied, so the loan needs no second copy of the records.
  LentRecords(RunState& state, PageAuthor& a) : state_(state), author_(a) {
    saved_.records = std::move(state.memoryRecords);
    saved_.mapping = std::move(state.databaseMapping);
    saved_.inMemory = state.databaseInMemory;
    saved_.recordCount = state.recordCount;
    saved_.length = state.databaseLength;
    saved_.list = std::move(state.useridList);
    saved_.listCurrent = state.useridListCurrent;
    saved_.aliases = std::move(state.useridAliases);
    saved_.first = state.firstDate;
    saved_.last = state.lastDate;
    saved_.days = state.daysWithMessages;
    saved_.period = state.periodDays;

    state.memoryRecords = std::move(a.records);
    state.databaseMapping.reset();
    state.databaseInMemory = true;
    state.recordCount = static_cast<int64_t>(state.memoryRecords.size());
    state.databaseLength = state.recordCount * kRecordSize;
    state.useridList = {a.history.userid};
    state.useridListCurrent = true;
    state.useridAliases.clear();
    // The list holds one userid, so each other userid of the person counts at place 1: with userid
    // 3 and others 5 and 9, the aliases are {5, 1} and {9, 1}.
    for (UseridNumber u : a.history.alsoUserids) state.useridAliases.push_back({u, 1});
    std::sort(state.useridAliases.begin(), state.useridAliases.end(),
              [](const UseridAlias& x, const UseridAlias& y) { return x.userid < y.userid; });
    summariseMemoryRecords(state);
  }
  // The author's records go back first, because the next line moves the state's own vector into
  // the place they stand in.
  ~LentRecords() {
    author_.records = std::move(state_.memoryRecords);
    state_.memoryRecords = std::move(saved_.records);
    state_.databaseMapping = std::move(saved_.mapping);
    state_.databaseInMemory = saved_.inMemory;
    state_.recordCount = saved_.recordCount;
    state_.databaseLength = saved_.length;
    state_.useridList = std::move(saved_.list);
    state_.useridListCurrent = saved_.listCurrent;
    state_.useridAliases = std::move(saved_.aliases);
    state_.firstDate = saved_.first;
    state_.lastDate = saved_.last;
    state_.daysWithMessages = saved_.days;
    state_.periodDays = saved_.period;
  }
  LentRecords(const LentRecords&) = delete;
  LentRecords& operator=(const LentRecords&) = delete;

 private:
  RunState& state_;
  PageAuthor& author_;
  struct {
    std::vector<MessageRecord> records;
    std::unique_ptr<MappedFile> mapping;
    bool inMemory = false;
    int64_t recordCount = 0, length = 0;
    std::vector<UseridNumber> list;
    bool listCurrent = false;
    std::vector<UseridAlias> aliases;
    PackedDate first = 0, last = 0;
    int64_t days = 0, period = 0;
  } saved_;
};

// Text of a column in the table's first row; empty when there is no row or no such cell.
std::string textAt(const report::Table& t, const char* column) {
  const std::optional<size_t> c = report::columnIndex(t, column);
  const report::Value* v = t.rows.empty() ? nullptr : report::cell(t.rows.front(), c);
  return v ? report::valueText(*v) : std::string();
}

int64_t countAt(const report::Table& t, const char* column) {
  const std::optional<size_t> c = report::columnIndex(t, column);
  const report::Value* v = t.rows.empty() ? nullptr : report::cell(t.rows.front(), c);
  return v && std::holds_alternative<int64_t>(*v) ? std::get<int64_t>(*v) : 0;
}

// The busiest authors of the page's table, most messages first.
std::vector<PageAuthor> busiest(const ReportAuthors& authors, const report::Table& top, int64_t count) {
  std::vector<PageAuthor> out;
  const std::optional<size_t> userid = report::columnIndex(top, "userid");
  const std::optional<size_t> messages = report::countColumn(top);
  for (const std::vector<report::Value>& row : top.rows) {
    // Counts the authors taken, not the rows read, so a row skipped below leaves its place to the
    // next one.
    if (static_cast<int64_t>(out.size()) >= count) break;
    const report::Value* u = report::cell(row, userid);
    const report::Value* m = report::cell(row, messages);
    if (!u || !m || !std::holds_alternative<int64_t>(*m) || std::get<int64_t>(*m) <= 0) continue;
    PageAuthor a;
    std::string error;
    const std::string text = report::valueText(*u);
    std::vector<int64_t> several;
    // Both lookups are needed: resolve() gives the person's userids, find() the position for the
    // label. resolve() throws where the text fits several authors.
    if (!authors.resolve(text, &a.history, &error) ||
        authors.table().find(text, &a.position, &several) != AuthorTable::Found::kOne)
      continue;
    // resolve() sets only the userids, so the kind of report is set here for the query to run as a
    // history.
    a.history.report = TableReport::kHistory;
    a.messages = std::get<int64_t>(*m);
    out.push_back(std::move(a));
  }
  return out;
}

// The records of each author, in database order, from one scan.
bool partition(RunState& state, std::vector<PageAuthor>& pageAuthors) {
  int64_t records = 0;
  for (const PageAuthor& a : pageAuthors) records += a.messages;
  // Checked before the vectors reserve their space, so a refusal comes before any of it is taken.
  if (!checkFreeMemory(state, records * static_cast<int64_t>(sizeof(MessageRecord)) +
                                  static_cast<int64_t>(pageAuthors.size()) * 256))
    return false;
  // Leads from a userid to the index of its author's page, so one lookup places a record. The
  // joined userids of a person share an index, and their records stand together in scan order.
  std::unordered_map<UseridNumber, size_t> owner;
  for (size_t i = 0; i < pageAuthors.size(); ++i) {
    PageAuthor& a = pageAuthors[i];
    a.records.reserve(static_cast<size_t>(a.messages));
    owner.emplace(a.history.userid, i);
    for (UseridNumber u : a.history.alsoUserids) owner.emplace(u, i);
  }
  PeriodState period;
  scanRecords(state, 1, period, [&](const MessageRecord& r, PeriodState&) {
    if (const auto it = owner.find(r.userid); it != owner.end()) pageAuthors[it->second].records.push_back(r);
    return true;
  });
  return true;
}

bool makeFolder(FileSystem& fs, const std::string& dir) {
  if (fs.typeOf(dir) != FileType::kNone || ::mkdir(dir.c_str(), 0777) == 0) return true;
  // Where the folder cannot be made, its parent is missing.
  const int err = errno == ENOENT ? ENOTDIR : errno;
  printError(fatalErrorLine({errorKindOf(IoResult::fromErrno(err, dir).status), dir}));
  return false;
}

// Messages per date as a chart over the database's span: every author's on
// the same axis.
report::Table daysOf(const report::Table& history, const std::string& first, const std::string& last) {
  // Takes the date and count columns of the history, and adds the database's first and last date
  // with a count of 0 where the author's rows begin later or end earlier. Days between get no row
  // here.
  report::Table days;
  days.report = "days";
  days.count = "messages";
  days.database = history.database;
  days.columns = {"date", "messages"};
  const std::optional<size_t> date = report::columnIndex(history, "date");
  const std::optional<size_t> messages = report::countColumn(history);
  for (const auto& row : history.rows) {
    const report::Value* d = report::cell(row, date);
    const report::Value* m = report::cell(row, messages);
    if (d && m) days.rows.push_back({*d, *m});
  }
  // Dates are compared as text, which needs a form whose text order is date order, such as
  // YYYY-MM-DD. With a span of 1996-01-01 to 1996-01-31 and rows from 1996-01-05 to 1996-01-20, a
  // zero row goes in at each end.
  if (!first.empty() && (days.rows.empty() || report::valueText(days.rows.front()[0]) > first))
    days.rows.insert(days.rows.begin(), {first, int64_t{0}});
  if (!last.empty() && report::valueText(days.rows.back()[0]) < last) days.rows.push_back({last, int64_t{0}});
  return days;
}

}  // namespace

std::string authorPageName(UseridNumber userid) { return "author-" + std::to_string(userid) + ".html"; }

report::HourClock hourClockOf(const ReportAuthors& authors) {
  const std::optional<ImportClock> clock = authors.clock();
  if (!clock) return report::HourClock::kAsRecorded;
  return *clock == ImportClock::kUtc ? report::HourClock::kUtc : report::HourClock::kPostersOwn;
}

// A failure partway leaves the pages already written in place, with `links` holding just those.
bool writeAuthorPages(RunState& state, const ReportAuthors& authors, AuthorPrivacy privacy,
                      int64_t count, const PageTables& page, const std::string& dir,
                      const std::string& title, const std::string& generated, report::AuthorLinks* links) {
  links->clear();
  std::vector<PageAuthor> pageAuthors = busiest(authors, page.topUserids, count);
  if (!partition(state, pageAuthors)) {
    printError(kNoMemory);
    return false;
  }
  const std::string folder = dir + "/authors";
  if (!makeFolder(state.fs(), folder)) return false;
  const int64_t allMessages = countAt(page.totals, "messages");
  const std::string firstDate = textAt(page.totals, "first_date");
  const std::string lastDate = textAt(page.totals, "last_date");
  const std::string database = filePart(state.databaseName);
  for (PageAuthor& a : pageAuthors) {
    std::vector<report::Table> tables;
    {
      // The inner block ends the loan once the tables are made, so the state is whole again before
      // the page is built. The return inside it restores the state as well.
      LentRecords lent(state, a);
      // The order matters, as the results are picked by index below: 0 for totals, 1 to 5 for
      // hours to years, 6 for the history, 7 for the calendar.
      const std::vector<TableQuery> queries = {
          {TableReport::kTotals},   {TableReport::kHours},  {TableReport::kWeekdays},
          {TableReport::kHoursByWeekday}, {TableReport::kMonths}, {TableReport::kYears}, a.history,
          {TableReport::kCalendar},
      };
      // A memory check that gave up the author's records would have the
      // scan read the database's file instead.
      if (!makeTables(state, queries, &tables) || !state.databaseInMemory) {
        printError(kNoMemory);
        return false;
      }
    }
    a.records = {};
    const report::Table& totals = tables[0];
    report::AuthorReport r;
    r.database = database;
    r.title = title;
    r.generated = generated;
    r.clock = hourClockOf(authors);
    r.author = authors.table().label(a.position, privacy);
    r.totals.report = "totals";
    r.totals.count = "messages";
    r.totals.database = database;
    const int64_t messages = countAt(totals, "messages");
    std::string userids = useridText(a.history.userid);
    for (UseridNumber u : a.history.alsoUserids) userids += "; " + useridText(u);
    r.totals.columns = {"messages", "share", "days_with_messages", "first_date", "last_date",
                        a.history.alsoUserids.empty() ? "userid" : "userids"};
    // The share is of the main page's total: 25 messages of 200 give 12.5 percent. A total of 0
    // gives 0 instead of a division by zero.
    r.totals.rows.push_back(
        {messages,
         report::Percent{allMessages > 0 ? 100.0 * static_cast<double>(messages) / static_cast<double>(allMessages) : 0.0},
         countAt(totals, "days_with_messages"), textAt(totals, "first_date"), textAt(totals, "last_date"),
         userids});
    // Months and years are filled out to the database's dates, so the pages share one axis.
    // daysOf() reads the history table, so this must come before tables[6] is moved out below.
    r.charts = {tables[1], tables[2], tables[3], report::filledPeriods(tables[4], firstDate, lastDate),
                report::filledPeriods(tables[5], firstDate, lastDate), daysOf(tables[6], firstDate, lastDate)};
    r.calendar = std::move(tables[7]);
    r.history = std::move(tables[6]);
    for (report::Table* t : {&r.calendar, &r.history}) t->database = database;
    for (report::Table& chart : r.charts) chart.database = database;
    const std::string name = authorPageName(a.history.userid);
    if (!writeOutputWhole(state.fs(), folder + "/" + name, report::toAuthorHtml(r))) return false;
    // Added only after the page is written, so `links` never names one that failed. The key is the
    // canonical userid's text.
    links->emplace_back(useridText(a.history.userid), "authors/" + name);
  }
  return true;
}

}  // namespace palimber
