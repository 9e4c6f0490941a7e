#include "archive/csv_reader.h"

#include <csv.h>

#include <algorithm>
#include <cstring>
#include <deque>

#include "archive/batch_pipeline.h"
#include "archive/charset_converter.h"
#include "archive/iso_time.h"
#include "archive/mail_address.h"

namespace palimber::archive {

namespace {

const char kBom[] = "\xEF\xBB\xBF";
// Bytes handed to the parser at a time: the rows it completes wait in a
// queue, which this keeps short.
const size_t kPieceBytes = 16 * 1024;
// libcsv's state inside a field that has begun (its FIELD_BEGUN): with the
// quoted flag, the parser is between the quotes.
const int kFieldBegun = 2;
// Fields kept of a row before its length is known to be wrong anyway.
const size_t kMaxFields = 1024;

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' ||
                        s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// A row's kept fields one after another in one text, so that a row reused
// keeps its memory: the parser's thread allocates nothing once warm.
struct Row {
  std::string text;
  std::vector<uint32_t> ends;  // of each kept field in `text`
  size_t count = 0;            // fields the row had, kept or not
  bool unclosed = false;       // the file ended inside a quoted field

  size_t kept() const { return ends.size(); }
  std::string_view field(size_t i) const {
    const size_t begin = i == 0 ? 0 : ends[i - 1];
    return std::string_view(text).substr(begin, ends[i] - begin);
  }
  std::vector<std::string> fields() const {
    std::vector<std::string> out;
    for (size_t i = 0; i < kept(); ++i) out.emplace_back(field(i));
    return out;
  }
  void clear() {
    text.clear();
    ends.clear();
    count = 0;
    unclosed = false;
  }
};

// Collects the rows libcsv reports; the rows handed on come back as spares.
struct RowSink {
  std::deque<Row> rows;
  std::vector<Row> spare;
  Row current;
  size_t keep = kMaxFields;

  static void onField(void* s, size_t len, void* data) {
    auto* sink = static_cast<RowSink*>(data);
    Row& r = sink->current;
    // An empty field may come without a buffer behind it.
    if (r.count++ < sink->keep) {
      if (len != 0) r.text.append(static_cast<const char*>(s), len);
      r.ends.push_back(static_cast<uint32_t>(r.text.size()));
    }
  }
  static void onRow(int, void* data) {
    auto* sink = static_cast<RowSink*>(data);
    sink->rows.push_back(std::move(sink->current));
    if (sink->spare.empty()) {
      sink->current = Row();
    } else {
      sink->current = std::move(sink->spare.back());
      sink->spare.pop_back();
      sink->current.clear();
    }
  }
  // Moves the oldest row into `to`, keeping what `to` held for reuse.
  void take(Row& to) {
    std::swap(to, rows.front());
    spare.push_back(std::move(rows.front()));
    rows.pop_front();
  }
};

// A data row as the parser found it, made into a message by CsvBuilder.
struct CsvPiece {
  uint64_t ordinal = 0;
  Row row;
};

class CsvBuilder {
 public:
  // `columns` stay as they are while the builder works.
  explicit CsvBuilder(const CsvColumns& columns) : columns_(columns) {}
  void build(CsvPiece& p, ArchiveMessage& out);

 private:
  const CsvColumns& columns_;
};

// Splits the bytes into rows, and takes the header row's columns.
class CsvReader {
 public:
  using Piece = CsvPiece;
  CsvReader(std::unique_ptr<ReadBuffer> buffer, const ReaderLimits& limits)
      : buf_(std::move(buffer)), maxField_(limits.maxCsvFieldBytes) {
    csv_init(&parser_, 0);
    csv_set_blk_size(&parser_, 4096);
  }
  ~CsvReader() { csv_free(&parser_); }

  // The next data row; false at the end or at a failure.
  bool scan(CsvPiece& p);
  ReadStatus status() const {
    return failure_.ok() && buf_->result().ok() ? ReadStatus::kEnd : ReadStatus::kError;
  }
  const ReadResult& result() const { return failure_.ok() ? buf_->result() : failure_; }
  const CsvColumns& columns() const { return columns_; }

 private:
  void feed();
  void fail(std::string why) {
    failure_ = ReadResult::failure(ReadError::kBadCsv, buf_->sourceName(), std::move(why));
  }

