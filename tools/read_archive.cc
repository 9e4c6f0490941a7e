// read_archive: runs the archive readers over files and prints what they
// find, in make_mbox's summary form (or, with --count, only the counts, for
// timing the readers alone). See kUsage.
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "archive/archive_path.h"
#include "archive/archive_reader.h"
#include "archive/byte_source.h"
#include "tools/archive_tally.h"

using namespace palimber;

namespace {

// Reads each named archive message by message and prints one combined tally for all of them on
// standard output. Options are parsed first into PathOptions, which goes unchanged to
// openArchivePath for every file; the reader it returns is then drained into one of two tallies,
// chosen by --count. A file that can't be opened or read through sets the exit status to 1 but
// doesn't stop the run, so the tally still covers the rest. Wrong usage ends with status 2 before
// a file is opened.
const char kUsage[] =
    "usage: read_archive [--format mbox|csv|maildir|eml|git] [--recursive] [--count]\n"
    "                    [--verbose] FILE...\n"
    "\n"
    "  FILE            an mbox file, a CSV export or a message file, gzip-compressed or\n"
    "                  not; - for standard input; a Maildir, a git archive, a folder of\n"
    "                  message files\n"
    "  --format F      read every FILE as F instead of telling from its content\n"
    "  --recursive     Maildir++ subfolders, subfolders of message files\n"
    "  --count         print only the message and skip counts\n"
    "  --verbose       print each skipped message's description on standard error\n";

[[noreturn]] void usageError(const std::string& why) {
  std::fprintf(stderr, "read_archive: %s\n\n%s", why.c_str(), kUsage);
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  // The last field is what getopt_long returns and the switch below tests; the all-zero entry ends
  // the table.
  static const option kOptions[] = {{"format", required_argument, nullptr, 'f'},
                                    {"recursive", no_argument, nullptr, 'r'},
                                    {"count", no_argument, nullptr, 'c'},
                                    {"verbose", no_argument, nullptr, 'v'},
                                    {"help", no_argument, nullptr, 'h'},
                                    {nullptr, 0, nullptr, 0}};
  archive::PathOptions options;
  bool countOnly = false;
  bool verbose = false;
  int c;
  // The empty short-option string leaves long options only. A lone "-" counts as a file name, not
  // an option, which lets it stand for standard input.
  while ((c = getopt_long(argc, argv, "", kOptions, nullptr)) != -1) {
    switch (c) {
      case 'f':
        for (archive::ArchiveFormat f : {archive::ArchiveFormat::kMbox, archive::ArchiveFormat::kCsv,
                                         archive::ArchiveFormat::kMaildir, archive::ArchiveFormat::kMessage,
                                         archive::ArchiveFormat::kGit})
          if (std::string(optarg) == archive::formatName(f)) options.forced = f;
        if (!options.forced) usageError(std::string("unknown format '") + optarg + "'");
        break;
      case 'r': options.recursive = true; break;
      case 'c': countOnly = true; break;
      case 'v': verbose = true; break;
      case 'h': std::fputs(kUsage, stdout); return 0;
      // Reached for a missing or unexpected option argument as well as for an unknown option.
      default: usageError("unknown option");
    }
  }
  // After parsing, optind is the index of the first file name, so equality with argc means none
  // was given.
  if (optind == argc) usageError("no file");

  // Only one of these two is filled in a run: tally takes whole messages, counts just the numbers
  // that --count prints.
  archive_tools::ReaderTally tally;
  archive_tools::Tally counts;
  int status = 0;
  archive::ArchiveMessage m;
  for (int i = optind; i < argc; ++i) {
    archive::OpenedArchive opened = archive::openArchivePath(argv[i], options);
    if (!opened.result.ok()) {
      std::fprintf(stderr, "read_archive: %s\n", archive::readResultText(opened.result).c_str());
      status = 1;
      continue;
    }
    // Opening can succeed without yielding a reader; that case has no error text of its own, so
    // the message is made here.
    if (!opened.reader) {
      std::fprintf(stderr, "read_archive: %s: no mail archive\n", argv[i]);
      status = 1;
      continue;
    }
    archive::ReadStatus r;
    // The same m is passed in for each message, so whatever is needed from it must be taken before
    // the next call.
    while ((r = opened.reader->next(m)) == archive::ReadStatus::kMessage) {
      if (verbose && m.skip != archive::SkipReason::kNone)
        std::fprintf(stderr, "%s: %s\n", argv[i], m.description.c_str());
      if (countOnly) {
        ++counts.messages;
        // A skipped message counts in both places: ten messages with two skipped give messages 10
        // and skip counts adding up to 2.
        if (m.skip != archive::SkipReason::kNone) ++counts.skipped[archive::skipReasonText(m.skip)];
      } else {
        tally.add(m);
      }
    }
    // The loop ends on any status but kMessage, so a failure has to be told from a normal end
    // here. Messages read before it stay in the tally.
    if (r == archive::ReadStatus::kError) {
      std::fprintf(stderr, "read_archive: %s\n",
                   archive::readResultText(opened.reader->result()).c_str());
      status = 1;
    }
  }
  const std::string text = archive_tools::tallyText(countOnly ? counts : tally.tally());
  std::fwrite(text.data(), 1, text.size(), stdout);
  return status;
}
