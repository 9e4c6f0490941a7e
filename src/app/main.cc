/*
 * Picks one of two ways to run from the first argument. The words report and import hand the
 * remaining arguments to a command that needs only a file system; anything else, apart from a lone
 * --help or --version, starts the dialogue with a full Platform. Signal handlers are installed
 * before either kind of work starts.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/program.h"
#include "cli/import_command.h"
#include "cli/report_command.h"
#include "core/posix_file_system.h"
#include "core/posix_platform.h"
#include "core/temp_files.h"

int main(int argc, char** argv) {
  using namespace palimber;
  std::vector<std::string> args(argv + 1, argv + argc);
  // A database file named like a command is reached as ./report.
  if (!args.empty() && (args[0] == "report" || args[0] == "import")) {
    // In a pipeline whose reader has gone, a command stops as the
    // standard tools do.
    temp_files::installSignalHandlers(true);
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    PosixFileSystem fs;
    return args[0] == "report" ? runReportCommand(rest, fs) : runImportCommand(rest, fs);
  }
  // Only a lone --help counts; with further arguments it goes on to runProgram like other text.
  if (args.size() == 1 && args[0] == "--help") {
    std::printf(
        "Usage: palimber [DATABASE]\n"
        "       palimber report [OPTIONS] DATABASE [REPORT]\n"
        "       palimber import [OPTIONS] DATABASE FILE...\n"
        "Keeps a database of forum message headers for one section and prints\n"
        "statistics about it. Without DATABASE the section number is asked for\n"
        "and the database is FORUM.<section>. `palimber report --help` and\n"
        "`palimber import --help` list the commands' options. See palimber(1).\n");
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::printf("PALIMBER Version %s\n", kVersionText);
    return 0;
  }
  temp_files::installSignalHandlers();
  PosixFileSystem fs;
  PosixTerminal terminal;
  LprPrinter printer;
  SystemMemoryProbe memory;
  SeededRandom random;
  // The platform is built from the locals above, which live until runProgram has returned its exit
  // status.
  Platform platform{fs, terminal, printer, memory, random};
  return runProgram(platform, args);
}
