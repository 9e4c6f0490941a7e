#include "db/imported_rebuild.h"

#include <algorithm>
#include <climits>

#include "console/fatal_error.h"
#include "db/file_names.h"
#include "db/run_state.h"
#include "db/work_journal.h"

namespace palimber {

// The ids met so far, each once: those of the database and those of this
// run, kept end to end in one block and found through a table of hashes.
class IdSet {
 public:
  explicit IdSet(size_t expected) { grow(expected * 2 + 1024); }
  // Adds the id; false when it is there already.
  bool insert(std::string_view id) {
    if (2 * (count_ + 1) > slots_.size()) grow(slots_.size() * 2);
    const uint64_t h = hashOf(id);
    for (size_t i = h & mask_;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.index == 0) {
        s.hash = h;
        s.index = static_cast<uint32_t>(starts_.size() + 1);
        starts_.push_back(text_.size());
        text_.append(id);
        ++count_;
        return true;
      }
      if (s.hash == h && equalAt(s.index - 1, id)) return false;
    }
  }
  size_t size() const { return starts_.size(); }
  std::string_view idAt(size_t k) const { return viewAt(k); }

 private:
  struct Slot {
    uint64_t hash = 0;
    uint32_t index = 0;  // 1 + the id's position; 0: empty
  };
  static uint64_t hashOf(std::string_view s) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ull;
    return h ^ (h >> 29);
  }
  std::string_view viewAt(size_t k) const {
    const size_t end = k + 1 < starts_.size() ? starts_[k + 1] : text_.size();
    return std::string_view(text_).substr(starts_[k], end - starts_[k]);
  }
  bool equalAt(size_t k, std::string_view id) const { return viewAt(k) == id; }
  void grow(size_t n) {
    size_t size = 1;
    while (size < n) size *= 2;
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(size, Slot{});
    mask_ = size - 1;
    for (const Slot& s : old) {
      if (s.index == 0) continue;
      size_t i = s.hash & mask_;
      while (slots_[i].index != 0) i = (i + 1) & mask_;
      slots_[i] = s;
    }
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
  std::string text_;
  std::vector<size_t> starts_;
};

namespace {

std::string readAll(FileSystem& fs, const std::string& name) {
  std::unique_ptr<File> f;
  if (name.empty() || fs.entryTypeOf(name) != FileType::kRegular ||
      !fs.open(name, OpenMode::kOwnRead, &f).ok())
    return {};
  uint64_t len = 0;
  check(f->length(&len));
  std::string bytes(static_cast<size_t>(len), '\0');
  size_t got = 0;
  check(f->readAt(0, bytes.data(), bytes.size(), &got));
  bytes.resize(got);
  check(f->close());
  return bytes;
}

void writeCommitFile(MergeSession& session, const std::string& role, const std::string& bytes) {
  std::unique_ptr<File> f = session.createCommitFile(role);
  check(f->writeAt(0, bytes.data(), bytes.size()));
  check(f->sync());
  check(f->close());
}

}  // namespace

ImportedRebuild::ImportedRebuild(ImportedDatabase base, ImportClock clock)
    : base_(std::move(base)), clock_(clock), ids_(std::make_unique<IdSet>(base_.ids.size() + 65536)) {
  // Records a Remove marked go with this rebuild: their ids and numbers
  // are free again for a copy another database brings.
  for (size_t k = 0; k < base_.ids.size(); ++k)
    if (base_.records[k].userid != 0) ids_->insert(base_.ids[k].id);
  for (const Author& a : base_.names.authors) {
    const auto index = static_cast<uint32_t>(authors_.size());
    authors_.push_back({a.address, a.userid, a.latest, a.name});
    // Addresses that differ in case only, from older imports, keep their
    // own numbers; new messages go to the first of them.
    byKey_.try_emplace(authorKey(a.address), index);
    byUserid_.emplace(a.userid, index);
  }
}

ImportedRebuild::~ImportedRebuild() = default;

uint32_t ImportedRebuild::author(std::string_view address) {
  auto [it, fresh] = byKey_.try_emplace(authorKey(address), static_cast<uint32_t>(authors_.size()));
  if (fresh) authors_.push_back({std::string(address), 0, INT64_MIN, std::string()});
  return it->second;
}

uint32_t ImportedRebuild::authorWithoutAddress() {
  authors_.push_back({std::string(), 0, INT64_MIN, std::string()});
  return static_cast<uint32_t>(authors_.size() - 1);
}

bool ImportedRebuild::offer(const Message& m) {
  if (!ids_->insert(m.id)) return false;
  Candidate c;
  c.seconds = m.seconds;
  c.order = order_++;
  c.idIndex = static_cast<uint32_t>(ids_->size() - 1);
  c.author = m.author;
  c.date = m.date;
  c.hourDay = m.hourDay;
  c.tag = m.tag;
  candidates_.push_back(c);
  return true;
}

void ImportedRebuild::nameAuthor(uint32_t author, int64_t instant, std::string_view name) {
  AuthorEntry& a = authors_[author];
  // Of equal instants, the later one named.
  if (instant >= a.latest) {
    a.latest = instant;
    a.name = name;
  }
}

