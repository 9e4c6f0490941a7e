// make_mbox: writes sample mail archives (mbox in its forms, a list
// server's archive, a Maildir, message files, a git fast-import stream, or
// the same messages as a CSV export) and a tally of what they hold. See
// kUsage.
#include <getopt.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/mbox_sample.h"

using namespace palimber::archive_tools;

namespace {

// Printed whole by --help on standard output and after a usage error on standard error. A new
// option needs its text here, its row in kOptions and its case in main's switch; a new form needs
// a row in kForms.
const char kUsage[] =
    "usage: make_mbox [--messages N] [--authors N] [--seed S] [--out FILE] [--gzip]\n"
    "                 [--summary FILE] [--csv] [--crlf] [--bulk] [--clean]\n"
    "                 [--scripts] [--years N]\n"
    "                 [--as mbox|mboxrd|mboxcl2|listserver|maildir|eml|git-commits]\n"
    "\n"
    "  --messages N    messages to write (default 1000)\n"
    "  --authors N     distinct authors (default 50)\n"
    "  --seed S        equal seeds write equal files (default 1)\n"
    "  --out FILE      the archive; - or none for standard output (a folder for\n"
    "                  maildir and eml)\n"
    "  --gzip          compress the archive with gzip (each file of maildir and eml)\n"
    "  --summary FILE  the tally of what was written (- for standard output):\n"
    "                  messages, duplicates, skips by reason, counts per local\n"
    "                  and UTC hour, weekday and month, and per author\n"
    "  --csv           an export of id,time,author,name rows instead of mbox\n"
    "  --crlf          CRLF line ends\n"
    "  --bulk          bodies of 1 to 2 KB, for benchmarks\n"
    "  --clean         no damaged messages, duplicates or missing ids\n"
    "  --scripts       author names in many scripts (Latin with accents, Cyrillic,\n"
    "                  Greek, CJK, Arabic, Hebrew, Devanagari, Thai, ...), with\n"
    "                  emoji, or very long\n"
    "  --years N       a project's history over the N years up to 2025 (1 to 50):\n"
    "                  growing, with quiet years, authors who come and go, each in a\n"
    "                  zone of their own, and a few who write much of it (default:\n"
    "                  any time from 1996 to 2030, any author, any zone)\n"
    "  --as FORM       the same messages laid out as: mbox (default; separator lines\n"
    "                  in bodies quoted '>From '), mboxrd (every '>*From ' quoted once\n"
    "                  more), mboxcl2 (Content-Length, nothing quoted), listserver (a\n"
    "                  list server's monthly archive: 'From user at host  DATE'),\n"
    "                  maildir (FILE/cur, FILE/new, FILE/tmp), eml (FILE/00000001.eml,\n"
    "                  ...), git-commits (a stream for 'git fast-import': a commit\n"
    "                  per message on refs/heads/master, the message its file m)\n";

// Ends the process with status 2, so code after a call can rely on the condition it tested, for
// instance a file pointer that isn't null.
[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "make_mbox: %s\n", why.c_str());
  std::exit(2);
}

[[noreturn]] void usageError(const std::string& why) {
  std::fprintf(stderr, "make_mbox: %s\n\n%s", why.c_str(), kUsage);
  std::exit(2);
}

// Reads a decimal option value from 0 to max or ends through usageError, so a caller never has to
// deal with a failed parse.
unsigned long long number(const char* text, unsigned long long max, const char* what) {
  // strtoull sets errno on overflow but doesn't clear it, so an older error would be taken for one
  // of this call.
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 10);
  // The minus sign is refused by hand because strtoull accepts it and wraps: "-1" would come back
  // as the largest value. `*end` catches trailing text: for "12x" it points at the x.
  if (*text == '\0' || *text == '-' || errno != 0 || *end != '\0' || v > max)
    usageError(std::string("bad ") + what + ": '" + text + "'");
  return v;
}

