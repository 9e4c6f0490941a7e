#include "import/capture_files.h"

#include <deque>
#include <memory>

#include "console/fatal_error.h"
#include "core/ordered_jobs.h"
#include "db/buffered_file.h"
#include "import/capture_reader.h"

namespace palimber {
namespace {

// A file up to this size is read whole and picked apart on a worker; a
// larger one is read through a window where it stands, so that memory
// never holds more than a few files' worth.
constexpr uint64_t kWholeFileLimit = uint64_t{4} << 20;
// Read ahead of the messages handed on, at most.
constexpr size_t kBytesAhead = size_t{16} << 20;
constexpr size_t kJobsPerWorker = 4;
constexpr size_t kWorkers = 8;
constexpr size_t kLargeFileWindow = size_t{1} << 20;
constexpr size_t kBatch = 4096;

struct CapturedFile {
  std::vector<uint8_t> bytes;
  std::vector<MessageRecord> records;
};

}  // namespace

void readCapturedFiles(FileSystem& fs, const std::vector<std::string>& names,
                       int16_t sectionNumber, bool cutoffApplies, PackedDate cutoffDate,
                       const std::function<void(std::span<const MessageRecord>)>& takeRecords) {
  // One per job, oldest first. Made before the workers, so that they are
  // gone (their jobs finished) before it goes.
  std::deque<std::unique_ptr<CapturedFile>> ahead;
  OrderedJobs jobs(OrderedJobs::threadsFor(std::min(kWorkers, names.size() / 2)));
  size_t bytesAhead = 0;
  auto handOnOldest = [&] {
    jobs.takeOldest();
    std::unique_ptr<CapturedFile> done = std::move(ahead.front());
    ahead.pop_front();
    bytesAhead -= done->bytes.size();
    if (!done->records.empty()) takeRecords(done->records);
  };

  for (const std::string& name : names) {
    if (name.find('\0') != std::string::npos) continue;
    std::unique_ptr<File> f;
    IoResult r = fs.open(name, OpenMode::kRead, &f);
    if (r.status == IoStatus::kNotFound) continue;  // missing: passed over
    check(r);
    uint64_t length = 0;
    check(f->length(&length));
    if (length == 0) continue;  // empty: passed over
    if (length > kWholeFileLimit) {
      while (jobs.pending() > 0) handOnOldest();
      BufferedFile file(std::move(f), name, kLargeFileWindow);
      std::vector<MessageRecord> batch;
      readCapturedFile(file, sectionNumber, cutoffApplies, cutoffDate,
                       [&](const MessageRecord& r) {
                         batch.push_back(r);
                         if (batch.size() == kBatch) {
                           takeRecords(batch);
                           batch.clear();
                         }
                       });
      if (!batch.empty()) takeRecords(batch);
      file.close();
      continue;
    }
    auto captured = std::make_unique<CapturedFile>();
    captured->bytes.resize(static_cast<size_t>(length));
    size_t got = 0;
    check(f->readAt(0, captured->bytes.data(), captured->bytes.size(), &got));
    captured->bytes.resize(got);
    {
      std::unique_ptr<File> closing = std::move(f);
      check(closing->close());
    }
    while (jobs.pending() > 0 &&
           (bytesAhead + got > kBytesAhead ||
            jobs.pending() >= kJobsPerWorker * std::max<size_t>(jobs.threads(), 1)))
      handOnOldest();
    CapturedFile* c = captured.get();
    bytesAhead += got;
    ahead.push_back(std::move(captured));
    jobs.submit([c, sectionNumber, cutoffApplies, cutoffDate] {
      readCapturedBytes(c->bytes.data(), c->bytes.size(), sectionNumber, cutoffApplies, cutoffDate,
                        [c](const MessageRecord& r) { c->records.push_back(r); });
    });
    while (jobs.oldestDone()) handOnOldest();
  }
  while (jobs.pending() > 0) handOnOldest();
}

}  // namespace palimber