void ImportedRebuild::number(const std::function<void(std::string_view id, uint64_t tag)>& noFreeNumber) {
  // Numbers in time order: at least the message's second, beyond every
  // message of an earlier or the same second, below every later one.
  const auto inTimeOrder = [](const Candidate& a, const Candidate& b) {
    return a.seconds != b.seconds ? a.seconds < b.seconds : a.order < b.order;
  };
  // Offered in time order already, as an import sorts them before it
  // takes the lock.
  if (!std::is_sorted(candidates_.begin(), candidates_.end(), inTimeOrder))
    std::sort(candidates_.begin(), candidates_.end(), inTimeOrder);
  std::vector<KeptRecord> existing;
  existing.reserve(base_.records.size());
  for (size_t k = 0; k < base_.records.size(); ++k)
    if (base_.records[k].userid != 0) existing.push_back({base_.records[k].msgNumber, base_.ids[k].seconds});
  added_.clear();
  added_.reserve(candidates_.size());
  TimeNumbering numbering(existing);
  for (Candidate& c : candidates_) {
    const std::optional<int32_t> n = numbering.next(c.seconds);
    if (!n) {
      if (noFreeNumber) noFreeNumber(ids_->idAt(c.idIndex), c.tag);
      continue;
    }
    c.msgNumber = *n;
    added_.push_back(c);
  }
  candidates_.clear();
  candidates_.shrink_to_fit();
  // New authors: numbers above every userid the database has, in the
  // order of their first message.
  UseridNumber highest = base_.highestUserid;
  for (const Candidate& c : added_)
    if (authors_[c.author].userid == 0) authors_[c.author].userid = ++highest;
}

void ImportedRebuild::encode(std::vector<MessageRecord>* added, std::string* names,
                             std::string* ids) const {
  added->clear();
  added->reserve(added_.size());
  for (const Candidate& c : added_)
    added->push_back({c.msgNumber, c.date, c.hourDay, authors_[c.author].userid});

  // The records the merge writes, as it writes them: in number order, each
  // number once, none marked removed; the ids and authors of those only.
  std::vector<UseridNumber> written;
  *ids = idsFileHeader();
  ids->reserve(ids->size() + (base_.ids.size() + added_.size()) * 48);
  int64_t lastWritten = 0;
  auto take = [&](int32_t number, UseridNumber userid, int64_t seconds, std::string_view id) {
    if (number == lastWritten || userid == 0) return;
    lastWritten = number;
    written.push_back(userid);
    appendIdLine(*ids, number, seconds, id);
  };
  size_t a = 0;
  for (size_t k = 0; k < base_.records.size(); ++k) {
    const MessageRecord& r = base_.records[k];
    for (; a < added->size() && (*added)[a].msgNumber < r.msgNumber; ++a)
      take((*added)[a].msgNumber, (*added)[a].userid, added_[a].seconds, ids_->idAt(added_[a].idIndex));
    take(r.msgNumber, r.userid, base_.ids[k].seconds, base_.ids[k].id);
  }
  for (; a < added->size(); ++a)
    take((*added)[a].msgNumber, (*added)[a].userid, added_[a].seconds, ids_->idAt(added_[a].idIndex));

  std::sort(written.begin(), written.end());
  written.erase(std::unique(written.begin(), written.end()), written.end());
  NamesFile out;
  out.clock = clock_;
  for (const AuthorEntry& e : authors_) {
    if (e.userid == 0 || e.address.empty() ||
        !std::binary_search(written.begin(), written.end(), e.userid))
      continue;
    out.authors.push_back({e.userid, e.latest, e.address, e.name});
  }
  std::sort(out.authors.begin(), out.authors.end(),
            [](const Author& x, const Author& y) { return x.userid < y.userid; });
  *names = encodeNamesFile(out);
}

bool ImportedRebuild::unchanged(FileSystem& fs, const DatabaseFiles& files) const {
  if (!added_.empty() || base_.records.empty()) return false;
  std::vector<MessageRecord> added;
  std::string names, ids;
  encode(&added, &names, &ids);
  return readAll(fs, files.namesPath) == names && readAll(fs, files.idsPath) == ids;
}

void ImportedRebuild::commit(RunState& state, MergeSession& session) {
  std::vector<MessageRecord> added;
  std::string names, ids;
  encode(&added, &names, &ids);
  std::unique_ptr<WorkJournal> journal;
  if (!added.empty()) {
    journal = std::make_unique<WorkJournal>(state.fs());
    std::string workName;
    std::unique_ptr<RecordFile> work = journal->createWorkFile(1, &workName);
    for (const MessageRecord& r : added) work->writeNext(r);
    work->sync();
    work->close();
    session.addInput({workName, true});
  }
  writeCommitFile(session, "NAMES", names);
  writeCommitFile(session, "IDS", ids);
  session.run();
  if (journal) journal->finish();
}

}  // namespace palimber
