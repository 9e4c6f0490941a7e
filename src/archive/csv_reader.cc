#include "archive/csv_reader.h"

#include <csv.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "archive/batch_pipeline.h"
#include "archive/charset_converter.h"
#include "archive/iso_time.h"
#include "archive/mail_address.h"

namespace palimber::archive {

namespace {

const char kBom[] = "\xEF\xBB\xBF";
// libcsv's states (its ROW_NOT_BEGUN and FIELD_BEGUN): at the start of a
// row, as a new parser is; inside a field that has begun, which with the
// quoted flag is between the quotes.
const int kRowNotBegun = 0;
const int kFieldBegun = 2;
// Fields kept of a row before its length is known to be wrong anyway.
const size_t kMaxFields = 1024;
// A piece of the file is cut at the end of a line within this many times
// its size; a longer line is cut where it stands.
const size_t kLineReach = 4;

// Returns a view into the same storage, so it must not outlive the field. CR and LF are trimmed
// too, since a quoted field may begin or end with a line break.
std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' ||
                        s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// A row's kept fields one after another in one text, so that a row reused
// keeps its memory: a parse allocates nothing once warm.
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

// Collects the rows libcsv reports, the first `count` of `rows`, reused
// from one parse to the next; `current` is the row being parsed. A field
// over `maxField` bytes ends the parse there.
struct RowSink {
  std::vector<Row> rows;
  size_t count = 0;
  Row current;
  size_t keep = kMaxFields;
  size_t maxField = SIZE_MAX;
  bool failed = false;
  std::string failure;

  void fail(std::string why) {
    failed = true;
    failure = std::move(why);
  }
  void failOverlong() { fail("a field over " + std::to_string(maxField) + " bytes"); }
  static void onField(void* s, size_t len, void* data) {
    auto* sink = static_cast<RowSink*>(data);
    if (sink->failed) return;
    if (len > sink->maxField) {
      sink->failOverlong();
      return;
    }
    Row& r = sink->current;
    // An empty field may come without a buffer behind it.
    if (r.count++ < sink->keep) {
      if (len != 0) r.text.append(static_cast<const char*>(s), len);
      r.ends.push_back(static_cast<uint32_t>(r.text.size()));
    }
  }
  static void onRow(int, void* data) {
    auto* sink = static_cast<RowSink*>(data);
    if (sink->failed) return;
    if (sink->count == sink->rows.size()) sink->rows.emplace_back();
    std::swap(sink->rows[sink->count++], sink->current);
    sink->current.clear();
  }
};

// Parses `bytes` on from the state `parser` and `sink` are in; at the end
// of the input (`end`) the row still open is finished.
void parseRows(csv_parser& parser, RowSink& sink, std::string_view bytes, bool end) {
  if (sink.failed) return;
  if (csv_parse(&parser, bytes.data(), bytes.size(), RowSink::onField, RowSink::onRow, &sink) != bytes.size()) {
    sink.fail(csv_strerror(csv_error(&parser)));
    return;
  }
  // The field begun so far is bounded too: it may run to the end of the file.
  if (!sink.failed && parser.entry_pos > sink.maxField) sink.failOverlong();
  if (!end || sink.failed) return;
  // A quoted field still open at the end may have swallowed the rows after
  // it: its row cannot be trusted.
  const bool unclosed = parser.quoted != 0 && parser.pstate == kFieldBegun;
  const size_t before = sink.count;
  csv_fini(&parser, RowSink::onField, RowSink::onRow, &sink);
  if (unclosed && sink.count > before) sink.rows[sink.count - 1].unclosed = true;
}

void resetParser(csv_parser& parser) {
  csv_free(&parser);
  csv_init(&parser, 0);
  csv_set_blk_size(&parser, 4096);
}

// A data row made into a message. A skipped message's description holds
// what is wrong until the reader, which numbers the rows, describes it.
class CsvBuilder {
 public:
  // `columns` stay as they are while the builder works.
  explicit CsvBuilder(const CsvColumns& columns) : columns_(columns) {}
  void build(const Row& row, ArchiveMessage& out) const;