// Called once the archive is finished, as the tally is complete only then. An empty name means
// that no summary was asked for.
void writeSummary(const std::string& summary, const Tally& tally) {
  if (summary.empty()) return;
  FILE* s = summary == "-" ? stdout : std::fopen(summary.c_str(), "w");
  if (s == nullptr) fail(summary + ": " + std::strerror(errno));
  const std::string text = tallyText(tally);
  // A full disk may show only when the buffered bytes leave the process, so the flush or close is
  // checked as well as the write. Standard output is flushed, not closed, as it belongs to the
  // whole process.
  if (std::fwrite(text.data(), 1, text.size(), s) != text.size() ||
      (s == stdout ? std::fflush(s) : std::fclose(s)) != 0)
    fail(summary + ": write failed");
}

void makeFolder(const std::string& path) {
  // An existing folder is accepted, and files in it that this run doesn't name stay there. Missing
  // parent folders are not made and end the run.
  if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) fail(path + ": " + std::strerror(errno));
}

// One file per message: a Maildir's names sort in the order written, most
// in cur/ (seen), every tenth in new/; message files are numbered.
Tally writeFolder(const SampleOptions& o, const std::string& dir, bool maildir, bool gzip) {
  makeFolder(dir);
  if (maildir)
    for (const char* sub : {"cur", "new", "tmp"}) makeFolder(dir + "/" + sub);
  unsigned long long n = 0;
  char name[96];
  // Relies on writeSample calling back once per message, as it does for SampleForm::kMessages
  // without CSV; main lets no other combination get here. `n` starts at 1 with the first call and
  // numbers the files.
  return writeSample(o, [&](std::string_view bytes) {
    ++n;
    if (maildir) {
      // Messages 3, 13, 23 and so on go to new/. Message 7 becomes 1000000007.M7P1.sample:2,S in
      // cur/, where the :2,S suffix marks it as seen; names in new/ carry no such flags.
      std::snprintf(name, sizeof name, n % 10 == 3 ? "/new/%010llu.M%lluP1.sample" : "/cur/%010llu.M%lluP1.sample:2,S",
                    1000000000ull + n, n);
    } else {
      std::snprintf(name, sizeof name, "/%08llu.eml", n);
    }
    const std::string path = dir + name + (gzip ? ".gz" : "");
    bool ok;
    if (gzip) {
      gzFile z = gzopen(path.c_str(), "wb3");
      if (z == nullptr) fail(path + ": " + std::strerror(errno));
      ok = gzwrite(z, bytes.data(), static_cast<unsigned>(bytes.size())) == static_cast<int>(bytes.size());
      // The close stands first in the test so that it runs after a failed write too. It writes the
      // last compressed bytes, so its result counts as much as the write's.
      ok = gzclose(z) == Z_OK && ok;
    } else {
      FILE* f = std::fopen(path.c_str(), "wb");
      if (f == nullptr) fail(path + ": " + std::strerror(errno));
      ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
      ok = std::fclose(f) == 0 && ok;
    }
    if (!ok) fail(path + ": write failed");
  });
}

}  // namespace

