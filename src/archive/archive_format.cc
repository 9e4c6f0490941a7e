/*
 * Tells an archive's format from its first bytes, trying the narrowest test first: the mbox
 * separator, then a CSV header row, then a mail header block. The bytes are only viewed, not
 * copied or consumed, so a reader can start again from the beginning.
 */
#include "archive/archive_format.h"

#include "archive/csv_reader.h"
#include "core/ascii.h"

namespace palimber::archive {

namespace {

// The lines of a header block up to the first empty line (or the bytes'
// end, where a line may be cut), one of them a field that every mail has.
bool startsWithHeaderBlock(std::string_view bytes) {
  bool known = false;
  bool first = true;
  while (!bytes.empty()) {
    const size_t nl = bytes.find('\n');
    std::string_view line = bytes.substr(0, nl);
    const bool whole = nl != std::string_view::npos;
    bytes.remove_prefix(whole ? nl + 1 : bytes.size());
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // An empty line ends the block: "From: a" and then an empty line passes, while an empty first
    // line fails.
    if (line.empty()) return known && !first;
    // A continuation line needs a field before it, so the first line cannot be one.
    if (line[0] == ' ' || line[0] == '\t') {
      if (first) return false;
      continue;
    }
    first = false;
    const size_t colon = line.find(':');
    // A last line without its newline may be a field name cut short, so it does not spoil a block
    // that already has a known field.
    if (colon == std::string_view::npos) return whole ? false : known;
    std::string_view name = line.substr(0, colon);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    if (name.empty()) return false;
    for (char c : name)
      if (static_cast<unsigned char>(c) < 33 || static_cast<unsigned char>(c) > 126) return false;
    for (std::string_view want : {"from", "date", "message-id", "received", "return-path"})
      if (sameIgnoringCase(name, want)) known = true;
  }
  return known;
}

}  // namespace

const char* formatName(ArchiveFormat format) {
  switch (format) {
    case ArchiveFormat::kMbox: return "mbox";
    case ArchiveFormat::kCsv: return "csv";
    case ArchiveFormat::kMessage: return "eml";
    case ArchiveFormat::kMaildir: return "maildir";
    case ArchiveFormat::kGit: return "git";
    case ArchiveFormat::kNeither: return "neither";
  }
  return "neither";
}

ArchiveFormat detectFormat(std::string_view firstBytes) {
  if (firstBytes.substr(0, 5) == "From ") return ArchiveFormat::kMbox;
  std::string_view line = firstBytes.substr(0, firstBytes.find('\n'));
  // The mark is dropped for the CSV test only; startsWithHeaderBlock still sees it and refuses the
  // name holding it.
  if (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
  if (csvColumnsOf(splitCsvLine(line)).usable()) return ArchiveFormat::kCsv;
  return startsWithHeaderBlock(firstBytes) ? ArchiveFormat::kMessage : ArchiveFormat::kNeither;
}

}  // namespace palimber::archive
