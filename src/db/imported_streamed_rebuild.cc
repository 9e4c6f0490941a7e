#include "db/imported_streamed_rebuild.h"

#include <algorithm>
#include <climits>

#include "console/fatal_error.h"
#include "db/record_file.h"
#include "db/run_state.h"
#include "db/work_journal.h"

namespace palimber {

// The new ids file: the database's lines (but those of records marked
// removed) with the added ones among them in number order, written a
// block at a time.
class StreamedRebuild::IdsWriter {
 public:
  IdsWriter(FileSystem& fs, const ImportedBase& base, const std::string& idsPath, std::unique_ptr<File> out)
      : base_(base), out_(std::move(out)) {
    text_ = idsFileHeader();
    if (base.records == 0) return;
    std::string why;
    if (reader_.open(fs, idsPath, &why) != LoadStatus::kLoaded)
      fatalError(ErrorKind::kDatabaseMismatch, idsPath + ": " + why);
    more_ = true;
    advance();
  }

  void add(int32_t number, int64_t seconds, std::string_view id) {
    while (more_ && line_.msgNumber < number) copyLine();
    appendIdLine(text_, number, seconds, id);
    if (text_.size() >= kBlock) flush();
  }

  void finish() {
    while (more_) copyLine();
    flush();
    if (reader_.damaged() || index_ != base_.records)
      fatalError(ErrorKind::kDatabaseMismatch, "the ids file changed while it was read");
    reader_.close();
    check(out_->sync());
    check(out_->close());
  }

 private:
  static constexpr size_t kBlock = size_t{1} << 20;

  void advance() {
    std::string why;
    more_ = reader_.next(&line_, &why);
  }
  void copyLine() {
    const bool marked = nextMarked_ < base_.marked.size() && base_.marked[nextMarked_] == index_;
    if (marked) {
      ++nextMarked_;
    } else if (base_.idsAsWritten) {
      text_.append(line_.raw);
      text_ += '\n';
    } else {
      appendIdLine(text_, line_.msgNumber, line_.seconds, line_.id);
    }
    ++index_;
    if (text_.size() >= kBlock) flush();
    advance();
  }
  void flush() {
    check(out_->writeAt(offset_, text_.data(), text_.size()));
    offset_ += text_.size();
    text_.clear();
  }

  const ImportedBase& base_;
  std::unique_ptr<File> out_;
  IdsFileReader reader_;
  IdsFileReader::Line line_;
  bool more_ = false;
  uint64_t index_ = 0;
  size_t nextMarked_ = 0;
  uint64_t offset_ = 0;
  std::string text_;
};

StreamedRebuild::StreamedRebuild(ImportedBase base, ImportClock clock, const DatabaseFiles& files)
    : base_(std::move(base)), clock_(clock), files_(files), highest_(base_.highestUserid),
      numbering_(base_.kept) {
  for (const Author& a : base_.names.authors) {
    const auto index = static_cast<uint32_t>(authors_.size());
    const bool written = std::binary_search(base_.keptUserids.begin(), base_.keptUserids.end(), a.userid);
    authors_.push_back({a.address, a.userid, a.latest, a.name, written});
    // Addresses that differ in case only, from older imports, keep their
    // own numbers; new messages go to the first of them.
    byKey_.try_emplace(authorKey(a.address), index);
  }
}

StreamedRebuild::~StreamedRebuild() = default;

uint32_t StreamedRebuild::author(std::string_view address) {
  auto [it, fresh] = byKey_.try_emplace(authorKey(address), static_cast<uint32_t>(authors_.size()));
  if (fresh) authors_.push_back({std::string(address), 0, INT64_MIN, std::string(), false});
  return it->second;
}

void StreamedRebuild::nameAuthor(uint32_t author, int64_t instant, std::string_view name) {
  AuthorEntry& a = authors_[author];
  // Of equal instants, the later one named.
  if (instant >= a.latest) {
    a.latest = instant;
    a.name = name;
  }
}

bool StreamedRebuild::offer(const IdHash& id) { return base_.ids.insert(id); }

std::optional<int32_t> StreamedRebuild::number(int64_t seconds, uint32_t author) {
  const std::optional<int32_t> n = numbering_.next(seconds);
  if (!n) return n;
  ++added_;
  AuthorEntry& a = authors_[author];
  // New authors: numbers above every userid the database has, in the
  // order of their first message.
  if (a.userid == 0) a.userid = ++highest_;
  a.written = true;
  return n;
}

std::string StreamedRebuild::namesText() const {
  NamesFile out;
  out.clock = clock_;
  for (const AuthorEntry& e : authors_)
    if (e.userid != 0 && !e.address.empty() && e.written) out.authors.push_back({e.userid, e.latest, e.address, e.name});
  std::sort(out.authors.begin(), out.authors.end(),
            [](const Author& x, const Author& y) { return x.userid < y.userid; });
  return encodeNamesFile(out);
}

bool StreamedRebuild::unchanged() const {
  if (added_ > 0 || base_.records == 0 || !base_.marked.empty() || !base_.idsAsWritten) return false;
  return namesText() == base_.namesBytes;
}

void StreamedRebuild::startCommit(RunState& state, MergeSession& session) {
  session_ = &session;
  again_ = std::make_unique<TimeNumbering>(base_.kept);
  if (added_ > 0) {
    journal_ = std::make_unique<WorkJournal>(state.fs());
    work_ = journal_->createWorkFile(1, &workName_);
  }
  // The names are known once the offers are done; made in the order the
  // whole rebuild makes its files.
  const std::string names = namesText();
  std::unique_ptr<File> f = session.createCommitFile("NAMES");
  check(f->writeAt(0, names.data(), names.size()));
  check(f->sync());
  check(f->close());
  ids_ = std::make_unique<IdsWriter>(state.fs(), base_, files_.idsPath, session.createCommitFile("IDS"));
}

void StreamedRebuild::add(int64_t seconds, PackedDate date, HourDay hourDay, uint32_t author,
                          std::string_view id) {
  // The numbers number() gave: the same walk over the records kept, the
  // messages left out skipped as they never moved it.
  const std::optional<int32_t> n = again_->next(seconds);
  if (!n) fatalError(ErrorKind::kDatabaseMismatch, "a message added lost its number");
  work_->writeNext({*n, date, hourDay, authors_[author].userid});
  ids_->add(*n, seconds, id);
}

void StreamedRebuild::finish() {
  ids_->finish();
  if (work_) {
    work_->sync();
    work_->close();
    session_->addInput({workName_, true});
  }
  session_->run();
  if (journal_) journal_->finish();
}

}  // namespace palimber