// Reads the options, refuses combinations that can't work, then takes one of two paths: a folder
// of files, or a single stream, plain or gzip. The checks come before the first file is opened, so
// a usage error leaves nothing behind.
int main(int argc, char** argv) {
  static const option kOptions[] = {
      {"messages", required_argument, nullptr, 'm'}, {"authors", required_argument, nullptr, 'a'},
      {"seed", required_argument, nullptr, 's'},     {"out", required_argument, nullptr, 'o'},
      {"gzip", no_argument, nullptr, 'z'},           {"summary", required_argument, nullptr, 'S'},
      {"csv", no_argument, nullptr, 'c'},            {"crlf", no_argument, nullptr, 'r'},
      {"bulk", no_argument, nullptr, 'b'},           {"clean", no_argument, nullptr, 'C'},
      {"scripts", no_argument, nullptr, 'W'},        {"years", required_argument, nullptr, 'y'},
      {"as", required_argument, nullptr, 'A'},       {"help", no_argument, nullptr, 'h'},
      {nullptr, 0, nullptr, 0}};
  // maildir and eml share one SampleForm, since only their file names differ; that is why main
  // keeps `as` beside o.form.
  static const struct {
    const char* name;
    SampleForm form;
  } kForms[] = {{"mbox", SampleForm::kMbox},           {"mboxrd", SampleForm::kMboxrd},
                {"mboxcl2", SampleForm::kMboxcl2},     {"listserver", SampleForm::kListServer},
                {"maildir", SampleForm::kMessages},    {"eml", SampleForm::kMessages},
                {"git-commits", SampleForm::kGitCommits}};
  std::string as = "mbox";
  SampleOptions o;
  std::string out = "-";
  std::string summary;
  bool gzip = false;
  int c;
  while ((c = getopt_long(argc, argv, "", kOptions, nullptr)) != -1) {
    switch (c) {
      case 'm': o.messages = number(optarg, 1ull << 40, "message count"); break;
      // The cap keeps the cast to int from overflowing. A count of 0 passes here and is refused
      // after the loop.
      case 'a': o.authors = static_cast<int>(number(optarg, 1 << 24, "author count")); break;
      case 's': o.seed = number(optarg, ~0ull, "seed"); break;
      case 'o': out = optarg; break;
      case 'z': gzip = true; break;
      case 'S': summary = optarg; break;
      case 'c': o.csv = true; break;
      case 'r': o.crlf = true; break;
      case 'b': o.bulk = true; break;
      case 'C': o.damage = false; break;
      case 'W': o.scripts = true; break;
      case 'y':
        o.years = static_cast<int>(number(optarg, 50, "number of years"));
        if (o.years < 1) usageError("--years: at least one year");
        break;
      case 'A': {
        as = optarg;
        bool known = false;
        for (const auto& f : kForms)
          if (as == f.name) {
            o.form = f.form;
            known = true;
          }
        if (!known) usageError("unknown form '" + as + "'");
        break;
      }
      case 'h': std::fputs(kUsage, stdout); return 0;
      // getopt_long returns '?' for an unknown name and for a missing value alike.
      default: usageError("unknown option");
    }
  }
  if (optind != argc) usageError(std::string("unexpected argument '") + argv[optind] + "'");
  if (o.authors < 1) usageError("at least one author");
  // A shared stream would mix the tally into the archive, and with --gzip it would be closed
  // before the tally is written.
  if (out == "-" && summary == "-") usageError("the archive and the summary both on standard output");
  if (o.csv && as != "mbox") usageError("--csv and --as both");
  const bool folder = as == "maildir" || as == "eml";
  if (folder && out == "-") usageError("--as " + as + " writes a folder: --out DIR");
  if (folder) {
    const Tally tally = writeFolder(o, out, as == "maildir", gzip);
    writeSummary(summary, tally);
    return 0;
  }

  FILE* plain = nullptr;
  gzFile packed = nullptr;
  if (gzip) {
    // gzdopen takes descriptor 1 itself, so the compressed bytes bypass stdout's buffer and
    // gzclose closes the descriptor.
    packed = out == "-" ? gzdopen(1, "wb3") : gzopen(out.c_str(), "wb3");
    if (packed == nullptr) fail(out + ": " + std::strerror(errno));
    // zlib takes a new buffer size only before the first write.
    gzbuffer(packed, 1 << 20);
  } else {
    plain = out == "-" ? stdout : std::fopen(out.c_str(), "wb");
    if (plain == nullptr) fail(out + ": " + std::strerror(errno));
  }
  // Once a write has failed, later pieces are dropped, but writeSample still runs to its end; the
  // failure is reported after the close.
  bool ok = true;
  const Tally tally = writeSample(o, [&](std::string_view bytes) {
    if (packed != nullptr) {
      ok = ok && gzwrite(packed, bytes.data(), static_cast<unsigned>(bytes.size())) ==
                     static_cast<int>(bytes.size());
    } else {
      ok = ok && std::fwrite(bytes.data(), 1, bytes.size(), plain) == bytes.size();
    }
  });
  // One of the two handles is set. Both tests put the close before `ok`, so it happens after a
  // failed write too, and a late write error ends the run before a summary is written.
  if (packed != nullptr) ok = gzclose(packed) == Z_OK && ok;
  if (plain != nullptr) ok = (plain == stdout ? std::fflush(plain) : std::fclose(plain)) == 0 && ok;
  if (!ok) fail(out + ": write failed");

  writeSummary(summary, tally);
  return 0;
}
