// Sample mail archives for tests and benchmarks: mbox files (or the same
// messages as a CSV export) with known authors, zones and damage, and the
// tally of what went in. Used by make_mbox and by the readers' tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "tools/archive_tally.h"

namespace palimber::archive_tools {

// How the messages are laid out.
enum class SampleForm {
  kMbox,        // "From " lines in the separators' form quoted ">From " (mboxo)
  kMboxrd,      // every "From " line after any ">"s quoted one level more
  kMboxcl2,     // a Content-Length header, nothing quoted
  kListServer,  // a list server's monthly archive: "From user at host  DATE", "From: user at host (Name)"
  kMessages,    // one message file each, without a From line
  kGitCommits,  // a git fast-import stream: a commit per message, its file m
};

struct SampleOptions {
  uint64_t messages = 1000;
  int authors = 50;
  uint64_t seed = 1;
  bool csv = false;     // id,time,author,name rows instead of mbox
  bool crlf = false;    // CRLF line ends
  bool bulk = false;    // bodies of 1 to 2 KB, for benchmarks
  bool damage = true;   // mix in damaged messages, duplicates and messages without an id
  bool scripts = false;  // author names in many scripts, some very long
  // Above 0: a project's history over that many years up to the end of
  // 2025 (see writeSample); 0: times anywhere from 1996 to 2030.
  int years = 0;
  SampleForm form = SampleForm::kMbox;  // of mail; ignored with `csv`
};

// Writes the archive through `write`, in pieces (as kMessages, one call per
// message file, the message whole), and returns its tally. The forms hold
// the same messages, with the same tally.
//
// Authors have addresses written in mixed case (the tally holds them in lower
// case) and display names plain, quoted, in a comment, raw UTF-8, or RFC 2047
// encoded in B and Q from UTF-8 and ISO-8859-1, sometimes split over two
// encoded words; some have none. Dates use the zones +0100 -0500 -0000 +0530
// GMT EST and a few more, in the current and obsolete forms (no weekday, a
// wrong weekday, two- and three-digit years, no seconds, comments). Headers
// are folded at times, Message-IDs missing at times; bodies hold "From "
// lines after empty lines that are no separators (prose, mails quoted with
// a date of the Date header's form) and now and then a mail quoted whole
// whose first line is in the separators' form, quoted as the form wants
// (kMboxcl2 counts it into the Content-Length instead; never in a message
// whose header block is damaged).
// With `damage`, about one message in a hundred is a copy of an earlier one
// (its id again), and a few lack the Date, have a bad one, lack an author, or
// hold binary garbage in the header block (a CSV row of the wrong length).
// With `scripts`, names are in Latin with accents, Cyrillic, Greek, Chinese,
// Japanese, Korean, Arabic, Hebrew, Devanagari, Thai, Georgian and Armenian,
// with emoji, or very long. With `years`, activity grows over the years but
// for a few quiet ones and dips in August and December, is lower at
// weekends and peaks in the afternoon and evening; each author writes from
// one zone during a stretch of the years, and a few authors write much of
// the whole (weights falling as a power of their rank).
// Counting starts from the same seed every time: equal options, equal files.
Tally writeSample(const SampleOptions& options, const std::function<void(std::string_view)>& write);

}  // namespace palimber::archive_tools
