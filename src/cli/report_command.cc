#include "cli/report_command.h"

#include <sys/stat.h>
#include <malloc.h>
#include <time.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <new>
#include <iterator>
#include <optional>

#include "cli/command_database.h"
#include "cli/command_line.h"
#include "cli/command_output.h"
#include "cli/output_channel.h"
#include "cli/report_author_pages.h"
#include "cli/report_authors.h"
#include "cli/report_records.h"
#include "cli/scripted_answers.h"
#include "console/fatal_error.h"
#include "core/number_text.h"
#include "core/posix_file_system.h"
#include "core/posix_platform.h"
#include "db/database.h"
#include "db/file_names.h"
#include "db/database_set.h"
#include "db/imported_files.h"
#include "db/merge_engine.h"
#include "db/run_state.h"
#include "db/work_journal.h"
#include "report/csv_format.h"
#include "report/html_page.h"
#include "report/json_format.h"
#include "report/svg_chart.h"
#include "report/term_chart.h"
#include "report/text_table.h"
#include "stats/report_tables.h"
#include "stats/report_text.h"
#include "stats/reports.h"
#include "stats/statistics.h"

namespace palimber {
namespace {

const std::map<std::string, TableReport> kReports = {
    {"totals", TableReport::kTotals},       {"userids", TableReport::kUserids},
    {"history", TableReport::kHistory},     {"hours", TableReport::kHours},
    {"days", TableReport::kDays},           {"weeks", TableReport::kWeeks},
    {"months", TableReport::kMonths},       {"years", TableReport::kYears},
    {"weekdays", TableReport::kWeekdays},   {"hours-by-weekday", TableReport::kHoursByWeekday},
    {"date-range", TableReport::kDateRange}, {"hour-range", TableReport::kHourRange},
    {"authors", TableReport::kAuthors},     {"authors-over-time", TableReport::kAuthorsOverTime},
    {"cohorts", TableReport::kCohorts},     {"calendar", TableReport::kCalendar},
};

// The reports with a chart, in the order the page shows them.
constexpr TableReport kChartReports[] = {
    TableReport::kHours, TableReport::kWeekdays, TableReport::kHoursByWeekday, TableReport::kDays,
    TableReport::kWeeks, TableReport::kMonths,   TableReport::kYears,
};
// Fixed for the HTML page: --top cannot change it, because --html insists on the totals report and
// --top on userids.
constexpr int64_t kPageTopUserids = 25;

// The report's threads, kept to the end of the process.
WorkerPool* commandWorkers = nullptr;
// So is a report's table: its rows, made on many threads, would be let go
// one by one on one thread, or on many contending for the allocator's
// locks, and for nothing when the process ends right after.
report::Table* keptTable = nullptr;

struct Options {
  std::string database;
  std::string report = "totals";
  std::optional<int> section;
  std::string count = "messages";
  std::string from, to, hours, userid;
  int64_t top = -1;
  std::string format = "text";
  std::optional<std::string> output;
  std::optional<std::string> html;
  bool names = false;
  std::optional<std::string> mailmap;
  bool addresses = false;
  bool anonymize = false;
  std::string sort = "messages";
  int64_t authorPages = 0;
  std::string period;
  std::optional<std::string> title;
};

// yyyy-mm-dd of a real date from 1970 to 2033.
PackedDate isoDate(const std::string& text, const char* option) {
  const std::string head = std::string(option) + " " + text + ": ";
  bool digits = text.size() == 10 && text[4] == '-' && text[7] == '-';
  for (size_t i = 0; digits && i < text.size(); ++i)
    digits = i == 4 || i == 7 || (text[i] >= '0' && text[i] <= '9');
  if (!digits) throw UsageError{head + "not a date YYYY-MM-DD"};
  const int y = std::stoi(text.substr(0, 4));
  const int m = std::stoi(text.substr(5, 2));
  const int d = std::stoi(text.substr(8, 2));
  static const char* const kMonths[] = {"January", "February", "March",     "April",
                                        "May",     "June",     "July",      "August",
                                        "September", "October", "November", "December"};
  if (m < 1 || m > 12) throw UsageError{head + "not a date: there is no month " + std::to_string(m)};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int days = kDays[m - 1] + (m == 2 && leap ? 1 : 0);
  if (d < 1 || d > days)
    throw UsageError{head + "not a date: " + kMonths[m - 1] + " " + std::to_string(y) + " has " +
                     std::to_string(days) + " days"};
  if (y < 1970 || y > 2033)
    throw UsageError{head + "outside the database's dates, 1970-01-01 to 2033-12-31"};
  return static_cast<PackedDate>((y - 1970) * 512 + m * 32 + d);
}

// Both hours are inclusive and the range cannot pass midnight: 8-17 is accepted, 22-3 is refused.
// The results are stored only after every check has passed.
void parseHours(const std::string& text, int* from, int* to) {
  int a = -1, b = -1;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%d-%d%c", &a, &b, &tail) != 2 || a < 0 || b > 23 || a > b)
    throw UsageError{"--hours " + text + ": not an hour range H1-H2 from 0 to 23"};
  *from = a;
  *to = b;
}

bool chartable(TableReport r) {
  return r == TableReport::kUserids || r == TableReport::kAuthors ||
         r == TableReport::kAuthorsOverTime || r == TableReport::kCalendar ||
         std::find(std::begin(kChartReports), std::end(kChartReports), r) != std::end(kChartReports);
}

// The charts over time mark the periods the records cover in part, and the
// calendar draws the days they cover: the first and last day with records.
bool overDates(TableReport r) {
  return r == TableReport::kDays || r == TableReport::kWeeks || r == TableReport::kMonths ||
         r == TableReport::kYears || r == TableReport::kAuthorsOverTime || r == TableReport::kCalendar;
}
std::optional<report::DateSpan> recordSpan(RunState& state) {
  report::Table days;
  int64_t first = 0, last = 0;
  if (!tableOf(state, TableQuery{.report = TableReport::kCalendar}, &days) || days.rows.empty() ||
      !report::dayNumberOf(report::valueText(days.rows.front()[0]), first) ||
      !report::dayNumberOf(report::valueText(days.rows.back()[0]), last))
    return std::nullopt;
  return report::DateSpan{first, last};
}

// Keeps only the records within the dates and hours asked for: the reports
// then see a database that holds those records alone, with their userids
// as its userid list.
bool restrictRecords(RunState& state, PackedDate from, PackedDate to, std::optional<std::pair<int, int>> hours) {
  // The records kept may be as many as the database holds.
  if (!checkFreeMemory(state, state.recordCount * static_cast<int64_t>(sizeof(MessageRecord) + 4)))
    return false;
  // Collected in a vector of its own, because the scan still reads the state's records; those are
  // replaced only when it is over.
  std::vector<MessageRecord> kept;
  PeriodState period;
  scanRecords(state, 1, period, [&](const MessageRecord& r, PeriodState&) {
    // A limit of 0 is no limit, and both ends are inclusive. Returning true moves on to the next
    // record, so a record outside the range is passed over without ending the scan.
    if (from != 0 && r.date < from) return true;
    if (to != 0 && r.date > to) return true;
    if (hours && (hourOfRecord(r) < hours->first || hourOfRecord(r) > hours->second)) return true;
    kept.push_back(r);
    return true;
  });
  std::vector<UseridNumber> userids;
  // A record with userid 0 stays among the kept records but adds nothing to the userid list.
  for (const MessageRecord& r : kept)
    if (r.userid != 0) userids.push_back(r.userid);
  // std::unique drops only equal neighbours, so the sort has to come first.
  std::sort(userids.begin(), userids.end());
  userids.erase(std::unique(userids.begin(), userids.end()), userids.end());
  state.useridList = std::move(userids);
  state.useridListCurrent = true;
  // The old copy is let go before the kept records move in; the other way round, the release would
  // hit the new records.
  state.releaseMemoryCopy();
  state.memoryRecords = std::move(kept);
  state.databaseInMemory = true;
  // Counted from memoryRecords, as kept has been moved from. The count, the length and the
  // in-memory flag must agree with the new records before they are summarised.
  state.recordCount = static_cast<int64_t>(state.memoryRecords.size());
  state.databaseLength = state.recordCount * kRecordSize;
  summariseMemoryRecords(state);
  return true;
}

// Keeps only the records of the author of q.userid (and its other
// userids), as restrictRecords keeps those of some dates.
bool keepAuthor(RunState& state, const TableQuery& q) {
  if (!checkFreeMemory(state, state.recordCount * static_cast<int64_t>(sizeof(MessageRecord))))
    return false;
  std::vector<MessageRecord> kept;
  PeriodState period;
  scanRecords(state, 1, period, [&](const MessageRecord& r, PeriodState&) {
    if (r.userid == q.userid ||
        std::find(q.alsoUserids.begin(), q.alsoUserids.end(), r.userid) != q.alsoUserids.end())
      kept.push_back(r);
    return true;
  });
  state.releaseMemoryCopy();
  state.memoryRecords = std::move(kept);
  state.databaseInMemory = true;
  state.recordCount = static_cast<int64_t>(state.memoryRecords.size());
  state.databaseLength = state.recordCount * kRecordSize;
  return true;
}

// The dialogue's own report lines, as it writes them into the statistics
// file, with "\n" line ends. False when a memory check refused the report.
bool textReport(RunState& state, const TableQuery& q, Channel& channel) {
  ReportContext ctx{state, channel, q.mode};
  if (q.report == TableReport::kTotals) {
    printTotals(state, channel);
  } else {
    // The dialogue's lines, from the tables made on all cores.
    if (!printReportLines(ctx, q)) return false;
  }
  // Pushes out what the channel still holds, since the caller commits the output next. A refused
  // report returns before this and is never committed.
  channel.flush();
  return true;
}

std::string localTimeText() {
  const time_t now = ::time(nullptr);
  struct tm tm;
  ::localtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
  return text;
}

// The page of the tables makePageTables made in one pass over the records.
std::string htmlPage(RunState& state, const ReportAuthors& authors, AuthorPrivacy privacy, PageTables tables,
                     const std::string& title, const std::string& generated, report::AuthorLinks links) {
  report::HtmlReport page;
  // The page names the database's file, not the path it was found by.
  page.database = filePart(state.databaseName);
  page.title = title;
  page.generated = generated;
  page.clock = hourClockOf(authors);
  page.totals = std::move(tables.totals);
  page.topUserids = std::move(tables.topUserids);
  page.topUserids.report = "userids";
  authors.addColumns(page.topUserids, privacy);
  page.authorLinks = std::move(links);
  page.charts = std::move(tables.charts);
  for (report::Table& chart : page.charts)
    if (chart.report == "userids") authors.addColumns(chart, privacy);
  page.authorsOverTime = std::move(tables.authorsOverTime);
  page.cohorts = std::move(tables.cohorts);
  page.calendar = std::move(tables.calendar);
  for (report::Table* t : {&page.totals, &page.topUserids, &page.authorsOverTime, &page.cohorts, &page.calendar})
    t->database = page.database;
  for (report::Table& chart : page.charts) chart.database = page.database;
  return report::toHtml(page);
}

// A long table's CSV in runs of rows side by side: a line stands for its
// row alone, so the runs' lines in order are the whole table's. They are
// written one after another, never joined into one text.
std::vector<std::string> csvInRuns(const report::Table& t) {
  constexpr size_t kRun = 16384;
  const size_t runs = std::clamp<size_t>(t.rows.size() / kRun, 1, commandWorkers ? commandWorkers->threads() : 1);
  std::vector<std::string> parts(runs + 1);
  parts[0] = report::csvHeader(t);
  auto make = [&](size_t k) { parts[k + 1] = report::csvRows(t, t.rows.size() * k / runs, t.rows.size() * (k + 1) / runs); };
  if (runs == 1) {
    make(0);
  } else {
    commandWorkers->runTogether(runs, make);
  }
  return parts;
}

std::vector<std::string> rendered(report::Table& t, const std::string& format, int64_t top,
                                  const std::optional<report::DateSpan>& span = std::nullopt) {
  const size_t drawn = top >= 0 ? static_cast<size_t>(top) : 20;
  if (format == "csv") return csvInRuns(t);
  if (format == "json") return {report::toJson(t)};
  if (format == "svg") return {report::toSvg(t, {.topCount = drawn, .span = span})};
  if (format == "text") return {report::toText(t)};
  return {report::toTerm(t, {.width = 80, .topCount = drawn, .span = span})};
}

// What a format may show of the authors: a page or a chart is meant to be
// published, and addresses on it feed address harvesters.
AuthorPrivacy privacyOf(const Options& o, bool published) {
  if (o.anonymize) return AuthorPrivacy::kAnonymous;
  return published && !o.addresses ? AuthorPrivacy::kNamesOnly : AuthorPrivacy::kAddresses;
}

// The authors report in the order asked for, cut to --top.
void orderAuthors(report::Table& t, const std::string& sort, int64_t top) {
  const auto at = [&](const char* column) { return *report::columnIndex(t, column); };
  auto& rows = t.rows;
  if (sort == "first") {
    const size_t c = at("first");
    std::stable_sort(rows.begin(), rows.end(), [c](const auto& a, const auto& b) {
      return std::get<std::string>(a[c]) < std::get<std::string>(b[c]);
    });
  } else if (sort == "last") {
    const size_t c = at("last");
    std::stable_sort(rows.begin(), rows.end(), [c](const auto& a, const auto& b) {
      return std::get<std::string>(a[c]) > std::get<std::string>(b[c]);
    });
  } else if (sort == "name") {
    const std::optional<size_t> c = report::columnIndex(t, "name");
    const size_t key = c ? *c : at("userid");
    auto lowered = [](std::string s) {
      for (char& ch : s)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
      return s;
    };
    // Named authors A to Z, those without a name after them.
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
      const std::string& x = std::get<std::string>(a[key]);
      const std::string& y = std::get<std::string>(b[key]);
      if (x.empty() != y.empty()) return y.empty();
      return lowered(x) < lowered(y);
    });
  }
  if (top >= 0 && rows.size() > static_cast<size_t>(top)) rows.resize(static_cast<size_t>(top));
}

