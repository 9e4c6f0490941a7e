/*
 * Checks option values and takes a command from its words to its exit status. Each validator
 * returns an empty string for a good value and the message for a bad one, as CLI11 expects.
 * runCommand() calls `run` only after a successful parse, and turns the exceptions it knows from
 * either step into text and a status.
 */
#include "cli/command_line.h"

#include <new>

#include "cli/command_output.h"
#include "console/fatal_error.h"
#include "core/version.h"

namespace palimber {

CLI::Validator wholeNumberFrom(int64_t low, int64_t high, const std::string& what) {
  const std::string range = std::to_string(low) + " to " + std::to_string(high);
  return CLI::Validator(
      [=](std::string& text) -> std::string {
        // Digits only: CLI11 would also take "+5", " 5", "0x5" or "5.0".
        const bool negative = !text.empty() && text[0] == '-';
        const size_t digits = text.size() - (negative ? 1 : 0);
        // Eighteen digits fit in 64 bits, so std::stoll below cannot overflow; a lone "-" has no
        // digits and fails here.
        bool number = digits > 0 && digits <= 18;
        for (size_t i = negative ? 1 : 0; number && i < text.size(); ++i)
          number = text[i] >= '0' && text[i] <= '9';
        const bool inRange = number && std::stoll(text) >= low && std::stoll(text) <= high;
        if (inRange) return {};
        return text + " is not " + what + " (a whole number from " + range + ")";
      },
      "");
}

CLI::Validator nonEmptyName(const std::string& why) {
  return CLI::Validator(
      [=](std::string& text) -> std::string { return text.empty() ? "an empty name; " + why : ""; },
      "");
}

int runCommand(CLI::App& app, const std::string& name, const std::vector<std::string>& args,
               const std::function<int()>& run) {
  const std::string helpHint = "try 'palimber " + name + " --help'";
  app.set_version_flag("--version", std::string("PALIMBER Version ") + kVersionText,
                       "print the version line and exit");
  try {
    // CLI11 takes the words last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    // CLI11 reports --help and --version as exceptions derived from ParseError, so their handlers
    // must come before the general one, or both would end as usage errors.
    return writeStandardOutput(app.help()) ? kExitOk : kExitFailure;
  } catch (const CLI::CallForVersion& e) {
    return writeStandardOutput(std::string(e.what()) + "\n") ? kExitOk : kExitFailure;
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