 private:
  const CsvColumns& columns_;
};

void CsvBuilder::build(const Row& row, ArchiveMessage& out) const {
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
  const auto skip = [&](SkipReason reason, std::string what) {
    out.skip = reason;
    out.description = std::move(what);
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

// A piece of the file, whole lines as far as they reach, with what a
// worker made of it: its rows parsed as if a row began with it, and those
// rows' messages.
struct Chunk {
  Chunk() { csv_init(&parser, 0); }
  ~Chunk() { csv_free(&parser); }
  Chunk(const Chunk&) = delete;
  Chunk& operator=(const Chunk&) = delete;

  std::string bytes;
  bool last = false;         // nothing follows
  bool readFailed = false;   // reading failed after these bytes
  bool parsed = false;       // by a worker
  csv_parser parser;
  RowSink sink;
  std::vector<ArchiveMessage> messages;
  size_t count = 0;  // of messages
};

// Reads the rows of a CSV export. The file is cut into pieces at line ends
// and each is parsed on a worker as though a row began there, which it
// does unless the piece before ended inside a quoted field. The reader
// takes the pieces in order and keeps the parse of all before: when a
// piece ended inside a row, the next is parsed again, here, going on from
// that row. The rows are thus those of one parse of the whole file.
class CsvReader final : public ArchiveReader {
 public:
  CsvReader(std::unique_ptr<ReadBuffer> buffer, const ReaderLimits& limits)
      : buf_(std::move(buffer)),
        maxField_(limits.maxCsvFieldBytes),
        chunkBytes_(std::max<size_t>(limits.csvChunkBytes, 1)),
        workers_(limits.workers < 0 ? csvWorkers() : static_cast<size_t>(limits.workers)) {
    csv_init(&parser_, 0);
    csv_set_blk_size(&parser_, 4096);
    sink_.maxField = maxField_;
  }
  ~CsvReader() override {
    pipeline_.reset();
    csv_free(&parser_);
  }

  ReadStatus next(ArchiveMessage& out) override;
  // A CSV failure found here takes precedence; otherwise the buffer's own state is reported, which
  // covers errors in reading the bytes.
  const ReadResult& result() const override { return failure_.ok() ? buf_->result() : failure_; }

 private:
  // Parsing and making messages scale further than the mbox scan's pace.
  static size_t csvWorkers() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores <= 1 ? 0 : std::min<size_t>(cores - 1, 6);
  }
  ReadStatus status() const {
    return failure_.ok() && buf_->result().ok() ? ReadStatus::kEnd : ReadStatus::kError;
  }
  void fail(std::string why) {
    failure_ = ReadResult::failure(ReadError::kBadCsv, buf_->sourceName(), std::move(why));
  }
  bool cut(Chunk& c);
  void parseAhead(Chunk& c) const;
  Chunk* nextChunk();
  void take(Chunk& c);
  void build(RowSink& sink, size_t from, Chunk& c) const;

  std::unique_ptr<ReadBuffer> buf_;
  size_t maxField_;
  size_t chunkBytes_;
  size_t workers_;
  bool bomChecked_ = false;
  // The parse of everything taken so far, where it stands.
  csv_parser parser_;
  RowSink sink_;
  bool haveColumns_ = false;
  CsvColumns columns_;
  CsvBuilder builder_{columns_};
  // Pieces cut here until the header is known, then by the pipeline.
  Chunk first_;
  std::unique_ptr<BatchPipeline<Chunk>> pipeline_;
  Chunk* current_ = nullptr;
  size_t at_ = 0;
  bool lastTaken_ = false;
  std::string failureAfter_;  // once current_'s messages are handed out
  uint64_t ordinal_ = 0;
  ReadResult failure_;
};

bool CsvReader::cut(Chunk& c) {
  c.bytes.clear();
  c.last = c.readFailed = c.parsed = false;
  c.count = 0;
  if (!bomChecked_) {
    bomChecked_ = true;
    while (buf_->size() < 3 && buf_->fill()) {
    }
    if (buf_->size() >= 3 && std::memcmp(buf_->data(), kBom, 3) == 0) buf_->consume(3);
  }
  const auto ended = [&] {
    if (buf_->size() > 0 || buf_->fill()) return false;
    c.last = true;
    c.readFailed = !buf_->result().ok();
    return true;
  };
  while (c.bytes.size() < chunkBytes_) {
    if (ended()) return false;
    const size_t n = std::min(buf_->size(), chunkBytes_ - c.bytes.size());
    c.bytes.append(buf_->data(), n);
    buf_->consume(n);
  }
  // On to the end of the line, where the next row most likely begins.
  while (c.bytes.size() < chunkBytes_ * kLineReach) {
    if (ended()) return false;
    const auto* eol = static_cast<const char*>(std::memchr(buf_->data(), '\n', buf_->size()));
    const size_t n = eol ? static_cast<size_t>(eol - buf_->data()) + 1 : buf_->size();
    c.bytes.append(buf_->data(), n);
    buf_->consume(n);
    if (eol) break;
  }
  return true;
}

void CsvReader::build(RowSink& sink, size_t from, Chunk& c) const {
  if (c.messages.size() < sink.count - from) c.messages.resize(sink.count - from);
  for (size_t k = from; k < sink.count; ++k) builder_.build(sink.rows[k], c.messages[k - from]);
  c.count = sink.count - from;
}

void CsvReader::parseAhead(Chunk& c) const {
  resetParser(c.parser);
  c.sink.count = 0;
  c.sink.current.clear();
  c.sink.keep = columns_.count + 1;
  c.sink.maxField = maxField_;
  c.sink.failed = false;
  parseRows(c.parser, c.sink, c.bytes, c.last && !c.readFailed);
  build(c.sink, 0, c);
  c.parsed = true;
}

Chunk* CsvReader::nextChunk() {
  if (lastTaken_) return nullptr;
  if (!pipeline_ && (!haveColumns_ || workers_ == 0)) {
    cut(first_);
    return &first_;
  }
  if (!pipeline_)
    pipeline_ = std::make_unique<BatchPipeline<Chunk>>(
        workers_, workers_ * 2, [this](Chunk& c) { return cut(c); },
        [this](Chunk& c, size_t) { parseAhead(c); });
  return pipeline_->next();
}

void CsvReader::take(Chunk& c) {
  lastTaken_ = c.last;
  if (haveColumns_ && c.parsed && parser_.pstate == kRowNotBegun) {
    // A row began with the piece: the worker's parse stands, and where it
    // ended is where the parse of the file stands.
    std::swap(parser_, c.parser);
    std::swap(sink_.current, c.sink.current);
    if (c.sink.failed) failureAfter_ = c.sink.failure;
    return;
  }
  // Going on from a row the piece before left open, or before the header
  // is known: parsed here.
  sink_.count = 0;
  parseRows(parser_, sink_, c.bytes, c.last && !c.readFailed);
  size_t from = 0;
  if (!haveColumns_ && sink_.count > 0) {
    columns_ = csvColumnsOf(sink_.rows[0].fields());
    if (!columns_.usable()) {
      fail("the first line names no id, time and author columns");
      c.count = 0;
      lastTaken_ = true;
      return;
    }
    haveColumns_ = true;
    sink_.keep = columns_.count + 1;
    from = 1;
  }
  if (haveColumns_) {
    build(sink_, from, c);
  } else {
    c.count = 0;
  }
  if (sink_.failed) failureAfter_ = sink_.failure;
}

ReadStatus CsvReader::next(ArchiveMessage& out) {
  for (;;) {
    if (current_ != nullptr && at_ < current_->count) {
      std::swap(out, current_->messages[at_++]);
      out.ordinal = ++ordinal_;
      if (out.skip != SkipReason::kNone) out.description = describeMessage(out, out.description);
      return ReadStatus::kMessage;
    }
    if (!failure_.ok()) return ReadStatus::kError;
    if (!failureAfter_.empty()) {
      fail(failureAfter_);
      return ReadStatus::kError;
    }
    current_ = nextChunk();
    at_ = 0;
    if (current_ == nullptr) return status();
    take(*current_);
  }
}

}  // namespace

// For the fields "ID", " Time ", "author" this gives id 0, time 1, author 2, name -1 and count 3,
// which is usable because name is optional.
CsvColumns csvColumnsOf(const std::vector<std::string>& header) {
  CsvColumns c;
  c.count = header.size();
  for (size_t i = 0; i < header.size(); ++i) {
    std::string_view text = header[i];
    // feed() has already skipped the mark in a file, but a header given to this function directly
    // may still begin with it.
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
  if (sink.count == 0) return {};
  return sink.rows.front().fields();
}

std::unique_ptr<ArchiveReader> newCsvReader(std::unique_ptr<ReadBuffer> buffer,
                                            const ReaderLimits& limits) {
  return std::make_unique<CsvReader>(std::move(buffer), limits);
}

}  // namespace palimber::archive