  std::unique_ptr<ReadBuffer> buf_;
  size_t maxField_;
  csv_parser parser_;
  RowSink sink_;
  bool started_ = false;
  bool ended_ = false;
  bool haveColumns_ = false;
  CsvColumns columns_;
  uint64_t ordinal_ = 0;
  ReadResult failure_;
};

void CsvReader::feed() {
  if (!started_) {
    started_ = true;
    while (buf_->size() < 3 && buf_->fill()) {
    }
    if (buf_->size() >= 3 && std::memcmp(buf_->data(), kBom, 3) == 0) buf_->consume(3);
  }
  if (buf_->size() == 0 && !buf_->fill()) {
    if (!buf_->result().ok()) return;
    // A quoted field still open at the end may have swallowed the rows after
    // it: its row cannot be trusted.
    const bool unclosed = parser_.quoted != 0 && parser_.pstate == kFieldBegun;
    csv_fini(&parser_, RowSink::onField, RowSink::onRow, &sink_);
    if (unclosed && !sink_.rows.empty()) sink_.rows.back().unclosed = true;
    ended_ = true;
    return;
  }
  const size_t n = std::min(buf_->size(), kPieceBytes);
  if (csv_parse(&parser_, buf_->data(), n, RowSink::onField, RowSink::onRow, &sink_) != n) {
    fail(csv_strerror(csv_error(&parser_)));
    return;
  }
  buf_->consume(n);
  if (parser_.entry_pos > maxField_)  // the length of the field begun so far
    fail("a field over " + std::to_string(maxField_) + " bytes");
}

bool CsvReader::scan(CsvPiece& p) {
  while (true) {
    if (!sink_.rows.empty()) {
      if (haveColumns_) {
        p.ordinal = ++ordinal_;
        sink_.take(p.row);
        return true;
      }
      Row header;
      sink_.take(header);
      columns_ = csvColumnsOf(header.fields());
      if (!columns_.usable()) {
        fail("the first line names no id, time and author columns");
        return false;
      }
      haveColumns_ = true;
      sink_.keep = columns_.count + 1;
      continue;
    }
    if (!failure_.ok() || !buf_->result().ok() || ended_) return false;
    feed();
  }
}

void CsvBuilder::build(CsvPiece& p, ArchiveMessage& out) {
  const Row& row = p.row;
  out.ordinal = p.ordinal;
  out.time = ParsedTime();
  out.skip = SkipReason::kNone;
  out.description.clear();
  const auto field = [&](int index) {
    return index >= 0 && static_cast<size_t>(index) < row.kept()
               ? trimBlanks(row.field(static_cast<size_t>(index)))
               : std::string_view();
  };
  out.id = field(columns_.id);
  out.dateText = field(columns_.time);
  // An author is its address whatever the case, as from mail; cleaned
  // before it serves as the key, so that its stored form is the key.
  out.author = cleanAuthor(field(columns_.author));
  out.name.clear();
  const std::string_view name = field(columns_.name);
  if (!name.empty()) {
    std::string utf8;
    appendRawAsUtf8(name, utf8);
    out.name = cleanDisplayName(utf8);
  }
  const auto skip = [&](SkipReason reason, const std::string& what) {
    out.skip = reason;
    out.description = describeMessage(out, what);
  };
  if (row.unclosed) {
    skip(SkipReason::kMalformed, "malformed: a quoted field not closed at the end of the file");
  } else if (row.count != columns_.count) {
    skip(SkipReason::kMalformed, "malformed: " + std::to_string(row.count) + " fields, " +
                                     std::to_string(columns_.count) + " expected");
  } else if (out.id.empty()) {
    skip(SkipReason::kMalformed, "malformed: empty id");
  } else if (out.dateText.empty()) {
    skip(SkipReason::kNoDate, "no date");
  } else if (std::optional<ParsedTime> t = parseIsoTime(out.dateText)) {
    out.time = *t;
    if (out.author.empty()) skip(SkipReason::kNoAuthor, "no author");
  } else {
    skip(SkipReason::kBadDate, "bad date " + quotedForDescription(out.dateText));
  }
}

}  // namespace

CsvColumns csvColumnsOf(const std::vector<std::string>& header) {
  CsvColumns c;
  c.count = header.size();
  for (size_t i = 0; i < header.size(); ++i) {
    std::string_view text = header[i];
    if (i == 0 && text.substr(0, 3) == kBom) text.remove_prefix(3);
    std::string name(trimBlanks(text));
    for (char& ch : name)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    int* slot = name == "id"       ? &c.id
                : name == "time"   ? &c.time
                : name == "author" ? &c.author
                : name == "name"   ? &c.name
                                   : nullptr;
    if (slot != nullptr && *slot < 0) *slot = static_cast<int>(i);
  }
  return c;
}

std::vector<std::string> splitCsvLine(std::string_view line) {
  csv_parser p;
  csv_init(&p, 0);
  RowSink sink;
  csv_parse(&p, line.data(), line.size(), RowSink::onField, RowSink::onRow, &sink);
  csv_fini(&p, RowSink::onField, RowSink::onRow, &sink);
  csv_free(&p);
  if (sink.rows.empty()) return {};
  return sink.rows.front().fields();
}

std::unique_ptr<ArchiveReader> newCsvReader(std::unique_ptr<ReadBuffer> buffer,
                                            const ReaderLimits& limits) {
  auto scanner = std::make_unique<CsvReader>(std::move(buffer), limits);
  const CsvColumns& columns = scanner->columns();
  return std::make_unique<PipelinedReader<CsvReader, CsvBuilder>>(
      std::move(scanner), [&columns] { return std::make_unique<CsvBuilder>(columns); }, limits);
}

}  // namespace palimber::archive