int run(const Options& o, FileSystem& fs) {
  // Every record as a row: no table of the report tables.
  const bool records = o.report == "records";
  const auto it = kReports.find(records ? std::string("totals") : o.report);
  if (it == kReports.end()) throw UsageError{"unknown report " + o.report};
  if (records && o.format != "csv" && o.format != "jsonl")
    throw UsageError{"records are written as --format csv or jsonl"};
  if (!records && o.format == "jsonl") throw UsageError{"--format jsonl goes with records only"};
  if (records && o.count != "messages")
    throw UsageError{"--count " + o.count + " means nothing with records"};
  if (o.authorPages > 0 && !o.html) throw UsageError{"--authors N goes with --html"};
  if (o.title && !o.html) throw UsageError{"--title goes with --html"};
  TableQuery q;
  q.report = it->second;
  if (o.count != "messages" && o.count != "userids")
    throw UsageError{"--count " + o.count + ": messages or userids"};
  q.mode = o.count == "userids" ? StatsMode::kUserids : StatsMode::kMessages;
  const bool html = o.html.has_value();
  if (html && (o.report != "totals" || o.format != "text" || o.output || records))
    throw UsageError{"--html writes the whole report: no REPORT, --format or -o with it"};
  if (q.mode == StatsMode::kUserids &&
      (q.report == TableReport::kUserids || q.report == TableReport::kHistory ||
       q.report == TableReport::kAuthors))
    throw UsageError{"--count userids means nothing with " + o.report};
  if ((o.format == "svg" || o.format == "term") && !chartable(q.report))
    throw UsageError{o.report + " has no chart"};
  const bool authorsReport = q.report == TableReport::kAuthors;
  if (o.top >= 0 && q.report != TableReport::kUserids && !authorsReport && !html)
    throw UsageError{"--top goes with userids, authors or --html only"};
  if (o.top == 0 && html)
    throw UsageError{"--top 0: the page's table of the busiest userids needs one at least"};
  if (o.names && q.report != TableReport::kUserids && !html)
    throw UsageError{"--names goes with the userids report or --html"};
  if (o.sort != "messages" && !authorsReport) throw UsageError{"--sort goes with the authors report only"};
  if (o.addresses && !html && o.format != "svg")
    throw UsageError{"--addresses goes with --html or --format svg: other formats show them"};
  if (o.addresses && o.anonymize) throw UsageError{"--addresses and --anonymize exclude each other"};
  const bool overTime = q.report == TableReport::kAuthorsOverTime || q.report == TableReport::kCohorts;
  if (!o.period.empty()) {
    if (!overTime) throw UsageError{"--period goes with authors-over-time and cohorts"};
    if (o.period == "week" && q.report == TableReport::kCohorts)
      throw UsageError{"--period week: cohorts are by month or year"};
    q.period = o.period == "week" ? CalendarPeriod::kWeek
               : o.period == "year" ? CalendarPeriod::kYear
                                    : CalendarPeriod::kMonth;
  }
  if (!o.userid.empty() && q.report != TableReport::kHistory && q.report != TableReport::kCalendar)
    throw UsageError{"--userid goes with history and calendar only"};
  if (q.report == TableReport::kHistory && o.userid.empty())
    throw UsageError{"history needs --userid: a userid P,S, an address or a name"};
  const PackedDate from = o.from.empty() ? PackedDate{0} : isoDate(o.from, "--from");
  const PackedDate to = o.to.empty() ? PackedDate{0} : isoDate(o.to, "--to");
  if (from != 0 && to != 0 && from > to) throw UsageError{"--from is after --to"};
  std::optional<std::pair<int, int>> hours;
  if (!o.hours.empty()) {
    hours.emplace();
    parseHours(o.hours, &hours->first, &hours->second);
  }
  if (q.report == TableReport::kDateRange) {
    if (from == 0 || to == 0) throw UsageError{"date-range needs --from and --to"};
    q.fromDate = from;
    q.toDate = to;
  }
  if (q.report == TableReport::kHourRange) {
    if (!hours) throw UsageError{"hour-range needs --hours H1-H2"};
    q.fromHour = hours->first;
    q.toHour = hours->second;
  }
  q.top = o.top;

  // Made first: the threads start while the files are opened and read.
  // They end with the process, waiting: stopped and joined one by one they
  // would take longer than many a report.
  commandWorkers = new WorkerPool(WorkerPool::workersForCores());
  WorkerPool& workers = *commandWorkers;
  ScriptedAnswers answers;
  LprPrinter printer;
  SystemMemoryProbe memory;
  SeededRandom random;
  Platform platform{fs, answers, printer, memory, random};
  RunState state(platform);
  state.workers = &workers;
  state.releaseScannedPages = true;
  state.lockKind = LockKind::kShared;
  state.createMissingFiles = false;
  std::string error;
  if (!nameDatabase(state, o.database, o.section, &error)) throw UsageError{error};
  // What runs that died left in the working folder; another user's that
  // this one may not remove is no failure of a report.
  removeAbandonedWorkFiles(fs, "", [](const std::string& line) { printError(line); },
                           CleanupFailure::kLeavesThem);
  auto noSuchDatabase = [&] {
    printError(o.database + ": no such database");
    return kExitFailure;
  };
  // A database a run that died had committed but not yet put in place is
  // there all the same: opening it finishes the commit, or reads the
  // committed set.
  if (fs.typeOf(state.databaseName) != FileType::kRegular &&
      fs.entryTypeOf(commitRecordName(state.databaseName)) == FileType::kNone)
    return noSuchDatabase();
  openDatabase(state);
  // The record was of a commit that never was: dropped, and nothing there.
  if (fs.typeOf(state.readFiles.databasePath) != FileType::kRegular) {
    closeDatabase(state);
    return noSuchDatabase();
  }
  // The totals lines are the date summary; every other report makes what
  // it shows in its own scan.
  const bool showsUserids = html || q.mode == StatsMode::kUserids || q.report == TableReport::kTotals ||
                           q.report == TableReport::kUserids || q.report == TableReport::kHistory ||
                           authorsReport || o.mailmap || records || overTime || !o.userid.empty();
  initialiseStatistics(state, {.summarise = q.report == TableReport::kTotals && !html && o.format == "text",
                               .inPieces = true,
                               .useridList = showsUserids});
  // The authors, their names checked against the whole userid list.
  ReportAuthors authors;
  if (showsUserids && !authors.loadNames(state, &error)) {
    printError(error);
    return kExitFailure;
  }
  if (o.names && !authors.imported()) {
    printError(state.databaseName + ": no names file (" + filePart(state.files.namesPath) +
               "); only imported databases have one");
    return kExitFailure;
  }
  if (o.mailmap) authors.loadMailmap(fs, *o.mailmap);
  authors.prepare(state);
  const bool byDate = (from != 0 || to != 0) && q.report != TableReport::kDateRange;
  const bool byHour = hours && q.report != TableReport::kHourRange;
  // The records report keeps its records as it writes them.
  if (!records && (byDate || byHour) &&
      !restrictRecords(state, byDate ? from : PackedDate{0}, byDate ? to : PackedDate{0},
                       byHour ? hours : std::nullopt)) {
    printError("Insufficient memory available for requested operation.");
    return kExitFailure;
  }
  authors.join(state);
  // Taken before the calendar of one author keeps only that author's records.
  const bool chart = o.format == "svg" || o.format == "term";
  const std::optional<report::DateSpan> span =
      chart && overDates(q.report) ? recordSpan(state) : std::nullopt;
  if (!o.userid.empty()) {
    if (!authors.resolve(o.userid, &q, &error)) {
      printError(error);
      return kExitFailure;
    }
    // The calendar of one author: its records alone.
    if (q.report == TableReport::kCalendar && !keepAuthor(state, q)) {
      printError("Insufficient memory available for requested operation.");
      return kExitFailure;
    }
  }

  const std::string outputName = o.output.value_or("");
  if (records)
    return writeRecords(state, authors, {o.format, privacyOf(o, false), from, to, hours}, outputName);
  // The dialogue's lines, unless names or a report of no line of its own
  // are asked for.
  const bool tableText = o.format == "text" && (authorsReport || o.names || overTime ||
                                                q.report == TableReport::kCalendar);
  if (!html && o.format == "text" && !tableText) {
    // Written as it is made: a long report never stands in memory whole.
    CommandOutput output(fs, outputName);
    if (!output.open()) {
      printError(fatalErrorLine(output.failure()));
      return kExitFailure;
    }
    OutputChannel channel(output);
    if (!textReport(state, q, channel)) {
      printError("Insufficient memory available for requested operation.");
      return kExitFailure;
    }
    closeDatabase(state);
    if (output.commit()) return kExitOk;
    printError(fatalErrorLine(output.failure()));
    return kExitFailure;
  }
  std::vector<std::string> out;  // written in order
  bool done;
  if (html) {
    const std::string& dir = *o.html;
    if (fs.typeOf(dir) == FileType::kNone && ::mkdir(dir.c_str(), 0777) != 0) {
      // Where the folder cannot be made, its parent is missing.
      const int err = errno == ENOENT ? ENOTDIR : errno;
      printError(fatalErrorLine({errorKindOf(IoResult::fromErrno(err, dir).status), dir}));
      return kExitFailure;
    }
    // The author pages are written first, so that no link of the page leads
    // nowhere, and its table is long enough to link every one.
    PageTables tables;
    tables.topCount = std::max(o.top >= 0 ? o.top : kPageTopUserids, o.authorPages);
    done = makePageTables(state, &tables);
    const std::string generated = localTimeText();
    report::AuthorLinks links;
    if (done && o.authorPages > 0 &&
        !writeAuthorPages(state, authors, privacyOf(o, true), o.authorPages, tables, dir,
                          o.title.value_or(""), generated, &links))
      return kExitFailure;
    if (done)
      out = {htmlPage(state, authors, privacyOf(o, true), std::move(tables), o.title.value_or(""), generated,
                      std::move(links))};
  } else {
    report::Table table;
    // The authors report is ordered here, where the names are known; a
    // chart counts every author in its distribution, and --top cuts only
    // its list of the busiest.
    TableQuery made = q;
    if (authorsReport || chart) made.top = -1;
    done = tableOf(state, made, &table);
    if (done) {
      authors.addColumns(table, privacyOf(o, o.format == "svg"), chart);
      if (authorsReport) orderAuthors(table, o.sort, chart ? -1 : o.top);
      out = rendered(table, o.format, chart ? o.top : -1, span);
    }
    keptTable = new report::Table(std::move(table));
  }
  if (!done) {
    printError("Insufficient memory available for requested operation.");
    return kExitFailure;
  }
  closeDatabase(state);
  if (html) return writeOutputWhole(fs, *o.html + "/index.html", out) ? kExitOk : kExitFailure;
  return writeOutputWhole(fs, outputName, out) ? kExitOk : kExitFailure;
}

