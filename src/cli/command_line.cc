/*
 * Runs one command in two stages, parsing and then the work, and maps the exceptions listed here
 * to an exit status. Other exceptions pass through to the caller.
 */
#include "cli/command_line.h"

#include <new>

#include "cli/command_output.h"
#include "console/fatal_error.h"

namespace palimber {

int runCommand(CLI::App& app, const std::string& name, const std::vector<std::string>& args,
               const std::function<int()>& run) {
  const std::string helpHint = "try 'palimber " + name + " --help'";
  try {
    // CLI11 takes the words last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    // In CLI11 the help request is itself a ParseError, so its handler must come first, or --help
    // would end as a usage error.
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    writeStandardOutput(app.help());
    return kExitOk;
  } catch (const CLI::ParseError& e) {
    printError(e.what());
    printError(helpHint);
    return kExitUsage;
  }
  try {
    return run();
  } catch (const UsageError& e) {
    printError(e.message);
    printError(helpHint);
    return kExitUsage;
  } catch (const FatalError& e) {
    printError(fatalErrorLine(e));
    return kExitFailure;
  } catch (const std::bad_alloc&) {
    printError("Out of memory");
    return kExitFailure;
  }
}

}  // namespace palimber
