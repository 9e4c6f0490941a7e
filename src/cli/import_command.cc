/*
 * Adds the messages of mail archives and CSV files to a database and prints how many were read,
 * added and skipped. CLI11 fills an Options in runImportCommand(), and run() turns it into an
 * ImportRequest. The order in run() matters: the database is named first, the archives are read
 * into a batch, and only then is the database opened, locked and given the batch. One
 * ImportSummary goes through both reading and importing before it is printed.
 */
#include "cli/import_command.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <new>
#include <optional>

#include "cli/command_database.h"
#include "cli/command_line.h"
#include "cli/command_output.h"
#include "cli/scripted_answers.h"
#include "console/fatal_error.h"
#include "core/posix_file_system.h"
#include "core/posix_platform.h"
#include "db/database.h"
#include "db/run_state.h"
#include "db/work_journal.h"
#include "import/archive_import.h"

namespace palimber {
namespace {

// The defaults stand for options not given: an empty format leaves the choice to the content, an
// empty section to the database name's extension.
struct Options {
  std::string database;
  std::vector<std::string> files;
  std::string format;
  bool recursive = false;
  bool utc = false;
  bool verbose = false;
  std::optional<int> section;
};

std::string summaryText(const ImportSummary& s) {
  std::string out = "read " + std::to_string(s.read) + ", added " + std::to_string(s.added) +
                    ", already present " + std::to_string(s.alreadyPresent) + ", skipped " +
                    std::to_string(s.skippedTotal()) + "\n";
  // Walks the fixed list of reasons, not the map, so each reason has its line in the same order on
  // every run, with 0 where nothing was skipped.
  for (const char* reason : kSkipReasons) {
    const auto it = s.skipped.find(reason);
    out += std::string(reason) + ": " + std::to_string(it == s.skipped.end() ? 0 : it->second) + "\n";
  }
  return out;
}

// The clock the database keeps, as its names file says before the lock is
// taken (the messages' own for a new database).
ImportClock clockSeen(FileSystem& fs, const RunState& state) {
  NamesFile names;
  std::string why;
  const DatabaseFiles files = resolveDatabaseFiles(fs, state.databaseName, state.useridListName);
  // Any other status falls back to the local clock and drops `why`. The answer is provisional, as
  // no lock is held; importBatch() can still answer kOtherClock.
  if (loadNamesFile(fs, files.namesPath, &names, &why) == LoadStatus::kLoaded) return names.clock;
  return ImportClock::kLocal;
}

int run(const Options& o, FileSystem& fs) {
  ImportRequest request;
  request.files = o.files;
  // The option's IsMember check lets only these five words through, so a new format needs a line
  // here and a word there. Without --format none matches and the request keeps its default.
  if (o.format == "mbox") request.format = ImportFormat::kMbox;
  if (o.format == "csv") request.format = ImportFormat::kCsv;
  if (o.format == "maildir") request.format = ImportFormat::kMaildir;
  if (o.format == "eml") request.format = ImportFormat::kMessage;
  if (o.format == "git") request.format = ImportFormat::kGit;
  request.recursive = o.recursive;
  if (o.utc) request.clock = ImportClock::kUtc;
  if (o.verbose) request.skipped = [](const std::string& line) { printError(line); };
  // Only for a terminal: each count begins with a carriage return and overwrites the last, which
  // in a log file would pile up on one line.
  if (::isatty(2) == 1) {
    request.progress = [](uint64_t n) {
      const std::string text = "\rpalimber: read " + std::to_string(n) + " messages";
      (void)!::write(2, text.data(), text.size());
    };
  }

  ScriptedAnswers answers;
  LprPrinter printer;
  SystemMemoryProbe memory;
  SeededRandom random;
  Platform platform{fs, answers, printer, memory, random};
  RunState state(platform);
  // Must be set before openDatabase(), which learns of it only through `state`.
  state.lockKind = LockKind::kExclusive;
  state.createMissingFiles = false;
  std::string error;
  // Thrown, not returned, so that runCommand() adds the hint at --help and gives status 2.
  if (!nameDatabase(state, o.database, o.section, &error)) throw UsageError{error};
  // Work files of imports and dialogues that died would only be in the way.
  removeAbandonedWorkFiles(fs, [](const std::string& line) { printError(line); });

  // The archives are read, decoded and sorted before the database is
  // locked: how long that takes is up to whoever supplies them.
  ImportSummary summary;
  // Needs the file names nameDatabase() has put into `state`. clockSeen() runs even with --utc,
  // since the argument is evaluated first; its result is then unused.
  ArchiveBatch batch(fs, request.clock.value_or(clockSeen(fs, state)));
  const bool read = batch.read(request, &summary, &error);
  // Leaves the line of the progress count, so that an error or the summary does not start on top
  // of it; hence before the check of `read`.
  if (request.progress && summary.read >= 65536) (void)!::write(2, "\n", 1);
  if (!read) {
    printError(error);
    return kExitFailure;
  }

  openDatabase(state);
  // openDatabase() can return without the write lock, so this must be checked before importBatch()
  // changes anything.
  if (!state.writeLocked) {
    printError(state.databaseName + ": cannot be changed here (no lock file can be made beside it)");
    return kExitFailure;
  }
  const ImportOutcome outcome = importBatch(state, request, batch, &summary, &error);
  switch (outcome) {
    case ImportOutcome::kDone:
      break;
    // Status 2, as for a wrong option, but returned from here, so without the hint at --help that
    // a UsageError brings.
    case ImportOutcome::kOtherClock:
      printError(error);
      return kExitUsage;
    default:
      printError(error);
      return kExitFailure;
  }
  closeDatabase(state);
  // The import is finished and the database closed by now: status 1 from a failed write here does
  // not mean that the messages were not added.
  return writeStandardOutput(summaryText(summary)) ? kExitOk : kExitFailure;
}

}  // namespace

int runImportCommand(const std::vector<std::string>& args, FileSystem& fs) {
  // CLI11 keeps references to these fields and the lambda below captures `o` by reference, so it
  // must live until runCommand() returns.
  Options o;
  CLI::App app{
      "Adds the messages of mail archives (mbox, Maildir, message files, git archives of lists)\n"
      "and CSV exports to a database, creating it when it does not exist, through the same\n"
      "crash-safe rebuild as the dialogue's Add.",
      "palimber import"};
  app.add_option("DATABASE", o.database, "the database, e.g. FORUM.12")->required();
  app.add_option("FILE", o.files,
                 "mbox, CSV or message files (.gz read through zlib; - for standard input), Maildirs,\n"
                 "git archives (a repository or the folder of its epochs), folders of message files")
      ->required();
  app.add_option("--format", o.format,
                 "mbox, csv, maildir, eml (message files) or git (default: told from the content)")
      ->check(CLI::IsMember({"mbox", "csv", "maildir", "eml", "git"}));
  app.add_flag("--recursive", o.recursive,
               "also the Maildir++ subfolders of a Maildir, and the subfolders of a folder of\n"
               "message files");
  app.add_flag("--utc", o.utc,
               "hours, weekdays and dates on UTC instead of each message's own clock;\n"
               "a database keeps the clock of its first import");
  app.add_flag("--verbose", o.verbose, "list each skipped message on standard error");
  app.add_option("--section", o.section,
                 "the section (0 to 32767), when the extension of DATABASE is not")
      ->check(wholeNumberFrom(0, kHighestSection, "a section"))
      ->type_name("N");
  app.footer(
      "A message's number is its second since 1970 on the database's clock; messages with an id\n"
      "already there are not added again. The summary line and one line per skip reason follow.\n"
      "Examples:\n"
      "  palimber import LIST.1 archive.mbox.gz && palimber report --html site LIST.1\n"
      "  palimber import --recursive LIST.2 ~/Maildir\n"
      "  palimber import LIST.3 list/git/0.git list/git/1.git\n"
      "Exit status: 0 done, 1 failed at run time, 2 wrong command line.");
  return runCommand(app, "import", args, [&] { return run(o, fs); });
}

}  // namespace palimber