// A report's threads make tables of a few hundred kilobytes to a few
// megabytes each and soon drop them. Taken from the allocator's heaps,
// grown in large steps, they do not change the address space one by one,
// which would stop every other thread bringing in its pages each time.
void allocateForThreads() {
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TOP_PAD, 16 << 20);
}

}  // namespace

int runReportCommand(const std::vector<std::string>& args, FileSystem& fs) {
  allocateForThreads();
  Options o;
  CLI::App app{
      "Writes statistics of a message database for scripts and for eyes: the dialogue's report\n"
      "lines, CSV, JSON, an SVG or terminal chart, or a whole HTML report.",
      "palimber report"};
  app.add_option("DATABASE", o.database, "the database, e.g. FORUM.12")->required();
  app.add_option("REPORT", o.report,
                 "totals (default), userids, authors, history, hours, days, weeks, months,\n"
                 "years, weekdays, hours-by-weekday, date-range, hour-range, authors-over-time,\n"
                 "cohorts, calendar, records");
  app.add_option("--section", o.section,
                 "the section (0 to 32767), when the extension of DATABASE is not")
      ->check(wholeNumberFrom(0, kHighestSection, "a section"))
      ->type_name("N");
  app.add_option("--count", o.count, "count messages (default) or distinct userids per bucket");
  app.add_option("--from", o.from, "YYYY-MM-DD: the first date (also restricts other reports)");
  app.add_option("--to", o.to, "YYYY-MM-DD: the last date (also restricts other reports)");
  app.add_option("--hours", o.hours, "H1-H2: the hours (also restricts other reports)");
  app.add_option("--userid", o.userid,
                 "the author of the history report, or of the calendar: a userid P,S, an\n"
                 "address or a name (without regard to case)")
      ->type_name("AUTHOR");
  app.add_option("--top", o.top,
                 "userids: only the N with most messages, most first; --html: the N\n"
                 "busiest userids on the page (default 25)")
      ->check(wholeNumberFrom(0, INT32_MAX, "a number of userids"))
      ->type_name("N");
  app.add_option("--format", o.format, "text (default), csv, json, svg or term; jsonl for records")
      ->check(CLI::IsMember({"text", "csv", "json", "svg", "term", "jsonl"}));
  app.add_option("-o,--output", o.output,
                 "write to FILE instead of standard output (-); replaced only once whole,\n"
                 "keeping its permissions; a link to it is followed and stays")
      ->check(nonEmptyName("- is standard output"))
      ->type_name("FILE");
  app.add_option("--html", o.html, "write the whole report as DIR/index.html")
      ->check(nonEmptyName("give a folder, such as ."))
      ->type_name("DIR");
  app.add_flag("--names", o.names,
               "userids in text: the author's name (or address) beside each userid; the\n"
               "other formats name the authors of an imported database anyway");
  app.add_option("--sort", o.sort, "authors: by messages (default), first, last or name")
      ->check(CLI::IsMember({"messages", "first", "last", "name"}));
  app.add_option("--mailmap", o.mailmap,
                 "FILE of lines 'Proper Name <proper@x> <other@x>': one person's addresses\n"
                 "counted as one author in every report; the database is not changed")
      ->type_name("FILE");
  app.add_flag("--addresses", o.addresses, "--html and svg: show addresses where there is no name");
  app.add_flag("--anonymize", o.anonymize, "no names and no addresses: 'author 17', by userid");
  app.add_option("--period", o.period, "authors-over-time: week, month (default) or year; cohorts: month or year")
      ->check(CLI::IsMember({"week", "month", "year"}));
  app.add_option("--authors", o.authorPages, "--html: also a page for each of the N busiest authors")
      ->check(wholeNumberFrom(0, 1000, "a number of authors"))
      ->type_name("N");
  app.add_option("--title", o.title, "--html: the pages' title (default: Statistics of DATABASE)")
      ->check(CLI::Validator([](std::string& t) { return std::string(t.empty() ? "an empty title" : ""); }, ""))
      ->type_name("TEXT");
  app.footer(
      "Examples:\n"
      "  palimber report FORUM.12\n"
      "  palimber report FORUM.12 hours --count userids --format csv -o hours.csv\n"
      "  palimber report FORUM.12 date-range --from 1996-01-01 --to 1996-01-31 --format json\n"
      "  palimber report --html site FORUM.12\n"
      "Exit status: 0 done, 1 failed at run time, 2 wrong command line.");
  return runCommand(app, "report", args, [&] { return run(o, fs); });
}

}  // namespace palimber
