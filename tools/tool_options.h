// How the tools read their command lines: through CLI11, with --help
// printing the tool's own usage text (status 0) and a wrong command line
// refused with that text on standard error (status 2), so that no option
// is ever taken for a file name.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>

namespace palimber::tool_options {

inline void parseOrExit(CLI::App& app, int argc, char** argv, const char* usage) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(usage, stdout);
    std::exit(0);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "%s: %s\n\n%s", app.get_name().c_str(), e.what(), usage);
    std::exit(2);
  }
}

}  // namespace palimber::tool_options
