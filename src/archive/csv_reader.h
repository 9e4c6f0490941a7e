// The messages of a CSV export: a header row naming the columns id, time,
// author and (optionally) name, in any order, then one message per row.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/read_buffer.h"

namespace palimber::archive {

struct CsvColumns {
  int id = -1;  // field indexes; -1 when the header lacks the column
  int time = -1;
  int author = -1;
  int name = -1;
  size_t count = 0;  // fields in the header row

  bool usable() const { return id >= 0 && time >= 0 && author >= 0; }
};

// Where the columns are, from the fields of a header row: names in any case,
// blanks around them and a UTF-8 byte order mark before the first ignored;
// the first of a repeated name counts; other names are passed over.
CsvColumns csvColumnsOf(const std::vector<std::string>& header);

// The fields of one line (RFC 4180 quoting; a quoted field left open runs to
// the end of the line).
std::vector<std::string> splitCsvLine(std::string_view line);

// Reads rows from `buffer`, whose window starts at the file's start (a UTF-8
// byte order mark there is skipped), through libcsv: quoted fields, doubled
// quotes, commas and line breaks inside quotes, CRLF or LF, blank lines
// passed over. The first row is the header; when it is no usable header the
// reader fails at once with kBadCsv, and so it does on a field longer than
// limits.maxCsvFieldBytes (the rest cannot be split reliably).
//
// Per row: id the id field (blanks around it removed; empty: kMalformed),
// time parsed by parseIsoTime (empty: kNoDate; unparseable: kBadDate),
// author the field by cleanAuthor (empty: kNoAuthor),
// name cleaned by cleanDisplayName. A row with more or fewer fields than the
// header is kMalformed.
std::unique_ptr<ArchiveReader> newCsvReader(std::unique_ptr<ReadBuffer> buffer,
                                            const ReaderLimits& limits);

}  // namespace palimber::archive
