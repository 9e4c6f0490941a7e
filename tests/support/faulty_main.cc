// palimber_faulty: the program with a file system that fails one chosen
// operation. PALIMBER_FAULT="write:17:disk-full" (op: open read write sync
// close remove rename any; kind: disk-full io-error short-write permission)
// makes the 17th write fail. When PALIMBER_FAULT_COUNT names a file, the
// number of operations of the planned kind is written there at the end, so
// a test can sweep n until the fault no longer fires.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/program.h"
#include "cli/import_command.h"
#include "cli/report_command.h"
#include "core/posix_file_system.h"
#include "core/posix_platform.h"
#include "core/temp_files.h"
#include "tests/support/faulty_file_system.h"

int main(int argc, char** argv) {
  using namespace palimber;
  testing::FaultPlan plan;
  if (const char* f = std::getenv("PALIMBER_FAULT")) {
    if (!testing::FaultPlan::parse(f, &plan)) {
      std::fprintf(stderr, "palimber_faulty: bad PALIMBER_FAULT %s\n", f);
      return 2;
    }
  }
  const std::vector<std::string> args(argv + 1, argv + argc);
  const bool command = !args.empty() && (args[0] == "report" || args[0] == "import");
  temp_files::installSignalHandlers(command);
  PosixFileSystem real;
  testing::FaultyFileSystem fs(real, plan);
  PosixTerminal terminal;
  LprPrinter printer;
  SystemMemoryProbe memory;
  SeededRandom random;
  Platform platform{fs, terminal, printer, memory, random};
  int status;
  if (command) {
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    status = args[0] == "report" ? runReportCommand(rest, fs) : runImportCommand(rest, fs);
  } else {
    status = runProgram(platform, args);
  }
  if (const char* c = std::getenv("PALIMBER_FAULT_COUNT")) {
    if (FILE* out = std::fopen(c, "w")) {
      std::fprintf(out, "%ld %d\n", fs.counted(), fs.fired() ? 1 : 0);
      std::fclose(out);
    }
  }
  return status;
}
