/*
 * Picks the reader for an archive from its first bytes and names the choice; mbox is tried first,
 * and the CSV test goes by the column names in the first line.
 */
#include "archive/archive_format.h"

#include "archive/csv_reader.h"

namespace palimber::archive {

const char* formatName(ArchiveFormat format) {
  switch (format) {
    case ArchiveFormat::kMbox: return "mbox";
    case ArchiveFormat::kCsv: return "csv";
    case ArchiveFormat::kNeither: return "neither";
  }
  return "neither";
}

ArchiveFormat detectFormat(std::string_view firstBytes) {
  if (firstBytes.substr(0, 5) == "From ") return ArchiveFormat::kMbox;
  std::string_view line = firstBytes.substr(0, firstBytes.find('\n'));
  // The mark is dropped for the CSV test alone: "From " after a mark does not count as mbox.
  if (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
  return csvColumnsOf(splitCsvLine(line)).usable() ? ArchiveFormat::kCsv : ArchiveFormat::kNeither;
}

}  // namespace palimber::archive
